# ORVEX_SANITIZER=thread|address|undefined|realtime|... (a comma-separated list, as the
# compiler takes it) builds everything with those sanitizers. Every report is fatal.
set(ORVEX_SANITIZER "" CACHE STRING "Sanitizers for every target (thread, address, undefined, realtime, ...)")
if(ORVEX_SANITIZER)
  add_compile_options(-fsanitize=${ORVEX_SANITIZER} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${ORVEX_SANITIZER})
  add_compile_definitions(ORVEX_ONE_KERNEL_VERSION=1)
  if(ORVEX_SANITIZER MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=all)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      add_compile_options(-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/ubsan-ignore.txt)
    endif()
  endif()
endif()
