# Installs the program for a Linux desktop: the executable, its icon theme entries and its
# menu entry. `cmake --install <build> --prefix ~/.local` installs it for one user.
include(GNUInstallDirs)

install(TARGETS tavrine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
include(${PROJECT_SOURCE_DIR}/packaging/linux/ClockRight.cmake)
tavrine_install_clock_right(tavrine)

set(TAVRINE_ICON_DIR ${CMAKE_CURRENT_LIST_DIR}/resources)
foreach(size 16 32 48 64 128 256)
  install(FILES ${TAVRINE_ICON_DIR}/tavrine-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tavrine.png)
endforeach()
install(FILES ${TAVRINE_ICON_DIR}/tavrine.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/tavrine.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
