# Helpers shared by every folder of the tree.
#
# dn_library(<name> [SOURCES ...] [GLOB] [QT] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   A static library. GLOB adds every *.cpp/*.c of the folder (not tests/);
#   QT turns on moc, rcc and uic. A library with no sources yet is skipped.
#   Headers are included as "<folder>/<File>.h" from the repository root.
#
# dn_tests(<name> LABEL <label> [SOURCES ...] [GLOB] [QT] [DEPS ...] [ENV ...])
#   One GoogleTest executable; GLOB adds tests/*.cpp. Each test case becomes a
#   CTest test carrying the label. ENV entries are NAME=value pairs.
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
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY DN_LIBRARIES ${name})
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY DN_DIR_${name} "${dir}/")
  set_property(GLOBAL PROPERTY DN_SOURCES_${name} "${srcs}")
  set_property(GLOBAL PROPERTY DN_PUBLIC_DEPS_${name} "${A_PUBLIC_DEPS}")
  set_property(GLOBAL PROPERTY DN_PRIVATE_DEPS_${name} "${A_PRIVATE_DEPS}")
endfunction()

function(_dn_register_tests target label env)
  gtest_discover_tests(${target}
    TEST_PREFIX "${ARGN}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} ENVIRONMENT "${env}")
endfunction()

function(dn_tests name)
  if(NOT DN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GLOB;QT" "LABEL" "SOURCES;DEPS;ENV" ${ARGN})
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
    DN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  # Test code needs little optimisation; the libraries under test keep theirs.
  target_compile_options(${name}_objects PRIVATE -O1)
  # Test files are compiled in batches: the gtest headers are parsed once per
  # batch. Helpers in anonymous namespaces must therefore differ between the
  # files of one folder.
  set_target_properties(${name}_objects PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(A_QT)
    set_target_properties(${name}_objects PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  add_executable(${name} $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  _dn_register_tests(${name} ${A_LABEL} "${A_ENV}")
endfunction()

# The sources of a dn library compiled once per sanitizer set, shared by
# every twin that lists the library.
function(_dn_sanitized_objects lib san out)
  string(REPLACE "," "_" tag "${san}")
  set(objects ${lib}_san_${tag})
  if(NOT TARGET ${objects})
    get_property(lib_srcs GLOBAL PROPERTY DN_SOURCES_${lib})
    get_property(lib_pub GLOBAL PROPERTY DN_PUBLIC_DEPS_${lib})
    get_property(lib_priv GLOBAL PROPERTY DN_PRIVATE_DEPS_${lib})
    add_library(${objects} OBJECT ${lib_srcs})
    target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${objects} PRIVATE -fsanitize=${san} -fno-omit-frame-pointer -O1 -g1)
    target_link_libraries(${objects} PRIVATE ${lib_pub} ${lib_priv})
    get_target_property(automoc ${lib} AUTOMOC)
    if(automoc)
      set_target_properties(${objects} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
    endif()
  endif()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

function(dn_sanitized_tests name)
  if(NOT DN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL;TEST_OBJECTS" "SANITIZE;SOURCES;LIBRARIES;DEPS;ENV" ${ARGN})
  list(JOIN A_SANITIZE "," san)
  set(srcs ${A_SOURCES})
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  if(A_TEST_OBJECTS)
    list(APPEND srcs $<TARGET_OBJECTS:${A_TEST_OBJECTS}_objects>)
  endif()
  set(extra_deps "")
  foreach(lib IN LISTS A_LIBRARIES)
    _dn_sanitized_objects(${lib} "${san}" objects)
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
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=${san} -fno-omit-frame-pointer -O1 -g1)
  target_link_options(${name} PRIVATE -fsanitize=${san})
  target_link_libraries(${name} PRIVATE ${extra_deps} ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    DN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  # The twin usually runs the same cases as the plain executable: prefix its
  # test names so CTest keeps both.
  _dn_register_tests(${name} ${A_LABEL} "${A_ENV}" "${name}:")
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
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
