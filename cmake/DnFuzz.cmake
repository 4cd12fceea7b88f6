# A fuzz target's test is the same on every run and machine: a fixed seed
# and a number of runs, not a time (cmake/DnRunFuzzer.cmake fixes the rest
# of what the fuzzer's choices depend on).
set(DN_FUZZ_SEED 1 CACHE STRING
  "Seed the fuzz target tests derive their libFuzzer seeds from (each its own, with its name)")
set(DN_FUZZ_RUNS 20000 CACHE STRING
  "Inputs each fuzz target test runs, its seeds included, unless its folder sets another count")
set(DN_FUZZ_CEILING_SECONDS 180 CACHE STRING
  "Seconds within which a fuzz target test must finish its runs; it fails past them")

# dn_fuzz_toolchain_missing(<out>)
#   Looks for clang, clang++ and the clang run times libFuzzer targets link
#   (fuzzer, address, undefined); sets DN_FUZZ_CLANG and DN_FUZZ_CLANGXX, and
#   <out> to what is missing (empty when everything was found).
function(dn_fuzz_toolchain_missing out)
  find_program(DN_FUZZ_CLANGXX NAMES clang++-14 clang++)
  find_program(DN_FUZZ_CLANG NAMES clang-14 clang)
  set(missing "")
  if(NOT DN_FUZZ_CLANGXX OR NOT DN_FUZZ_CLANG)
    set(missing "clang and clang++ (package clang) were not found")
  else()
    execute_process(COMMAND ${DN_FUZZ_CLANGXX} -print-resource-dir
      OUTPUT_VARIABLE resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    foreach(runtime fuzzer asan ubsan_standalone)
      if(NOT rc EQUAL 0 OR NOT EXISTS "${resource_dir}/lib/linux/libclang_rt.${runtime}-x86_64.a")
        set(missing "clang's runtime libclang_rt.${runtime}-x86_64.a (package libclang-rt-14-dev) was not found under '${resource_dir}/lib/linux'")
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# The libraries under a fuzz target are the address-sanitized copies the
# twins link (dn_sanitized_tests, cmake/DnHelpers.cmake), compiled by clang++
# with the undefined-behaviour checks and libFuzzer's coverage as well, so
# each is compiled once for both. The targets are linked by clang++, which
# brings libFuzzer; the twins linked by g++ meet the coverage hooks' weak
# defaults in its sanitizer run time.
if(DN_TEST_CLANG)
  dn_write_launcher(DN_FUZZ_LINKER_LAUNCHER dn-fuzz-link [=[#!/bin/sh
# Links with clang++ in place of the compiler the build passes first.
shift
exec "@DN_TEST_CLANGXX@" "$@"
]=])
endif()

# Why fuzz targets cannot be built here (empty when they can), found once.
function(_dn_fuzz_missing out)
  get_property(known GLOBAL PROPERTY DN_FUZZ_MISSING_KNOWN)
  if(NOT known)
    dn_fuzz_toolchain_missing(missing)
    if(NOT missing AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT DN_TEST_CLANG)
      set(missing "the sanitized copies are compiled by g++ (configure with -DDN_TEST_CLANG=ON)")
    endif()
    if(NOT missing AND DN_TEST_CLANG AND NOT DN_TEST_C_LAUNCHER)
      set(missing "clang (package clang) was not found")
    endif()
    if(NOT missing AND DN_TEST_CLANG AND NOT DN_TEST_LIBOMP)
      set(missing "clang's OpenMP run time (package libomp-14-dev) was not found")
    endif()
    set_property(GLOBAL PROPERTY DN_FUZZ_MISSING "${missing}")
    set_property(GLOBAL PROPERTY DN_FUZZ_MISSING_KNOWN ON)
  endif()
  get_property(missing GLOBAL PROPERTY DN_FUZZ_MISSING)
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# dn_fuzz_target(<name> SOURCE <file> LIBRARIES <libraries>...
#                [DEFINITIONS <definitions>...])
#   A libFuzzer target made of SOURCE, linked to the sanitized copies of the
#   dn libraries in LIBRARIES and of every dn library under them, and to the
#   other libraries they name. Nothing is made when the tool chain is
#   missing (dn_fuzz_tests then says why).
function(dn_fuzz_target name)
  cmake_parse_arguments(A "" "SOURCE" "LIBRARIES;DEFINITIONS" ${ARGN})
  _dn_fuzz_missing(missing)
  if(missing)
    return()
  endif()
  get_property(dn_libraries GLOBAL PROPERTY DN_LIBRARIES)
  set(todo ${A_LIBRARIES})
  set(closure "")
  set(others "")
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST closure OR lib IN_LIST others)
      continue()
    endif()
    if(lib IN_LIST dn_libraries)
      list(APPEND closure ${lib})
      get_property(lib_pub GLOBAL PROPERTY DN_PUBLIC_DEPS_${lib})
      get_property(lib_priv GLOBAL PROPERTY DN_PRIVATE_DEPS_${lib})
      list(APPEND todo ${lib_pub} ${lib_priv})
    else()
      list(APPEND others ${lib})
    endif()
  endwhile()
  # The packages the libraries link, found here too: a package's targets are
  # seen only below the folder that found it.
  foreach(dep IN LISTS others)
    if(NOT TARGET ${dep} AND dep MATCHES "^([A-Za-z0-9_]+)::(.+)$")
      set(package ${CMAKE_MATCH_1})
      set(component ${CMAKE_MATCH_2})
      if(package STREQUAL "Qt6")
        find_package(Qt6 REQUIRED COMPONENTS ${component})
      else()
        find_package(${package} REQUIRED)
      endif()
    endif()
  endforeach()
  set(srcs ${A_SOURCE})
  foreach(lib IN LISTS closure)
    _dn_sanitized_objects(${lib} "address;undefined;fuzzer-no-link" ${name} objects)
    list(APPEND srcs $<TARGET_OBJECTS:${objects}>)
  endforeach()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${A_DEFINITIONS})
  target_compile_options(${name} PRIVATE -fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -O1 -g1)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${others})
  if(DN_TEST_CLANG)
    _dn_test_compiler(${name})
    set_target_properties(${name} PROPERTIES CXX_LINKER_LAUNCHER ${DN_FUZZ_LINKER_LAUNCHER})
  endif()
