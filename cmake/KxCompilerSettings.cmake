# Warnings and sanitizer switches shared by every target of the project.
if(KX_SANITIZE_ADDRESS AND KX_SANITIZE_THREAD)
  message(FATAL_ERROR "KX_SANITIZE_ADDRESS and KX_SANITIZE_THREAD cannot be combined")
endif()

add_compile_options(-Wall -Wextra)

if(KX_SANITIZE_ADDRESS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KX_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzzing builds: coverage instrumentation and AddressSanitizer+UBSan on every target, so the
# fuzzers see into the libraries; the fuzz binaries add libFuzzer itself (fuzz/CMakeLists.txt).
if(KX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KX_FUZZ needs clang: configure with CC=clang CXX=clang++ in a build folder of its own")
  endif()
  if(KX_SANITIZE_ADDRESS OR KX_SANITIZE_THREAD)
    message(FATAL_ERROR "KX_FUZZ brings its own sanitizers")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Applies the project's warning policy to one target and turns warnings into errors in CI builds.
function(kx_target_defaults target)
  if(KX_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
