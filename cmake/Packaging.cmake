# The Debian package, made by CMake's own packager from the install rules:
#   cpack -G DEB            (in the build tree, after the build)
# gives tavrine_<version>_<arch>.deb with the programs, the icons, the menu entry, the service's
# unit, user and folders, and the README, installed under /usr. Its library dependencies are read
# from the programs themselves (dpkg-shlibdeps); what they load or run at run time is named by hand.
include(GNUInstallDirs)

set(_doc ${CMAKE_INSTALL_DATADIR}/doc/tavrine)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${_doc})
# The documents and screenshots the README leads to, where its relative links find them; the
# manual pages' sources too, which it links (the pages themselves are installed as pages).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${_doc}/docs
        PATTERN CMakeLists.txt EXCLUDE PATTERN "*.sh" EXCLUDE)
# A native package's changelog, compressed as Debian has it (-n: the same archive each build).
set(_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${_changelog}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(tavrine-changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} DESTINATION ${_doc})
# Examples for the administrator, never active by themselves: the service's settings and the udev
# rule that gives it the receiver's port.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/tavrine.ini.example
              ${PROJECT_SOURCE_DIR}/packaging/linux/60-tavrine-receiver.rules
        DESTINATION ${_doc})
# The service's user and group, and the settings folder; systemd reads these under any prefix.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/sysusers.d/tavrine.conf DESTINATION lib/sysusers.d)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tmpfiles.d/tavrine.conf DESTINATION lib/tmpfiles.d)
# The service's unit, with the install's own paths.
install(CODE "
  set(TAVRINE_UNIT_SOURCES \"${PROJECT_SOURCE_DIR}/packaging/systemd\")
  set(TAVRINE_SBINDIR \"${CMAKE_INSTALL_SBINDIR}\")
  set(TAVRINE_DOCDIR \"${_doc}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallSystemdUnits.cmake)

set(CPACK_PACKAGE_NAME tavrine)
set(CPACK_PACKAGE_VERSION 0.02a)
set(CPACK_PACKAGE_VENDOR "Tavrine developers")
set(CPACK_PACKAGE_CONTACT "Tavrine developers <tavrine@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "adjusts a PC clock using JJY")
set(CPACK_PACKAGE_DESCRIPTION
    "Copies the time of a JJY radio-clock receiver on a serial port to the PC clock:
a small window program that lives in the notification area and sets the clock
every N minutes, the command tavrine-sync for servers and cron, and the system
service tavrined, which holds the receiver's port and the right to set the
clock for every user of the machine.")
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
# Loaded or run at run time, so no library dependency shows them: the display's platform plugin,
# and kill for the service's reload.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, procps")
# xdg-open for "View LOG"; a Japanese font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-ipafont-gothic | fonts-noto-cjk")
# setcap, for a one-person desktop that gives the programs the right themselves; chrony, for the
# service's feed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libcap2-bin, chrony")
# The service's user, group and folders made, and systemd told, at install; nothing enabled.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/tavrine")

include(CPack)
