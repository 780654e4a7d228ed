# The DSP library and its tests (tests/dsp) alone, with none of the plug-in, editor, app or tools:
# the build for other processors (with cmake/aarch64-linux-gnu.cmake, whose tests run under
# qemu-user). Sources are found by glob, so files added to or removed from dsp/ and tests/dsp/
# need no change here.

# What the DSP needs from JUCE. juce_dsp brings juce_audio_formats with it; its FLAC and Ogg
# Vorbis readers (Debian's JUCE links the system's codecs for them) are left out. juce_core needs
# the system's zlib. juce_events is for the tests' main, which starts JUCE as every test program
# does.
set(ORVEX_DSP_JUCE_MODULES juce_core juce_events juce_audio_basics juce_audio_formats juce_dsp)
# Headers from outside dsp/ that the DSP includes (header-only).
set(ORVEX_DSP_OTHER_HEADERS monitoring/AudioBufferSpy.h)

# Code chosen by #if for the instruction set leaves a parameter or helper that only another set
# uses unused on this one: said, but not fatal, where only the portable paths are built.
if(CMAKE_CROSSCOMPILING)
  list(APPEND ORVEX_WARNING_FLAGS -Wno-error=unused-parameter -Wno-error=unused-function)
endif()

file(GLOB ORVEX_DSP_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dsp/*.cpp)
add_library(orvex_dsp STATIC ${ORVEX_DSP_SOURCES})
target_include_directories(orvex_dsp PUBLIC ${PROJECT_SOURCE_DIR})
# As in the main library (see CMakeLists.txt): no multiply and add are fused but in the kernels
# held to an error bound.
target_compile_options(orvex_dsp PUBLIC -ffp-contract=off)
set_source_files_properties(${PROJECT_SOURCE_DIR}/dsp/FeedbackPath.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=fast)
set_source_files_properties(${PROJECT_SOURCE_DIR}/dsp/Chorus.cpp PROPERTIES COMPILE_OPTIONS "-fno-trapping-math;-ffp-contract=fast")
target_compile_definitions(orvex_dsp PUBLIC
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  $<$<BOOL:${ORVEX_LOG_ASSERTIONS}>:JUCE_LOG_ASSERTIONS=1>)
list(TRANSFORM ORVEX_DSP_JUCE_MODULES PREPEND juce:: OUTPUT_VARIABLE orvex_dsp_juce_targets)
find_package(ZLIB REQUIRED)
target_link_libraries(orvex_dsp
  PRIVATE ${orvex_dsp_juce_targets}
  PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags ZLIB::ZLIB)
# Programs linking the library see the same JUCE configuration and headers, as with orvex_core.
target_include_directories(orvex_dsp INTERFACE $<TARGET_PROPERTY:orvex_dsp,INCLUDE_DIRECTORIES>)
target_compile_definitions(orvex_dsp INTERFACE $<TARGET_PROPERTY:orvex_dsp,COMPILE_DEFINITIONS>)
target_include_directories(orvex_dsp SYSTEM INTERFACE ${ORVEX_JUCE_MODULES_DIRS})

if(NOT ORVEX_TESTS)
  orvex_apply_warnings()
  return()
endif()

# Whether a test source reaches, through its includes (followed into the project's headers),
# something the DSP library does not have: a project header outside dsp/, tests/ and the list
# above (the processor, the editor, the app, the tools, the displays), or a JUCE module outside
# the list above (the GUI, plug-in hosting, audio devices). Sets `out` to the first such include.
function(orvex_reach_beyond_dsp test out)
  set(queue ${test})
  set(seen)
  set(${out} "" PARENT_SCOPE)
  while(queue)
    list(POP_FRONT queue file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${file})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "<(juce_[a-z_]+)/")
        if(NOT CMAKE_MATCH_1 IN_LIST ORVEX_DSP_JUCE_MODULES)
          set(${out} "<${CMAKE_MATCH_1}/...>" PARENT_SCOPE)
          return()
        endif()
      elseif(line MATCHES "\"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        get_filename_component(here ${file} DIRECTORY)
        if(header MATCHES "^dsp/" AND EXISTS ${PROJECT_SOURCE_DIR}/${header})
          list(APPEND queue ${PROJECT_SOURCE_DIR}/${header})
        elseif(EXISTS ${PROJECT_SOURCE_DIR}/tests/${header})
          list(APPEND queue ${PROJECT_SOURCE_DIR}/tests/${header})
        elseif(EXISTS ${here}/${header})
          list(APPEND queue ${here}/${header})
        elseif(header IN_LIST ORVEX_DSP_OTHER_HEADERS)
          list(APPEND queue ${PROJECT_SOURCE_DIR}/${header})
        else()
          set(${out} "\"${header}\"" PARENT_SCOPE)
          return()
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE ORVEX_DSP_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/dsp/*_test.cpp)
set(ORVEX_DSP_TESTS_LEFT_OUT)
foreach(test IN LISTS ORVEX_DSP_TESTS)
  orvex_reach_beyond_dsp(${test} beyond)
  if(beyond)
    list(REMOVE_ITEM ORVEX_DSP_TESTS ${test})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${test})
    list(APPEND ORVEX_DSP_TESTS_LEFT_OUT "${name} (includes ${beyond})")
  endif()
endforeach()

# ./orvex test names what is left out.
set(filter)
list(JOIN ORVEX_DSP_TESTS_LEFT_OUT "\n" left_out)
file(WRITE ${PROJECT_BINARY_DIR}/dsp-tests-left-out.txt "${left_out}")

# Unit, accuracy and concurrency tests in one program, with the same main and allocation counter
# as the main build's tests.
add_executable(orvex_dsp_tests ${ORVEX_DSP_TESTS}
  ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
target_link_libraries(orvex_dsp_tests PRIVATE orvex_dsp GTest::gtest)
target_include_directories(orvex_dsp_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# A test that runs long (the kernels' error bounds, the accuracy table) takes a sparser sample of
# its arguments, or a shorter signal, where it runs under an emulator.
if(CMAKE_CROSSCOMPILING)
  set(ORVEX_UNDER_EMULATION 1)
else()
  set(ORVEX_UNDER_EMULATION 0)
endif()
target_compile_definitions(orvex_dsp_tests PRIVATE ORVEX_TESTS_DIR="${PROJECT_SOURCE_DIR}/tests"
  ORVEX_UNDER_EMULATION=${ORVEX_UNDER_EMULATION})
# Under an emulator a test takes about ten times as long as on the machine itself.
gtest_discover_tests(orvex_dsp_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
  PROPERTIES FAIL_REGULAR_EXPRESSION "JUCE Assertion failure" TIMEOUT 600 LABELS dsp)
# A test whose includes change is judged again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVEX_DSP_TESTS})

orvex_apply_warnings()
