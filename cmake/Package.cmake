# The Debian package (`./orvex package`): CPack's DEB generator over the default install
# (plug-ins, programs, documentation) under /usr, binaries stripped, dependencies worked out
# from the binaries by dpkg-shlibdeps.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_CONTACT "Kestrune <plugins@kestrune.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVEX_MAKER_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the JACK library itself when the application offers JACK, so no binary names it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo tape-delay effect: VST3 and LV2 plug-ins and an application")
# CPack puts the summary in front of this and marks the empty line as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvex delays its input on a simulated loop of tape 2.3 seconds long: the delay
time sets the tape's speed, so changing it glides the pitch of what is already
on the tape. Every repeat passes through a low-pass filter, a tanh saturation
and a high-pass filter before it is recorded again; the delay can play
reversed, and a chorus or a vibrato can colour the echoes.

This package holds the VST3 and LV2 plug-ins, the standalone application
(orvex, for JACK or ALSA) with its menu entry, and orvex-render, which prints
Orvex onto an audio file.")

include(CPack)
