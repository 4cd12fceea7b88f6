# Helpers shared by every folder of the tree.
#
# dn_library(<name> [SOURCES ...] [GLOB] [QT] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   A static library. GLOB adds every *.cpp/*.c of the folder (not tests/);
#   QT turns on moc, rcc and uic. A library with no sources yet is skipped.
#   Headers are included as "<folder>/<File>.h" from the repository root.
#
# dn_tests(<name> LABEL <label> [SOURCES ...] [GLOB] [QT] [DEPS ...] [ENV ...] [SERIAL <regex>]
#          [ISOLATED <suite regex>])
#   One GoogleTest executable; GLOB adds tests/*.cpp. Each test case becomes a
#   CTest test carrying the label. ENV entries are NAME=value pairs; the cases
#   whose names match SERIAL run alone (no other test beside them).
#
# Libraries, test programs, benchmark programs and the sanitized copies are
# compiled in unity batches (DN_UNITY_BUILD, DN_UNITY_BATCH_SIZE files a
# batch): the files of a batch form one translation unit, so helpers in
# anonymous namespaces and file-static functions must have names that are
# distinct within their library, and no file may leave a `using namespace` or
# a macro behind for the next. A file that cannot share a batch is kept out with
#   set_source_files_properties(File.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# in its folder's CMakeLists.txt (the sanitized copies honour it too).
#
# dn_sanitized_tests(<name> LABEL <label> SANITIZE <address|thread|...>
#                    [SOURCES ...] [TEST_OBJECTS <dn_tests target>]
#                    [LIBRARIES ...] [DEPS ...] [ENV ...])
#   A test executable built with sanitizers, compiling the sources of the dn
#   libraries named in LIBRARIES again with the same instrumentation.
#   TEST_OBJECTS links the already compiled test sources of a dn_tests target
#   instead of compiling them again (fine for the address sanitizer; the test
#   code itself is then not instrumented, the libraries under test are). Such
#   tests tell at run time whether a sanitizer is linked in (a weak
#   __asan_init), not by __SANITIZE_ADDRESS__.
#   Each library is compiled at most once per sanitizer family: every twin
#   that asks for `address` (with or without `undefined`) shares one
#   AddressSanitizer copy, instrumented for `undefined` as well when a twin
#   of the library's own folder asks for it (a twin that did not ask is
#   linked with that run time too; an address twin halts at a report unless
#   its ENV sets UBSAN_OPTIONS); `thread` twins share a ThreadSanitizer copy. The
#   fuzz targets (cmake/DnFuzz.cmake) link the address copies too, which are
#   then instrumented for `undefined` and libFuzzer's coverage as well.

# The Python the tests' checking scripts run under: the system's, which has the
# modules scripts/install-deps.sh installs (numpy, ezdxf, collada), before any
# other python3 on the PATH.
find_program(DN_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT DN_PYTHON3)
  set(DN_PYTHON3 python3)
endif()

# Test code is compiled without optimisation and the sanitized copies with
# little, where clang++ generates code about twice as fast as g++. With
# DN_TEST_CLANG (on when clang++ is found) the test programs' own code, its
# precompiled headers and the sanitized copies are compiled by clang++; the
# libraries and the programs stay g++'s (both use libstdc++). Code built with
# OpenMP stays g++'s too (the two compilers' OpenMP run times differ, and a
# template's directives compiled by one would run for the other's callers),
# but for the address-sanitized copies, whose programs run clang's OpenMP run
# time for both. A launcher swaps the compiler the build passes for clang++,
# keeping the compiler cache.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(DN_TEST_CLANGXX NAMES clang++-14 clang++)
endif()
if(DN_TEST_CLANGXX)
  option(DN_TEST_CLANG "Compile the test programs' own code with clang++" ON)
else()
  set(DN_TEST_CLANG OFF)
endif()
# dn_write_launcher(<out> <stem> <text>)
#   Writes TEXT (@VAR@ replaced from the caller's variables) as an executable
#   script <build>/<stem>-<digest> and sets <out> to its path. The name
#   carries a digest of the text, so that a changed launcher changes the
#   commands that run it and their outputs are made again.
function(dn_write_launcher out stem text)
  set(draft ${PROJECT_BINARY_DIR}/${stem}.in)
  file(CONFIGURE OUTPUT ${draft} @ONLY CONTENT "${text}")
  file(SHA1 ${draft} digest)
  string(SUBSTRING ${digest} 0 10 digest)
  set(launcher ${PROJECT_BINARY_DIR}/${stem}-${digest})
  file(COPY_FILE ${draft} ${launcher} ONLY_IF_DIFFERENT)
  file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  set(${out} ${launcher} PARENT_SCOPE)
