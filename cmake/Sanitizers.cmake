# ORVEX_SANITIZER=thread|address|undefined builds everything with that sanitizer.
set(ORVEX_SANITIZER "" CACHE STRING "Sanitizer for every target (thread, address, undefined)")
if(ORVEX_SANITIZER)
  add_compile_options(-fsanitize=${ORVEX_SANITIZER} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${ORVEX_SANITIZER})
endif()
