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