endfunction()

if(DN_TEST_CLANG)
  set(dn_cache_prefix "")
  if(CCACHE_PROGRAM)
    set(dn_cache_prefix "env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM} ")
  endif()
  dn_write_launcher(DN_TEST_LAUNCHER dn-test-cxx [=[#!/bin/bash
# Compiles with clang++ in place of the compiler the build passes first.
# Making a precompiled header, the header is handed to the compiler itself:
# the driver would take the header's precompiled file (the output, or g++'s)
# for it.
shift
header=0
[[ " $* " == *" c++-header "* ]] && header=1
args=()
while (($#)); do
  case $1 in
    -include)
      if ((header)); then args+=(-Xclang -include -Xclang "$2"); else args+=(-include "$2"); fi
      shift ;;
    *) args+=("$1") ;;
  esac
  shift
done
exec @dn_cache_prefix@"@DN_TEST_CLANGXX@" "${args[@]}"
]=])
  # C sources of the copies (a fuzz target's copies take clang's coverage
  # instrumentation, which gcc does not know) go to clang.
  find_program(DN_TEST_CLANGC NAMES clang-14 clang)
  if(DN_TEST_CLANGC)
    dn_write_launcher(DN_TEST_C_LAUNCHER dn-test-cc [=[#!/bin/sh
# Compiles with clang in place of the compiler the build passes first.
shift
exec @dn_cache_prefix@"@DN_TEST_CLANGC@" "$@"
]=])
  endif()
endif()

# clang's OpenMP run time, for the address-sanitized copies with OpenMP.
if(DN_TEST_CLANG)
  file(REAL_PATH ${DN_TEST_CLANGXX} dn_clang_real)
  get_filename_component(dn_llvm_dir ${dn_clang_real} DIRECTORY)
  find_library(DN_TEST_LIBOMP NAMES omp HINTS ${dn_llvm_dir}/../lib NO_DEFAULT_PATH)
  if(DN_TEST_LIBOMP)
    get_filename_component(DN_TEST_LIBOMP_DIR ${DN_TEST_LIBOMP} DIRECTORY)
  endif()
endif()

# g++ takes each file of a unity batch for a header and warns of every test
# whose fixture lives in the file's anonymous namespace.
function(_dn_gnu_test_options target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND DN_UNITY_BUILD)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(_dn_test_compiler target)
  if(DN_TEST_CLANG)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER ${DN_TEST_LAUNCHER})
    if(DN_TEST_C_LAUNCHER)
      set_target_properties(${target} PROPERTIES C_COMPILER_LAUNCHER ${DN_TEST_C_LAUNCHER})
    endif()
  endif()
endfunction()

# The test programs' code without OpenMP goes to clang++, once every folder
# is configured (when the links of their libraries are known).
function(_dn_test_compilers)
  get_property(targets GLOBAL PROPERTY DN_TEST_OBJECT_TARGETS)
  foreach(target IN LISTS targets)
    _dn_uses_openmp(${target} omp)
    if(NOT omp)
      _dn_test_compiler(${target})
    else()
      _dn_gnu_test_options(${target})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _dn_test_compilers)

function(dn_library name)
  cmake_parse_arguments(A "GLOB;QT" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs ${A_SOURCES})
  if(A_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(APPEND srcs ${globbed})
  endif()
  if(NOT srcs)
    message(STATUS "dn_library(${name}): no sources yet, skipped")
    return()
  endif()
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  add_library(${name} STATIC ${srcs})
  _dn_unity(${name})
  _dn_library_pch(${name} "${srcs}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY DN_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY DN_SOURCE_DIR_${name} "${CMAKE_CURRENT_SOURCE_DIR}")
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY DN_DIR_${name} "${dir}/")
  set_property(GLOBAL PROPERTY DN_SOURCES_${name} "${srcs}")
  set_property(GLOBAL PROPERTY DN_PUBLIC_DEPS_${name} "${A_PUBLIC_DEPS}")
  set_property(GLOBAL PROPERTY DN_PRIVATE_DEPS_${name} "${A_PRIVATE_DEPS}")
endfunction()

# Libraries (with their sanitized copies) and twins whose files cannot share
# a batch yet (helpers and registration constants of one name in several
# files); remove an entry once the names are distinct.
set(DN_UNITY_EXCLUDED_LIBRARIES "")

# Unity batches for a target (see the top of this file).
function(_dn_unity target)
  string(REGEX REPLACE "_san_[a-z_]+$" "" library "${target}")
  if(DN_UNITY_BUILD AND NOT library IN_LIST DN_UNITY_EXCLUDED_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DN_UNITY_BATCH_SIZE})
  endif()
