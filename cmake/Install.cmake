# What `cmake --install` puts where: used by `./orvex install`, `./orvex package` and packagers
# (GNU install directories under the prefix; DESTDIR is honoured). The components:
#   plugins       the VST3 and LV2 bundles in lib/vst3 and lib/lv2, where hosts search under
#                 /usr and /usr/local (not in the multiarch library folder)
#   user-plugins  the same bundles in .vst3 and .lv2 under the prefix, for an install with the
#                 home folder as prefix; installed only when asked for by name
#   programs      orvex (the standalone application), orvex-render, their manual pages, the
#                 desktop entry and the icons
#   doc           the copyright file and the changelog in share/doc/orvex

include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installs a target's binary and strips it when the install asks for that (`--strip`, CPack).
# Stripping keeps the file's dates, which install compares with the built file's: a repeated
# install of an unchanged build stays "up to date" (CMake's own stripping would not).
#   orvex_install_binary(PROGRAMS|FILES target destination [RENAME name] COMPONENT c [EXCLUDE_FROM_ALL])
function(orvex_install_binary kind target destination)
  cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL" "RENAME;COMPONENT" "" ${ARGN})
  set(rules COMPONENT ${ARG_COMPONENT})
  if(ARG_EXCLUDE_FROM_ALL)
    list(APPEND rules EXCLUDE_FROM_ALL)
  endif()
  if(ARG_RENAME)
    set(name "${ARG_RENAME}")
    install(${kind} "$<TARGET_FILE:${target}>" DESTINATION "${destination}" RENAME "${name}" ${rules})
  else()
    set(name "$<TARGET_FILE_NAME:${target}>")
    install(${kind} "$<TARGET_FILE:${target}>" DESTINATION "${destination}" ${rules})
  endif()

  # Programs keep no symbols; shared objects keep those they export.
  set(strip_options -p --remove-section=.comment --remove-section=.note)
  if(kind STREQUAL "FILES")
    list(APPEND strip_options --strip-unneeded)
  endif()
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" ${strip_options} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()" ${rules})
endfunction()

# The VST3 and LV2 bundles under the given folders.
function(orvex_install_bundles vst3_dir lv2_dir)
  if(TARGET Orvex_VST3)
    orvex_install_binary(FILES Orvex_VST3 "${vst3_dir}/Orvex.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux" ${ARGN})
  endif()
  if(TARGET Orvex_LV2)
    orvex_install_binary(FILES Orvex_LV2 "${lv2_dir}/Orvex.lv2" ${ARGN})
    set(bundle "$<TARGET_FILE_DIR:Orvex_LV2>")
    install(FILES "${bundle}/manifest.ttl" "${bundle}/dsp.ttl" "${bundle}/ui.ttl" "${bundle}/presets.ttl" DESTINATION "${lv2_dir}/Orvex.lv2" ${ARGN})
  endif()
endfunction()

orvex_install_bundles(lib/vst3 lib/lv2 COMPONENT plugins)
orvex_install_bundles(.vst3 .lv2 COMPONENT user-plugins EXCLUDE_FROM_ALL)

# The icons (drawn for Orvex: a reel of tape in the editor's colours) at the sizes menus ask
# for, made at build time.
find_program(ORVEX_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ORVEX_GZIP gzip REQUIRED)
set(orvex_icon "${CMAKE_CURRENT_SOURCE_DIR}/packaging/orvex.svg")
set(orvex_icon_sizes 16 24 32 48 64 128 256)
set(orvex_made_files "")
foreach(size IN LISTS orvex_icon_sizes)
  set(png "${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/orvex.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}"
    COMMAND ${ORVEX_RSVG_CONVERT} --width ${size} --height ${size} --output "${png}" "${orvex_icon}"
    DEPENDS "${orvex_icon}"
    VERBATIM)
  list(APPEND orvex_made_files "${png}")
  install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" COMPONENT programs)
endforeach()
install(FILES "${orvex_icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT programs)

# A package made by Orvex's makers is a native one: its changelog is changelog.gz, compressed
# without a timestamp.
set(orvex_changelog "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${orvex_changelog}"
  COMMAND ${ORVEX_GZIP} -9 -n -c "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog" > "${orvex_changelog}"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog"
  VERBATIM)
list(APPEND orvex_made_files "${orvex_changelog}")

# The manual pages, compressed likewise: orvex's written here, orvex-render's made from its
# --help, so that it follows the renderer's options.
find_program(ORVEX_HELP2MAN help2man REQUIRED)
set(orvex_man_dir "${CMAKE_BINARY_DIR}/packaging/man")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/packaging/orvex.1.in" "${orvex_man_dir}/orvex.1" @ONLY)
add_custom_command(OUTPUT "${orvex_man_dir}/orvex.1.gz"
  COMMAND ${ORVEX_GZIP} -9 -n -f -k "${orvex_man_dir}/orvex.1"
  DEPENDS "${orvex_man_dir}/orvex.1"
  VERBATIM)
add_custom_command(OUTPUT "${orvex_man_dir}/orvex-render.1.gz"
  COMMAND ${ORVEX_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
          "--name=print Orvex onto an audio file" --output "${orvex_man_dir}/orvex-render.1" $<TARGET_FILE:orvex-render>
  COMMAND ${ORVEX_GZIP} -9 -n -f "${orvex_man_dir}/orvex-render.1"
  DEPENDS orvex-render
  VERBATIM)
list(APPEND orvex_made_files "${orvex_man_dir}/orvex.1.gz" "${orvex_man_dir}/orvex-render.1.gz")
install(FILES "${orvex_man_dir}/orvex.1.gz" "${orvex_man_dir}/orvex-render.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT programs)

add_custom_target(orvex-install-files ALL DEPENDS ${orvex_made_files})

install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright" "${orvex_changelog}"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/orvex" COMPONENT doc)

if(TARGET Orvex_Standalone)
  orvex_install_binary(PROGRAMS Orvex_Standalone "${CMAKE_INSTALL_BINDIR}" RENAME orvex COMPONENT programs)
  # The menu entry names the program by its full path: a desktop session started before
  # ~/.local/bin existed does not search it. (The folder first, with the permissions above.)
  install(DIRECTORY DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT programs)
  install(CODE "set(orvex_desktop_template \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/orvex.desktop.in\")
set(orvex_desktop_dir \"${CMAKE_INSTALL_DATADIR}/applications\")
set(orvex_bin_dir \"${CMAKE_INSTALL_BINDIR}\")
set(ORVEX_DESCRIPTION \"${ORVEX_DESCRIPTION}\")
include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")" COMPONENT programs)
endif()
if(TARGET orvex-render)
  orvex_install_binary(PROGRAMS orvex-render "${CMAKE_INSTALL_BINDIR}" COMPONENT programs)
endif()
