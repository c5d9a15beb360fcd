# Runs at install time: the service's unit of packaging/systemd (TAVRINE_UNIT_SOURCES) into
# <prefix>/lib/systemd/system, not enabled. The unit names the programs and the README under /usr;
# an install elsewhere (/usr/local) gets its own paths (TAVRINE_SBINDIR, TAVRINE_DOCDIR).
set(_units "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
file(MAKE_DIRECTORY "${_units}")

file(READ "${TAVRINE_UNIT_SOURCES}/tavrined.service" _unit)
string(REPLACE "/usr/sbin/tavrined" "${CMAKE_INSTALL_PREFIX}/${TAVRINE_SBINDIR}/tavrined"
       _unit "${_unit}")
string(REPLACE "/usr/share/doc/tavrine/" "${CMAKE_INSTALL_PREFIX}/${TAVRINE_DOCDIR}/"
       _unit "${_unit}")
file(WRITE "${_units}/tavrined.service" "${_unit}")
message(STATUS "Installing: ${_units}/tavrined.service")