endfunction()

# Precompiled headers (DN_PCH). A library with at least DN_PCH_MIN_UNITS
# (when set) translation units (unity batches) precompiles cmake/pch/DnLibraryPch.h with
# its own flags; the sanitized copies precompile it again with theirs. Every
# test program's code reuses one precompiled cmake/pch/DnTestPch.h made by
# dn_test_pch_<level>[_omp]: a reused header needs the same options, and
# these targets are compiled as the tests are.
# Measured on the libraries' unity batches at -O2, the precompiled header did
# not pay for itself (code generation dominates), so libraries do not use it
# unless asked (0: none).
set(DN_PCH_MIN_UNITS 0 CACHE STRING "Translation units from which a library precompiles its common headers (0: never)")

function(_dn_library_pch target srcs)
  if(NOT DN_PCH OR NOT DN_PCH_MIN_UNITS)
    return()
  endif()
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH srcs units)
  get_target_property(unity ${target} UNITY_BUILD)
  if(unity)
    math(EXPR units "(${units} + ${DN_UNITY_BATCH_SIZE} - 1) / ${DN_UNITY_BATCH_SIZE}")
  endif()
  if(units GREATER_EQUAL DN_PCH_MIN_UNITS)
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/DnLibraryPch.h>")
  endif()
endfunction()

# The shared precompiled test headers are made in the top directory (its
# compile options are every folder's), once every folder is configured: one
# for each optimisation level the tests use, with and without OpenMP (its
# flag defines _OPENMP, which the standard headers read).
function(dn_test_pch_targets)
  if(DN_PCH)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _dn_test_pch_reuse)
  endif()
endfunction()

