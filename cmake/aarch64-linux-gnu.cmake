# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu); the
# libraries come from Debian's arm64 packages (multiarch) and the tests run under qemu-user.
# Used with -DORVEX_DSP_ONLY=ON: the DSP library and its tests, nothing that needs a display.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries and CMake packages of the target are searched for in /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# CTest (and GoogleTest's discovery of the test cases) runs the arm64 programs through qemu, with
# the C and C++ libraries they were linked against. Their loader, from the cross compiler's
# libraries, would otherwise take the C library of Debian's arm64 packages (installed with the
# arm64 zlib) from its default folders: two builds of glibc in one process, whose first new
# thread loops for ever.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)

# JUCE's CMake package is the build machine's: its modules are sources, compiled here by the
# cross compiler, and its one program (juceaide, for plug-in bundles) is not used by this build.
if(NOT JUCE_DIR)
  execute_process(COMMAND uname -m OUTPUT_VARIABLE orvex_build_machine OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(GLOB orvex_juce_dirs "/usr/lib/${orvex_build_machine}-linux-gnu/cmake/JUCE-*")
  if(orvex_juce_dirs)
    list(GET orvex_juce_dirs 0 orvex_juce_dir)
    set(JUCE_DIR "${orvex_juce_dir}" CACHE PATH "JUCE's CMake package (the build machine's)")
  endif()
endif()
