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

# dn_fuzz_tests(<prefix> OPTION <option> LABEL <label> TARGET <target>
#               FOLDERS <folders>... TREE_OPTIONS <-Dname:TYPE=value>...
#               FUZZERS <names>... [JOBS <n>] [SECONDS <n>])
#   Fuzz targets need clang's libFuzzer, so they live in a second build tree
#   of this source: configured with clang (DN_FOLDERS = FOLDERS, instrumented
#   with fuzzer-no-link, address and undefined; TREE_OPTIONS switch the
#   folders to making their fuzz targets only) and built as an external
#   project up to TARGET. Each fuzzer <prefix>_<name>, made in the calling
#   folder's place in that tree, runs for SECONDS over corpus/<name> as the
#   CTest test of that name. Without the tool chain the tests exist and fail,
#   saying why (never a silent pass).
function(dn_fuzz_tests prefix)
  cmake_parse_arguments(A "" "OPTION;LABEL;TARGET;JOBS;SECONDS" "FOLDERS;TREE_OPTIONS;FUZZERS" ${ARGN})
  if(NOT A_JOBS)
    set(A_JOBS 2)
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 5)
  endif()
  set(runner ${PROJECT_SOURCE_DIR}/cmake/DnRunFuzzer.cmake)
  dn_fuzz_toolchain_missing(missing)
  if(missing)
    message(WARNING "${A_LABEL} fuzz tests cannot be built: ${missing}")
    foreach(name IN LISTS A_FUZZERS)
      add_test(NAME ${prefix}_${name}
        COMMAND ${CMAKE_COMMAND} "-DMISSING=${missing}" -DOPTION=${A_OPTION} -P ${runner})
      set_tests_properties(${prefix}_${name} PROPERTIES LABELS ${A_LABEL})
    endforeach()
    return()
  endif()

  include(ExternalProject)
  set(tree ${CMAKE_CURRENT_BINARY_DIR}/clang-tree)
  set(flags "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
  ExternalProject_Add(${prefix}_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${tree}
    PREFIX ${CMAKE_CURRENT_BINARY_DIR}/clang-tree-steps
    CMAKE_CACHE_ARGS
      -DCMAKE_C_COMPILER:FILEPATH=${DN_FUZZ_CLANG}
      -DCMAKE_CXX_COMPILER:FILEPATH=${DN_FUZZ_CLANGXX}
      -DCMAKE_BUILD_TYPE:STRING=Fuzz
      -DCMAKE_C_FLAGS:STRING=${flags}
      -DCMAKE_CXX_FLAGS:STRING=${flags}
      "-DCMAKE_C_FLAGS_FUZZ:STRING=-O1 -g1"
      "-DCMAKE_CXX_FLAGS_FUZZ:STRING=-O1 -g1"
      -DDN_FOLDERS:STRING=${A_FOLDERS}
      -DDN_BUILD_TESTS:BOOL=OFF
      -DDN_BUILD_BENCH:BOOL=OFF
      -DDN_SANITIZE:STRING=
      ${A_TREE_OPTIONS}
    BUILD_COMMAND ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      ${CMAKE_COMMAND} --build ${tree} --target ${A_TARGET} --parallel ${A_JOBS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(name IN LISTS A_FUZZERS)
    add_test(NAME ${prefix}_${name}
      COMMAND ${CMAKE_COMMAND}
        -DFUZZER=${tree}/${folder}/${prefix}_${name}
        -DCORPUS=${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}
        -DWORK=${CMAKE_CURRENT_BINARY_DIR}/work/${name}
        -DSECONDS=${A_SECONDS}
        -P ${runner})
    set_tests_properties(${prefix}_${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT 120)
  endforeach()
endfunction()
