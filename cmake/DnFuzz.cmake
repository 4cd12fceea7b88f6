set(DN_FUZZ_SECONDS 20 CACHE STRING
  "Seconds of mutation each fuzz target test runs after replaying its seeds")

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

# dn_fuzz_readers(<prefix> SOURCE <file> LIBRARIES <libs>... READERS <names>...)
#   Inside a fuzz tree: one libFuzzer target <prefix>_<name> per reader, made
#   of SOURCE with DN_FUZZ_READER set to the reader's place in READERS (from
#   0) and linked to LIBRARIES, and <prefix>_targets building them all.
function(dn_fuzz_readers prefix)
  cmake_parse_arguments(A "" "SOURCE" "LIBRARIES;READERS" ${ARGN})
  add_custom_target(${prefix}_targets)
  set(reader 0)
  foreach(name IN LISTS A_READERS)
    add_executable(${prefix}_${name} ${A_SOURCE})
    target_compile_definitions(${prefix}_${name} PRIVATE DN_FUZZ_READER=${reader})
    target_link_libraries(${prefix}_${name} PRIVATE ${A_LIBRARIES})
    target_link_options(${prefix}_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(${prefix}_targets ${prefix}_${name})
    math(EXPR reader "${reader} + 1")
  endforeach()
endfunction()

# dn_fuzz_tests(<prefix> OPTION <option> LABEL <label> TARGET <target>
#               FOLDERS <folders>... TREE_OPTIONS <-Dname:TYPE=value>...
#               FUZZERS <names>... [JOBS <n>] [SECONDS <n>]
#               [MALLOC_LIMIT_MB <n>])
#   Fuzz targets need clang's libFuzzer, so they live in a second build tree
#   of this source: configured with clang (DN_FOLDERS = FOLDERS, instrumented
#   with fuzzer-no-link, address and undefined; TREE_OPTIONS switch the
#   folders to making their fuzz targets only) and built as an external
#   project up to TARGET. Each fuzzer <prefix>_<name>, made in the calling
#   folder's place in that tree, is the CTest test of that name: it replays
#   corpus/<name>, then mutates for SECONDS (default DN_FUZZ_SECONDS). With
#   MALLOC_LIMIT_MB a single allocation above that size is a failure.
#   Every call shares one tree (DN_FOLDERS the union of their FOLDERS, every
#   TREE_OPTIONS set), so the libraries under several folders' targets are
#   compiled once. Every target is listed in <build>/fuzz-targets.txt for
#   scripts/fuzz.sh.
#   Without the tool chain the tests exist and fail, saying why (never a
#   silent pass).
function(dn_fuzz_tests prefix)
  cmake_parse_arguments(A "" "OPTION;LABEL;TARGET;JOBS;SECONDS;MALLOC_LIMIT_MB" "FOLDERS;TREE_OPTIONS;FUZZERS" ${ARGN})
  if(NOT A_JOBS)
    set(A_JOBS 2)
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS ${DN_FUZZ_SECONDS})
  endif()
  if(NOT A_MALLOC_LIMIT_MB)
    set(A_MALLOC_LIMIT_MB 0)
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

  # Every call shares one tree: it is configured once with the union of the
  # callers' folders and every caller's TREE_OPTIONS and builds every caller's
  # TARGET, so a library under several folders' fuzz targets (framework,
  # imaging's readers, documents) is compiled once, and one configuration
  # serves them all. A folder's tree option switches only that folder to
  # making its fuzz targets.
  set(key all)
  set(tree ${CMAKE_BINARY_DIR}/fuzz-trees/${key})
  get_property(keys GLOBAL PROPERTY DN_FUZZ_TREE_KEYS)
  if(NOT key IN_LIST keys)
    set_property(GLOBAL APPEND PROPERTY DN_FUZZ_TREE_KEYS ${key})
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _dn_fuzz_make_tree ${key})")
  endif()
  set_property(GLOBAL APPEND PROPERTY DN_FUZZ_TREE_${key}_FOLDERS ${A_FOLDERS})
  set_property(GLOBAL APPEND PROPERTY DN_FUZZ_TREE_${key}_TARGETS ${A_TARGET})
  set_property(GLOBAL APPEND PROPERTY DN_FUZZ_TREE_${key}_OPTIONS ${A_TREE_OPTIONS})
  get_property(jobs GLOBAL PROPERTY DN_FUZZ_TREE_${key}_JOBS)
  if(NOT jobs OR A_JOBS GREATER jobs)
    set_property(GLOBAL PROPERTY DN_FUZZ_TREE_${key}_JOBS ${A_JOBS})
  endif()

  get_property(listed GLOBAL PROPERTY DN_FUZZ_LIST_DEFERRED)
  if(NOT listed)
    set_property(GLOBAL PROPERTY DN_FUZZ_LIST_DEFERRED ON)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _dn_fuzz_write_list)")
  endif()
  # The seeds are replayed twice (slow under the sanitizers for large seeds)
  # on top of the mutation time.
  math(EXPR timeout "${A_SECONDS} + 280")
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(name IN LISTS A_FUZZERS)
    set(fuzzer ${tree}/${folder}/${prefix}_${name})
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    add_test(NAME ${prefix}_${name}
      COMMAND ${CMAKE_COMMAND}
        -DFUZZER=${fuzzer}
        -DCORPUS=${seeds}
        -DWORK=${CMAKE_CURRENT_BINARY_DIR}/work/${name}
        -DSECONDS=${A_SECONDS}
        -DMALLOC_LIMIT_MB=${A_MALLOC_LIMIT_MB}
        -P ${runner})
    set_tests_properties(${prefix}_${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${timeout})
    set_property(GLOBAL APPEND PROPERTY DN_FUZZ_LIST
      "${prefix}_${name}\t${fuzzer}\t${seeds}\t${A_MALLOC_LIMIT_MB}\tdn_fuzz_tree_${key}")
  endforeach()
endfunction()

# The shared clang tree (see dn_fuzz_tests), made once every folder has been
# configured.
function(_dn_fuzz_make_tree key)
  include(ExternalProject)
  get_property(folders GLOBAL PROPERTY DN_FUZZ_TREE_${key}_FOLDERS)
  get_property(targets GLOBAL PROPERTY DN_FUZZ_TREE_${key}_TARGETS)
  get_property(options GLOBAL PROPERTY DN_FUZZ_TREE_${key}_OPTIONS)
  get_property(jobs GLOBAL PROPERTY DN_FUZZ_TREE_${key}_JOBS)
  list(REMOVE_DUPLICATES folders)
  list(REMOVE_DUPLICATES options)
  set(tree ${CMAKE_BINARY_DIR}/fuzz-trees/${key})
  set(flags "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
  ExternalProject_Add(dn_fuzz_tree_${key}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${tree}
    PREFIX ${CMAKE_BINARY_DIR}/fuzz-trees/${key}-steps
    CMAKE_CACHE_ARGS
      -DCMAKE_C_COMPILER:FILEPATH=${DN_FUZZ_CLANG}
      -DCMAKE_CXX_COMPILER:FILEPATH=${DN_FUZZ_CLANGXX}
      -DCMAKE_BUILD_TYPE:STRING=Fuzz
      -DCMAKE_C_FLAGS:STRING=${flags}
      -DCMAKE_CXX_FLAGS:STRING=${flags}
      "-DCMAKE_C_FLAGS_FUZZ:STRING=-O1 -g1"
      "-DCMAKE_CXX_FLAGS_FUZZ:STRING=-O1 -g1"
      -DDN_FOLDERS:STRING=${folders}
      -DDN_BUILD_TESTS:BOOL=OFF
      -DDN_BUILD_BENCH:BOOL=OFF
      -DDN_SANITIZE:STRING=
      ${options}
    BUILD_COMMAND ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      ${CMAKE_COMMAND} --build ${tree} --target ${targets} --parallel ${jobs}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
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
