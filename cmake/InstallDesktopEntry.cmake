# Run by `cmake --install`: writes the desktop entry with the installed program's full path and
# lists it in the install manifest like every other installed file (without the DESTDIR).
# In: CMAKE_INSTALL_PREFIX, orvex_desktop_template, orvex_desktop_dir, orvex_bin_dir, ORVEX_DESCRIPTION.
set(installed "${CMAKE_INSTALL_PREFIX}/${orvex_desktop_dir}/orvex.desktop")
set(entry "$ENV{DESTDIR}${installed}")
set(exec "${CMAKE_INSTALL_PREFIX}/${orvex_bin_dir}/orvex")

set(before "")
if(EXISTS "${entry}")
  file(READ "${entry}" before)
endif()
configure_file("${orvex_desktop_template}" "${entry}" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(READ "${entry}" after)
if(after STREQUAL before)
  message(STATUS "Up-to-date: ${entry}")
else()
  message(STATUS "Installing: ${entry}")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
