# Runs one reader fuzz target briefly over a copy of its seed corpus:
#   cmake -DFUZZER=<target> -DCORPUS=<seed dir> -DWORK=<scratch dir> -DSECONDS=<n> -P DnRunFuzzer.cmake
# Fails on any crash, leak, time-out, memory excess or sanitizer report; the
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

# The memory limit is for the reader's own memory: a small quarantine keeps
# the address sanitizer's freed-block reserve (256 MB by default) out of it.
if(DEFINED ENV{ASAN_OPTIONS} AND NOT "$ENV{ASAN_OPTIONS}" STREQUAL "")
  set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:quarantine_size_mb=32")
else()
  set(ENV{ASAN_OPTIONS} "quarantine_size_mb=32")
endif()

# The seeds are run first, then mutations until the time is up. Readers
# print on stderr about damaged files: the target's own output is closed,
# sanitizer and fuzzer reports still come through.
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=1024 -timeout=10
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/corpus
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message("${output}")
  message(FATAL_ERROR "${FUZZER} failed (${result}); the failing input is under ${WORK}")
endif()
string(REGEX MATCH "stat::number_of_executed_units: [0-9]+" runs "${output}")
string(REGEX MATCHALL "cov: [0-9]+ ft: [0-9]+" coverage "${output}")
list(POP_BACK coverage last)
message("${runs}; ${last}")