endfunction()

# dn_fuzz_readers(<prefix> SOURCE <file> LIBRARIES <libs>... READERS <names>...)
#   One fuzz target <prefix>_<name> per reader, made of SOURCE with
#   DN_FUZZ_READER set to the reader's place in READERS (from 0).
function(dn_fuzz_readers prefix)
  cmake_parse_arguments(A "" "SOURCE" "LIBRARIES;READERS" ${ARGN})
  set(reader 0)
  foreach(name IN LISTS A_READERS)
    dn_fuzz_target(${prefix}_${name} SOURCE ${A_SOURCE} LIBRARIES ${A_LIBRARIES}
      DEFINITIONS DN_FUZZ_READER=${reader})
    math(EXPR reader "${reader} + 1")
  endforeach()
endfunction()

# dn_fuzz_tests(<prefix> OPTION <option> LABEL <label> FUZZERS <names>...
#               [RUNS <n>] [MALLOC_LIMIT_MB <n>])
#   Each fuzz target <prefix>_<name> of the calling folder (dn_fuzz_target)
#   is the CTest test of that name: it replays corpus/<name>, then mutates
#   until it has run RUNS inputs in all (default DN_FUZZ_RUNS), from a seed
#   made of DN_FUZZ_SEED and the target's name, so every run tries the same
#   inputs. A folder whose targets are much slower or faster than most sets
#   RUNS (one call per count).
#   A run that does not finish within DN_FUZZ_CEILING_SECONDS fails. With
#   MALLOC_LIMIT_MB a single allocation above that size is a failure. Every
#   target is listed in <build>/fuzz-targets.txt for scripts/fuzz.sh.
#   Without the tool chain the tests exist and fail, saying why (never a
#   silent pass).
function(dn_fuzz_tests prefix)
  cmake_parse_arguments(A "" "OPTION;LABEL;RUNS;MALLOC_LIMIT_MB" "FUZZERS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS ${DN_FUZZ_RUNS})
  endif()
  if(NOT A_MALLOC_LIMIT_MB)
    set(A_MALLOC_LIMIT_MB 0)
  endif()
  set(runner ${PROJECT_SOURCE_DIR}/cmake/DnRunFuzzer.cmake)
  _dn_fuzz_missing(missing)
  if(missing)
    message(WARNING "${A_LABEL} fuzz tests cannot be built: ${missing}")
    foreach(name IN LISTS A_FUZZERS)
      add_test(NAME ${prefix}_${name}
        COMMAND ${CMAKE_COMMAND} "-DMISSING=${missing}" -DOPTION=${A_OPTION} -P ${runner})
      set_tests_properties(${prefix}_${name} PROPERTIES LABELS ${A_LABEL})
    endforeach()
    return()
  endif()

  get_property(listed GLOBAL PROPERTY DN_FUZZ_LIST_DEFERRED)
  if(NOT listed)
    set_property(GLOBAL PROPERTY DN_FUZZ_LIST_DEFERRED ON)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _dn_fuzz_write_list)")
  endif()
  # The ceiling is checked between inputs: the test's own time-out leaves
  # room for a slow last input, the seed replay (slow under the sanitizers
  # for large seeds) and the report.
  math(EXPR timeout "${DN_FUZZ_CEILING_SECONDS} + 120")
  foreach(name IN LISTS A_FUZZERS)
    set(target ${prefix}_${name})
    if(NOT TARGET ${target})
      message(FATAL_ERROR "dn_fuzz_tests: no fuzz target ${target} (dn_fuzz_target makes it)")
    endif()
    # libFuzzer takes 0 as "random": the seed is 1 to 2^28.
    string(SHA256 hash "${DN_FUZZ_SEED}/${target}")
    string(SUBSTRING ${hash} 0 7 hash)
    math(EXPR seed "0x${hash} + 1")
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    add_test(NAME ${target}
      COMMAND ${CMAKE_COMMAND}
        -DFUZZER=$<TARGET_FILE:${target}>
        -DCORPUS=${seeds}
        -DWORK=${CMAKE_CURRENT_BINARY_DIR}/work/${name}
        -DSEED=${seed}
        -DRUNS=${A_RUNS}
        -DCEILING=${DN_FUZZ_CEILING_SECONDS}
        -DMALLOC_LIMIT_MB=${A_MALLOC_LIMIT_MB}
        -P ${runner})
    set_tests_properties(${target} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${timeout})
    set_property(GLOBAL APPEND PROPERTY DN_FUZZ_LIST
      "${target}\t${CMAKE_CURRENT_BINARY_DIR}/${target}\t${seeds}\t${A_MALLOC_LIMIT_MB}\t${target}")
  endforeach()
endfunction()

# Writes <build>/fuzz-targets.txt, one line per fuzz target: its name, the
# executable, the seed folder, the allocation limit in MB (0: none) and the
# build target that makes it.
function(_dn_fuzz_write_list)
  get_property(lines GLOBAL PROPERTY DN_FUZZ_LIST)
  list(SORT lines)
  list(JOIN lines "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${text}\n")
endfunction()
