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

# Applies the project's warning policy to one target and turns warnings into errors in CI builds.
function(kx_target_defaults target)
  if(KX_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
