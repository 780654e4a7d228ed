# The project's own sources build without warnings: -Wall -Wextra -Wshadow, as errors. JUCE's
# module sources are compiled inside the same targets (the plug-in's shared code, the hosting
# tests, the peer benchmark), so the flags go on the project's source files, never on a whole
# target, and JUCE's headers are system headers: what they warn about is not ours to fix.
set(ORVEX_WARNING_FLAGS -Wall -Wextra -Wshadow)
# The plug-in hosts (hosting tests, peer benchmark) also reach the VST3 SDK that JUCE carries, on
# a plain include path; for GCC, -isystem on the same folder makes it a system folder.
if(DEFINED JUCE_MODULES_DIR)
  list(APPEND ORVEX_WARNING_FLAGS "-isystem${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
endif()
# GCC builds (the release and ThreadSanitizer builds that every change goes through) make them
# errors. The clang builds (fuzzing, the real-time check) also carry JUCE's much longer warning
# set, whose findings are worth reading but must not stop a sanitizer run.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ORVEX_WARNING_FLAGS -Werror)
endif()
# clang 22 builds pass -fdelayed-template-parsing, which JUCE 7.0.5's headers need there; the
# compiler's note that C++20 deprecates it is about the build's options, not the sources.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fdelayed-template-parsing")
  list(APPEND ORVEX_WARNING_FLAGS -Wno-delayed-template-parsing-in-cxx20)
endif()

# Every JUCE module links juce_core, which carries the modules' folder: a system folder for
# everything that uses JUCE.
get_target_property(ORVEX_JUCE_MODULES_DIRS juce_core INTERFACE_INCLUDE_DIRECTORIES)
set_property(TARGET juce_core APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${ORVEX_JUCE_MODULES_DIRS})

# The targets defined in a folder and in every folder below it.
function(orvex_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orvex_collect_targets(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Puts the warning flags on the project's own C++ sources of every target (call it once, after
# every target is defined). Sources outside the source tree, or generated in the build folder,
# are not the project's.
function(orvex_apply_warnings)
  orvex_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(own)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      string(FIND "${path}/" "${PROJECT_SOURCE_DIR}/" in_source)
      string(FIND "${path}/" "${PROJECT_BINARY_DIR}/" in_build)
      if(in_source EQUAL 0 AND NOT in_build EQUAL 0)
        list(APPEND own ${path})
      endif()
    endforeach()
    # A source that two targets of one folder share has one set of properties there.
    foreach(path IN LISTS own)
      get_property(options SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
      if(NOT "-Wshadow" IN_LIST options)
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${ORVEX_WARNING_FLAGS})
      endif()
    endforeach()
  endforeach()
endfunction()
