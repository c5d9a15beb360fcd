# The Debian package, made by CMake's own packager from the install rules:
#   cpack -G DEB            (in the build tree, after the build)
# gives tavrine_<version>_<arch>.deb with the programs, the icons, the menu entry, the systemd
# units and the README, installed under /usr. Its library dependencies are read from the
# programs themselves (dpkg-shlibdeps); what they load at run time is named by hand.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrine)
# The units, with the installed command's path and folders of a system service.
install(CODE "set(TAVRINE_UNIT_SOURCES \"${PROJECT_SOURCE_DIR}/packaging/systemd\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallSystemdUnits.cmake)

set(CPACK_PACKAGE_NAME tavrine)
set(CPACK_PACKAGE_VERSION 0.02a)
set(CPACK_PACKAGE_VENDOR "Tavrine developers")
set(CPACK_PACKAGE_CONTACT "Tavrine developers <tavrine@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "adjusts a PC clock using JJY")
set(CPACK_PACKAGE_DESCRIPTION
    "Copies the time of a JJY radio-clock receiver on a serial port to the PC clock: a small
window program that lives in the notification area and sets the clock every N minutes, and
the command tavrine-sync for servers, cron and systemd timers.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tavrine)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install scripts see the real prefix and stage through DESTDIR (the clock right is given on
# the target, never to the staged copy).
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library dependency shows them: the display's platform plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# setcap to give the right to set the clock; xdg-open for "View LOG"; a Japanese font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin, xdg-utils, fonts-ipafont-gothic | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/tavrine")

include(CPack)