function(_dn_test_pch_target pch level omp)
  set(source ${PROJECT_BINARY_DIR}/dn_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled test headers' own translation unit.\n")
  add_library(${pch} OBJECT ${source})
  target_include_directories(${pch} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${pch} PRIVATE GTest::gtest GTest::gmock)
  if(omp)
    find_package(OpenMP REQUIRED)
    target_link_libraries(${pch} PRIVATE OpenMP::OpenMP_CXX)
  endif()
  target_compile_definitions(${pch} PRIVATE DN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_compile_options(${pch} PRIVATE -${level})
  if(NOT omp)
    _dn_test_compiler(${pch})
  else()
    _dn_gnu_test_options(${pch})
  endif()
  target_precompile_headers(${pch} PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/DnTestPch.h>")
endfunction()

# Whether a target's compile flags take OpenMP's (through the libraries it
# links, transitively; a private link of a static library does not count).
function(_dn_uses_openmp target out)
  set(seen "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  set(found FALSE)
  while(todo)
    list(POP_FRONT todo item)
    if(item STREQUAL "OpenMP::OpenMP_CXX")
      set(found TRUE)
      break()
    endif()
    # Imported targets found in a folder are not seen from the top directory.
    if(item MATCHES "^\\$<" OR NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND todo ${more})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every test program's code reuses the precompiled test headers of its flags
# (once every folder is configured, when its libraries' links are known).
function(_dn_test_pch_reuse)
  get_property(entries GLOBAL PROPERTY DN_PCH_TEST_OBJECTS)
  foreach(entry IN LISTS entries)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 target)
    list(GET pair 1 level)
    _dn_uses_openmp(${target} omp)
    set(pch dn_test_pch_${level})
    if(omp)
      string(APPEND pch _omp)
    endif()
    if(NOT TARGET ${pch})
      _dn_test_pch_target(${pch} ${level} ${omp})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endforeach()
endfunction()

# Registers a test executable with CTest: one test per test suite (the
# executable run with --gtest_filter=<suite>.*), so that a suite's cases share
# one start of the program (its libraries, Qt, a sanitizer's runtime) instead
# of paying it per case. The suites are listed when CTest starts, from the
# executable's --gtest_list_tests, and kept beside it until it is rebuilt. A
# failing case fails its suite, and the output names it. A suite with a case
# whose name matches the SERIAL regular expression (DN_TESTS_SERIAL in the
# caller's scope) runs alone: it drives the shared X display's pointer or
# reads its screen, which another test's window would take over. A suite all
# of whose cases skip is reported skipped. The suites matching the ISOLATED
# regular expression (DN_TESTS_ISOLATED) run one case per start, as their
# cases expect a fresh program (process-wide windows and settings). Every test
# is given DN_EXTERNAL_CACHE, the build tree's folder where the results of
# outside programs are kept for an identical later run (a suite's sanitizer
# twin).
function(_dn_register_tests target label env)
  set(prefix "${ARGN}")
  list(PREPEND env "DN_EXTERNAL_CACHE=${CMAKE_BINARY_DIR}/external-cache")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.list)
  set(work_dir ${CMAKE_CURRENT_BINARY_DIR})
  set(serial "${DN_TESTS_SERIAL}")
  set(isolated "${DN_TESTS_ISOLATED}")
  file(CONFIGURE OUTPUT ${script}.in @ONLY CONTENT [==[
set(_exe [=[$<TARGET_FILE:@target@>]=])
set(_list [=[@list_file@]=])
if(NOT EXISTS "${_exe}")
  add_test([=[@prefix@@target@_NOT_BUILT]=] [=[@target@_NOT_BUILT]=])
  return()
endif()
if(NOT EXISTS "${_list}" OR "${_exe}" IS_NEWER_THAN "${_list}")
  execute_process(COMMAND "${_exe}" --gtest_list_tests
    WORKING_DIRECTORY [=[@work_dir@]=] TIMEOUT 60
    OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(WARNING "@target@: --gtest_list_tests failed (${_rc})")
    add_test([=[@prefix@@target@_LIST_FAILED]=] "${_exe}" --gtest_list_tests)
    return()
  endif()
  file(WRITE "${_list}" "${_out}")
endif()
file(STRINGS "${_list}" _lines)
set(_units "")
set(_suite "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.")
    set(_suite "${CMAKE_MATCH_1}")
    set(_isolated FALSE)
    if(NOT [=[@isolated@]=] STREQUAL "" AND _suite MATCHES [=[@isolated@]=])
      set(_isolated TRUE)
    else()
      list(APPEND _units "${_suite}")
      set(_serial_${_suite} FALSE)
    endif()
  elseif(_line MATCHES "^  ([^ #]+)")
    set(_case "${_suite}.${CMAKE_MATCH_1}")
    if(_isolated)
      list(APPEND _units "${_case}")
      set(_serial_${_case} FALSE)
      set(_unit "${_case}")
    else()
      set(_unit "${_suite}")
    endif()
    if(NOT [=[@serial@]=] STREQUAL "" AND "@prefix@${_case}" MATCHES [=[@serial@]=])
      set(_serial_${_unit} TRUE)
    endif()
  endif()
endforeach()
foreach(_unit IN LISTS _units)
  set(_name "@prefix@${_unit}")
  if(_unit MATCHES "\\.")
    add_test("${_name}" "${_exe}" "--gtest_filter=${_unit}")
  else()
    add_test("${_name}" "${_exe}" "--gtest_filter=${_unit}.*")
  endif()
  set_tests_properties("${_name}" PROPERTIES
    LABELS [=[@label@]=]
    WORKING_DIRECTORY [=[@work_dir@]=]
    SKIP_RETURN_CODE 77
    ENVIRONMENT [=[@env@]=])
  if(_serial_${_unit})
    set_tests_properties("${_name}" PROPERTIES RUN_SERIAL TRUE)
  endif()
  # A twin starts after the plain run of the same cases, so that it finds
  # the outside programs' results that run kept (instead of waiting on them).
  if(NOT "@prefix@" STREQUAL "")
    set_tests_properties("${_name}" PROPERTIES DEPENDS "${_unit}")
  endif()
endforeach()
]==])
  file(GENERATE OUTPUT ${script} INPUT ${script}.in)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

function(dn_tests name)
  if(NOT DN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GLOB;QT" "LABEL;SERIAL;ISOLATED" "SOURCES;DEPS;ENV" ${ARGN})
  set(DN_TESTS_SERIAL "${A_SERIAL}")
  set(DN_TESTS_ISOLATED "${A_ISOLATED}")
  set(srcs ${A_SOURCES})
  if(A_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    list(APPEND srcs ${globbed})
  endif()
  if(NOT srcs)
    return()
  endif()
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  # The test sources are compiled once, into an object library that a sanitized
  # twin can link again (dn_sanitized_tests TEST_OBJECTS).
  add_library(${name}_objects OBJECT ${srcs})
  target_include_directories(${name}_objects PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_objects PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name}_objects PRIVATE
    DN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    DN_PYTHON3="${DN_PYTHON3}")
  # Test code is compiled without optimisation (its compile time is mostly
  # code generation); the libraries under test keep theirs. Test code doing
  # numeric work of its own with Eigen, slow without inlining, keeps -O1.
  if("Eigen3::Eigen" IN_LIST A_DEPS)
    set(level O1)
  else()
    set(level O0)
  endif()
  target_compile_options(${name}_objects PRIVATE -${level})
  set_property(GLOBAL APPEND PROPERTY DN_TEST_OBJECT_TARGETS ${name}_objects)
  set_property(GLOBAL APPEND PROPERTY DN_PCH_TEST_OBJECTS "${name}_objects=${level}")
  # Test files are compiled in batches: the gtest headers are parsed once per
  # batch. Helpers in anonymous namespaces must therefore differ between the
  # files of one folder.
  _dn_unity(${name}_objects)
  if(A_QT)
    set_target_properties(${name}_objects PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  add_executable(${name} $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest dn_gtest_main GTest::gmock)
  _dn_register_tests(${name} ${A_LABEL} "${A_ENV}")
endfunction()

# The sanitizer family of a list of sanitizers: "asan" for the address
# sanitizer (with or without others), "tsan" for the thread sanitizer,
# otherwise the list itself.
function(_dn_sanitizer_family sanitizers out)
  if("address" IN_LIST sanitizers)
    set(family asan)
  elseif("thread" IN_LIST sanitizers)
    set(family tsan)
  else()
    list(JOIN sanitizers "_" family)
  endif()
  set(${out} ${family} PARENT_SCOPE)
endfunction()

# The sanitized copy of a dn library for a twin: made by the first twin that
# asks (in that twin's folder, where the library's dependencies are found);
# its sanitizers are set once every folder is configured
# (_dn_finish_sanitized_objects), when all its twins have asked.
function(_dn_sanitized_objects lib sanitizers user out)
  _dn_sanitizer_family("${sanitizers}" family)
  set(objects ${lib}_san_${family})
  if(NOT TARGET ${objects})
    get_property(lib_srcs GLOBAL PROPERTY DN_SOURCES_${lib})
    add_library(${objects} OBJECT ${lib_srcs})
    _dn_unity(${objects})
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES
                     AUTOMOC AUTORCC AUTOUIC AUTOMOC_MOC_OPTIONS PRECOMPILE_HEADERS)
      get_target_property(value ${lib} ${property})
      if(value)
        set_property(TARGET ${objects} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY DN_SANITIZED_OBJECTS ${objects})
    set_property(GLOBAL PROPERTY DN_SANITIZED_LIBRARY_${objects} ${lib})
  endif()
  set_property(GLOBAL APPEND PROPERTY DN_SANITIZERS_${objects} ${sanitizers})
  set_property(GLOBAL APPEND PROPERTY DN_SANITIZED_USERS_${objects} ${user})
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

# Gives each sanitized copy the union of the sanitizers its twins asked for
# and the library's per-source settings (the library's folder holds them;
# SKIP_UNITY_BUILD_INCLUSION among them); every twin linking a copy links
# that union's run times.
function(_dn_finish_sanitized_objects)
  get_property(all GLOBAL PROPERTY DN_SANITIZED_OBJECTS)
  foreach(objects IN LISTS all)
    get_property(lib GLOBAL PROPERTY DN_SANITIZED_LIBRARY_${objects})
    get_property(sanitizers GLOBAL PROPERTY DN_SANITIZERS_${objects})
    get_property(users GLOBAL PROPERTY DN_SANITIZED_USERS_${objects})
    get_property(lib_srcs GLOBAL PROPERTY DN_SOURCES_${lib})
    get_property(lib_dir GLOBAL PROPERTY DN_SOURCE_DIR_${lib})
    _dn_sanitizer_family("${sanitizers}" family)
    list(REMOVE_DUPLICATES users)
    list(REMOVE_DUPLICATES sanitizers)
    list(SORT sanitizers)
    list(JOIN sanitizers "," san)
    target_compile_options(${objects} PRIVATE -fsanitize=${san} -fno-omit-frame-pointer -O1 -g1)
    # clang++ instruments about twice as fast as g++: a copy is compiled by
    # it (DN_TEST_CLANG); the twins link g++'s sanitizer run times, whose
    # interface both compilers' code calls.
    _dn_uses_openmp(${lib} omp)
    if(NOT omp)
      _dn_test_compiler(${objects})
    elseif(family STREQUAL "asan" AND DN_TEST_LIBOMP)
      # With OpenMP the copy's directives call clang's run time, which also
      # serves g++'s code (its GOMP entries): its twins load it first, so
      # that one run time holds every thread team and setting.
      _dn_test_compiler(${objects})
      foreach(user IN LISTS users)
        target_link_options(${user} PRIVATE ${DN_TEST_LIBOMP} -Wl,-rpath,${DN_TEST_LIBOMP_DIR})
      endforeach()
    endif()
    foreach(src IN LISTS lib_srcs)
      foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS SKIP_UNITY_BUILD_INCLUSION SKIP_AUTOMOC)
        get_source_file_property(value ${src} DIRECTORY ${lib_dir} ${property})
        if(value)
          set_source_files_properties(${src} TARGET_DIRECTORY ${objects} PROPERTIES ${property} "${value}")
        endif()
      endforeach()
    endforeach()
    # Coverage (a fuzz target's copies) needs no run time of its own.
    set(run_times ${sanitizers})
    list(REMOVE_ITEM run_times fuzzer-no-link)
    list(JOIN run_times "," run_times)
    foreach(user IN LISTS users)
      target_link_options(${user} PRIVATE -fsanitize=${run_times})
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _dn_finish_sanitized_objects)

function(dn_sanitized_tests name)
  if(NOT DN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL;TEST_OBJECTS" "SANITIZE;SOURCES;LIBRARIES;DEPS;ENV" ${ARGN})
  list(JOIN A_SANITIZE "," san)
  set(srcs ${A_SOURCES})
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  # A library source compiled into the twin itself stays a file of its own in
  # the library: in a unity batch it would come along with its neighbours and
  # be defined twice.
  get_property(libraries GLOBAL PROPERTY DN_LIBRARIES)
  foreach(lib IN LISTS libraries)
    get_property(lib_srcs GLOBAL PROPERTY DN_SOURCES_${lib})
    get_property(lib_dir GLOBAL PROPERTY DN_SOURCE_DIR_${lib})
    foreach(src IN LISTS srcs)
      if(src IN_LIST lib_srcs)
        set_source_files_properties(${src} DIRECTORY ${lib_dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  if(A_TEST_OBJECTS)
    list(APPEND srcs $<TARGET_OBJECTS:${A_TEST_OBJECTS}_objects>)
  endif()
  # The undefined-behaviour sanitizer instruments the twin's own libraries
  # (those in its folder) only: it doubles a copy's compile time, and the
  # libraries below are read under it by the fuzz targets.
  set(lower_sanitize ${A_SANITIZE})
  list(REMOVE_ITEM lower_sanitize undefined)
  set(extra_deps "")
  foreach(lib IN LISTS A_LIBRARIES)
    get_property(lib_dir GLOBAL PROPERTY DN_SOURCE_DIR_${lib})
    string(FIND "${lib_dir}/" "${CMAKE_CURRENT_SOURCE_DIR}/" at)
    if(at EQUAL 0)
      set(lib_sanitize ${A_SANITIZE})
    else()
      set(lib_sanitize ${lower_sanitize})
    endif()
    _dn_sanitized_objects(${lib} "${lib_sanitize}" ${name} objects)
    list(APPEND srcs $<TARGET_OBJECTS:${objects}>)
    get_property(lib_pub GLOBAL PROPERTY DN_PUBLIC_DEPS_${lib})
    get_property(lib_priv GLOBAL PROPERTY DN_PRIVATE_DEPS_${lib})
    foreach(dep IN LISTS lib_pub lib_priv)
      if(NOT dep IN_LIST A_LIBRARIES)
        list(APPEND extra_deps ${dep})
      endif()
    endforeach()
  endforeach()
  add_executable(${name} ${srcs})
  _dn_unity(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=${san} -fno-omit-frame-pointer -O1 -g1)
  target_link_options(${name} PRIVATE -fsanitize=${san})
  target_link_libraries(${name} PRIVATE ${extra_deps} ${A_DEPS} GTest::gtest dn_gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    DN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    DN_PYTHON3="${DN_PYTHON3}")
  if(DN_PCH AND A_SOURCES)
    target_precompile_headers(${name} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/DnTestPch.h>")
  endif()
  _dn_uses_openmp(${name} omp)
  if(NOT omp)
    _dn_test_compiler(${name})
  endif()
  # The twin usually runs the same cases as the plain executable: prefix its
  # test names so CTest keeps both.
  # An undefined-behaviour report from a copy instrumented for it fails the
  # twin, whichever twin asked for the instrumentation.
  set(env ${A_ENV})
  if("address" IN_LIST A_SANITIZE AND NOT env MATCHES "(^|;)UBSAN_OPTIONS=")
    list(APPEND env "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  endif()
  _dn_register_tests(${name} ${A_LABEL} "${env}" "${name}:")
endfunction()

# The layer of a path relative to the repository root (longest folder prefix
# in cmake/layers.txt), empty when none.
function(_dn_layer_of path out)
  get_property(prefixes GLOBAL PROPERTY DN_LAYER_PREFIXES)
  set(best "")
  set(best_length 0)
  foreach(entry IN LISTS prefixes)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 prefix)
    list(GET pair 1 layer)
    string(LENGTH "${prefix}" length)
    string(FIND "${path}" "${prefix}" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best ${layer})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# dn_check_layers(): stops the configuration when a dn library links a dn
# library of a layer its own layer may not use (cmake/layers.txt). Runs once
# every folder is configured.
function(dn_check_layers)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt lines)
  set(prefixes "")
  set(layers "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^tests:")
      continue()
    endif()
    if(NOT line MATCHES "^([^:]+):(.*)$")
      message(FATAL_ERROR "cmake/layers.txt: no ':' in \"${line}\"")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" left)
    string(STRIP "${CMAKE_MATCH_2}" right)
    separate_arguments(words UNIX_COMMAND "${left}")
    separate_arguments(uses UNIX_COMMAND "${right}")
    list(POP_FRONT words name)
    list(APPEND layers ${name})
    set(uses_${name} ${uses})
    foreach(folder IN LISTS words)
      string(REGEX REPLACE "/$" "" folder "${folder}")
      list(APPEND prefixes "${folder}/=${name}")
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY DN_LAYER_PREFIXES "${prefixes}")
  # What each layer may use, transitively.
  foreach(name IN LISTS layers)
    set(seen ${name})
    set(todo ${uses_${name}})
    while(todo)
      list(POP_FRONT todo used)
      if(NOT used IN_LIST seen)
        list(APPEND seen ${used})
        list(APPEND todo ${uses_${used}})
      endif()
    endwhile()
    set(may_${name} ${seen})
  endforeach()
  get_property(libraries GLOBAL PROPERTY DN_LIBRARIES)
  set(errors "")
  foreach(lib IN LISTS libraries)
    get_property(dir GLOBAL PROPERTY DN_DIR_${lib})
    _dn_layer_of("${dir}" layer)
    if(layer STREQUAL "")
      continue()
    endif()
    get_property(pub GLOBAL PROPERTY DN_PUBLIC_DEPS_${lib})
    get_property(priv GLOBAL PROPERTY DN_PRIVATE_DEPS_${lib})
    foreach(dep IN LISTS pub priv)
      if(NOT dep IN_LIST libraries)
        continue()
      endif()
      get_property(dep_dir GLOBAL PROPERTY DN_DIR_${dep})
      _dn_layer_of("${dep_dir}" dep_layer)
      if(NOT dep_layer STREQUAL "" AND NOT dep_layer IN_LIST may_${layer})
        string(APPEND errors "\n  ${lib} (layer ${layer}) links ${dep} (layer ${dep_layer})")
      endif()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Libraries link layers they may not use (cmake/layers.txt):${errors}")
  endif()
endfunction()

# dn_benchmark(<name> SOURCES ... DEPS ...): a Google Benchmark program (not run by CTest).
function(dn_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  set(srcs ${A_SOURCES})
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/$]")
  add_executable(${name} ${srcs})
  _dn_unity(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
