# Runs at install time: the example units of packaging/systemd (TAVRINE_UNIT_SOURCES), made to
# run the installed command as a system service: settings in /etc/tavrine/tavrine.ini, logs in
# /var/log/tavrine (the command's user folders, pointed there), into <prefix>/lib/systemd/system.
set(_units "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
file(MAKE_DIRECTORY "${_units}")

file(READ "${TAVRINE_UNIT_SOURCES}/tavrine-sync.service" _service)
set(_header "# Sets the clock once from the JJY radio-clock receiver; started by tavrine-sync.timer.
# Settings: /etc/tavrine/tavrine.ini ([Tavrine] COM, [Ports], [Receiver] TimeZone; see
# ${CMAKE_INSTALL_PREFIX}/share/doc/tavrine/README.md). Logs: /var/log/tavrine.
# Start: systemctl enable --now tavrine-sync.timer. Results: journalctl -u tavrine-sync.
")
string(REGEX REPLACE "^(#[^\n]*\n)+" "${_header}" _service "${_service}")
string(REGEX REPLACE "\nExecStart=[^\n]*" "\nExecStart=${CMAKE_INSTALL_PREFIX}/bin/tavrine-sync"
       _service "${_service}")
string(REGEX REPLACE "\nReadWritePaths=[^\n]*"
       "\nEnvironment=XDG_CONFIG_HOME=/etc XDG_STATE_HOME=/var/log\nLogsDirectory=tavrine"
       _service "${_service}")
file(WRITE "${_units}/tavrine-sync.service" "${_service}")
file(COPY "${TAVRINE_UNIT_SOURCES}/tavrine-sync.timer" DESTINATION "${_units}")
message(STATUS "Installing: ${_units}/tavrine-sync.service, tavrine-sync.timer")
