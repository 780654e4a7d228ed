# The factory presets as each plug-in format keeps them, made at build time from the one table
# (processor/FactoryPresetTable.h) by orvex-make-presets:
#   LV2   presets.ttl inside the Orvex.lv2 bundle, listed in its manifest.ttl (installed with
#         the bundle)
#   VST3  one .vstpreset file per preset in build/presets/vst3/Kestrune/Orvex, installed where
#         VST3 hosts on Linux look for a plug-in's presets: share/vst3/presets/Kestrune/Orvex
#         under the prefix (beside the system's plug-ins), .vst3/presets/Kestrune/Orvex under the
#         home folder (beside the user's own)

if(TARGET Orvex_LV2)
  add_dependencies(Orvex_LV2 orvex-make-presets)
  add_custom_command(TARGET Orvex_LV2 POST_BUILD
    COMMAND orvex-make-presets lv2 "$<TARGET_FILE_DIR:Orvex_LV2>"
    VERBATIM)
endif()

set(ORVEX_VST3_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets/vst3/Kestrune/Orvex")
set(orvex_vst3_presets_stamp "${CMAKE_BINARY_DIR}/presets/vst3.stamp")
add_custom_command(OUTPUT "${orvex_vst3_presets_stamp}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${ORVEX_VST3_PRESETS_DIR}"
  COMMAND orvex-make-presets vst3 "${ORVEX_VST3_PRESETS_DIR}"
  COMMAND ${CMAKE_COMMAND} -E touch "${orvex_vst3_presets_stamp}"
  DEPENDS orvex-make-presets
  VERBATIM)
add_custom_target(orvex-vst3-presets ALL DEPENDS "${orvex_vst3_presets_stamp}")

if(NOT ORVEX_SANITIZER)
  include(GNUInstallDirs)
  install(DIRECTORY "${ORVEX_VST3_PRESETS_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets/Kestrune/Orvex"
          COMPONENT plugins FILES_MATCHING PATTERN "*.vstpreset")
  install(DIRECTORY "${ORVEX_VST3_PRESETS_DIR}/" DESTINATION ".vst3/presets/Kestrune/Orvex"
          COMPONENT user-plugins EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.vstpreset")
endif()
