# Runs one reader fuzz target over a copy of its seed corpus: every seed
# once, then SECONDS of mutation:
#   cmake -DFUZZER=<target> -DCORPUS=<seed dir> -DWORK=<scratch dir> -DSECONDS=<n>
#         [-DMALLOC_LIMIT_MB=<n>] -P DnRunFuzzer.cmake
# Fails on any crash, leak, time-out, memory excess (a single allocation
# above MALLOC_LIMIT_MB when it is set and not 0) or sanitizer report; the
# input that caused it stays in WORK. With -DMISSING=<why> -DOPTION=<the
# targets' option> it only fails, saying why the targets could not be built.
if(DEFINED MISSING)
  message(FATAL_ERROR "The fuzz targets were not built: ${MISSING}. "
    "Install it and configure again (or configure with -D${OPTION}=OFF).")
endif()
foreach(var FUZZER CORPUS WORK SECONDS)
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
file(COPY ${seeds} DESTINATION ${WORK}/corpus)
# Targets write their inputs to temporary files; an interrupted fuzzer exits
# without running their clean-up, so they go to a folder of the run's own.
file(MAKE_DIRECTORY ${WORK}/tmp)
set(ENV{TMPDIR} ${WORK}/tmp)

# The memory limit is for the reader's own memory: a small quarantine keeps
# the address sanitizer's freed-block reserve (256 MB by default) out of it.
if(DEFINED ENV{ASAN_OPTIONS} AND NOT "$ENV{ASAN_OPTIONS}" STREQUAL "")
  set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:quarantine_size_mb=32")
else()
  set(ENV{ASAN_OPTIONS} "quarantine_size_mb=32")
endif()

# The undefined-behaviour checks report and go on unless told to halt; a
# report is a failure the fuzzer keeps the input of.
if(DEFINED ENV{UBSAN_OPTIONS} AND NOT "$ENV{UBSAN_OPTIONS}" STREQUAL "")
  set(ENV{UBSAN_OPTIONS} "$ENV{UBSAN_OPTIONS}:halt_on_error=1:print_stacktrace=1")
else()
  set(ENV{UBSAN_OPTIONS} "halt_on_error=1:print_stacktrace=1")
endif()

set(limits -rss_limit_mb=1024 -timeout=10)
if(MALLOC_LIMIT_MB)
  list(APPEND limits -malloc_limit_mb=${MALLOC_LIMIT_MB})
endif()

# Readers print on stderr about damaged files: the target's own output is
# closed, sanitizer and fuzzer reports still come through. The seeds are
# replayed once, at the start of the run; SECONDS of mutation are counted
# from the end of that replay (the fuzzer's "INITED" line), then the fuzzer
# is interrupted and prints its statistics. It exits by itself at a
# failure, when the input that caused it stays in WORK.
set(log ${WORK}/fuzzer.log)
math(EXPR ceiling "${SECONDS} * 4 + 600")
execute_process(
  COMMAND sh -c [=[
    log=$1; seconds=$2; shift 2
    "$@" >"$log" 2>&1 &
    pid=$!
    trap 'kill $pid 2>/dev/null' HUP INT TERM
    while kill -0 $pid 2>/dev/null && ! grep -q INITED "$log"; do sleep 0.1; done
    waited=0
    while [ $waited -lt "$seconds" ] && kill -0 $pid 2>/dev/null; do
      sleep 1
      waited=$((waited + 1))
    done
    interrupted=0
    if kill -INT $pid 2>/dev/null; then interrupted=1; fi
    wait $pid
    status=$?
    if [ $interrupted = 1 ] && grep -q "libFuzzer: run interrupted" "$log" \
       && ! grep -q -E "^==[0-9]+==ERROR|^SUMMARY: " "$log"; then
      status=0
    fi
    exit $status
  ]=] dn-run-fuzzer ${log} ${SECONDS}
    ${FUZZER} ${limits} -max_total_time=${ceiling} -close_fd_mask=3 -print_final_stats=1
    -artifact_prefix=${WORK}/ ${WORK}/corpus
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result)
file(READ ${log} output)
file(REMOVE_RECURSE ${WORK}/tmp)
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
string(REGEX MATCH "stat::number_of_executed_units: [0-9]+" runs "${output}")
string(REGEX MATCH "[0-9]+$" runs "${runs}")
string(REGEX MATCHALL "cov: [0-9]+ ft: [0-9]+" coverage "${output}")
list(POP_BACK coverage last)
if(NOT replayed)
  set(replayed 0)
endif()
if(NOT runs)
  set(runs ${replayed})
endif()
math(EXPR mutated "${runs} - ${replayed}")
message("${replayed} seed runs, ${mutated} mutations in ${SECONDS} s; ${last}")
