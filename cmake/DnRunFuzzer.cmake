# Runs one reader fuzz target over a copy of its seed corpus: every seed
# once, then mutations of them until RUNS inputs have run in all, from the
# libFuzzer seed SEED, so every run tries the same inputs:
#   cmake -DFUZZER=<target> -DCORPUS=<seed dir> -DWORK=<scratch dir> -DSEED=<n>
#         -DRUNS=<n> -DCEILING=<seconds> [-DMALLOC_LIMIT_MB=<n>] -P DnRunFuzzer.cmake
# Fails on any crash, leak, time-out, memory excess (a single allocation
# above MALLOC_LIMIT_MB when it is set and not 0) or sanitizer report, the
# input that caused it staying in WORK, and when the runs take more than
# CEILING seconds. With -DMISSING=<why> -DOPTION=<the targets' option> it
# only fails, saying why the targets could not be built.
if(DEFINED MISSING)
  message(FATAL_ERROR "The fuzz targets were not built: ${MISSING}. "
    "Install it and configure again (or configure with -D${OPTION}=OFF).")
endif()
foreach(var FUZZER CORPUS WORK SEED RUNS CEILING)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "DnRunFuzzer.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS ${FUZZER})
  message(FATAL_ERROR "fuzz target ${FUZZER} was not built")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
file(GLOB seeds ${CORPUS}/*)
if(NOT seeds)
  message(FATAL_ERROR "no seed files in ${CORPUS}")
endif()
# libFuzzer replays the seeds by size, those of one size in the order it
# lists them; a folder's listing order differs between file systems. Each
# seed has a folder of its own, the folders named in the seeds' order.
# WORK/corpus takes the inputs the run finds.
set(seed_dirs "")
set(index 0)
foreach(seed IN LISTS seeds)
  math(EXPR index "${index} + 1")
  file(COPY ${seed} DESTINATION ${WORK}/seeds/${index})
  list(APPEND seed_dirs seeds/${index})
endforeach()
# Targets write their inputs to temporary files; an interrupted fuzzer exits
# without running their clean-up, so they go to a folder of the run's own.
file(MAKE_DIRECTORY ${WORK}/tmp)

# The fuzzer records the values the code compares, addresses among them, and
# mutates inputs with them, and code under the readers takes paths that
# depend on addresses. So that every run and machine sees the same
# addresses, the fuzzer runs without address randomization where the system
# lets it, and with a stack laid out the same everywhere: an environment of
# its own and paths relative to WORK, whose lengths do not depend on where
# the build is.
find_program(setarch setarch)
set(fixed_addresses "")
if(setarch)
  execute_process(COMMAND ${setarch} -R true RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(fixed_addresses ${setarch} -R)
  endif()
endif()
if(NOT fixed_addresses)
  message("Address randomization could not be turned off (setarch -R): the coverage may differ between runs.")
endif()
file(RELATIVE_PATH fuzzer ${WORK} ${FUZZER})
# OpenMP teams and the BLAS threads are as many as the machine's processors,
# and the coverage of code an OpenMP team runs depends on its size: one
# thread on every machine.
set(environment TMPDIR=tmp OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1)
foreach(var LD_LIBRARY_PATH LSAN_OPTIONS)
  if(DEFINED ENV{${var}})
    list(APPEND environment "${var}=$ENV{${var}}")
  endif()
endforeach()
# The memory limit is for the reader's own memory: a small quarantine keeps
# the address sanitizer's freed-block reserve (256 MB by default) out of it.
if(DEFINED ENV{ASAN_OPTIONS} AND NOT "$ENV{ASAN_OPTIONS}" STREQUAL "")
  list(APPEND environment "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:quarantine_size_mb=32")
else()
  list(APPEND environment "ASAN_OPTIONS=quarantine_size_mb=32")
endif()
# The undefined-behaviour checks report and go on unless told to halt; a
# report is a failure the fuzzer keeps the input of.
if(DEFINED ENV{UBSAN_OPTIONS} AND NOT "$ENV{UBSAN_OPTIONS}" STREQUAL "")
  list(APPEND environment "UBSAN_OPTIONS=$ENV{UBSAN_OPTIONS}:halt_on_error=1:print_stacktrace=1")
else()
  list(APPEND environment "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()

set(limits -rss_limit_mb=1024 -timeout=10 -max_total_time=${CEILING})
if(MALLOC_LIMIT_MB)
  list(APPEND limits -malloc_limit_mb=${MALLOC_LIMIT_MB})
endif()

# Readers print on stderr about damaged files: the target's own output is
# closed, sanitizer and fuzzer reports still come through. The fuzzer exits
# by itself after RUNS inputs, at the ceiling, or at a failure, when the
# input that caused it stays in WORK. It does not read its corpus folder
# again while running (-reload=0): nothing else writes there, and a reread
# would depend on the time.
set(log ${WORK}/fuzzer.log)
execute_process(
  COMMAND ${fixed_addresses} env -i ${environment} ${fuzzer} ${limits} -seed=${SEED} -runs=${RUNS} -reload=0
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=./ corpus ${seed_dirs}
  WORKING_DIRECTORY ${WORK}
  OUTPUT_FILE ${log}
  ERROR_FILE ${log}
  RESULT_VARIABLE result)
file(READ ${log} output)
file(REMOVE_RECURSE ${WORK}/tmp)
if(result EQUAL 0 AND output MATCHES "(^|\n)(==[0-9]+==ERROR|SUMMARY: )")
  set(result "a sanitizer report")
endif()
if(NOT result EQUAL 0)
  message("${output}")
  if(output MATCHES "INITED")
    set(what "while mutating")
  else()
    set(what "on a seed")
  endif()
  file(GLOB inputs ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-* ${WORK}/slow-unit-*)
  if(NOT inputs)
    set(inputs "under ${WORK}")
  endif()
  list(JOIN inputs ", " inputs)
  message(FATAL_ERROR "${FUZZER} failed (${result}) ${what}; the failing input: ${inputs}. "
    "Add it to ${CORPUS} in the commit that fixes the fault.")
endif()
string(REGEX MATCH "#([0-9]+)[ \t]+INITED" replayed "${output}")
set(replayed "${CMAKE_MATCH_1}")
string(REGEX MATCH "stat::number_of_executed_units: ([0-9]+)" runs "${output}")
set(runs "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "cov: [0-9]+ ft: [0-9]+" coverage "${output}")
list(POP_BACK coverage last)
if(NOT replayed)
  set(replayed 0)
endif()
if(NOT runs)
  set(runs ${replayed})
endif()
math(EXPR mutated "${runs} - ${replayed}")
if(runs LESS RUNS)
  message(FATAL_ERROR "${FUZZER} stopped at the time ceiling of ${CEILING} s (DN_FUZZ_CEILING_SECONDS) after "
    "${runs} of its ${RUNS} inputs (${replayed} seed runs, ${mutated} mutations): the reader has become "
    "slower, or this machine needs a higher ceiling.")
endif()
message("${replayed} seed runs, ${mutated} mutations (seed ${SEED}); ${last}")
