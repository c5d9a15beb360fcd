# Runs at install time for one installed program (TAVRINE_PROGRAM): owner root, group
# TAVRINE_CLOCK_GROUP, mode 0750, then the capabilities TAVRINE_CLOCK_CAPABILITIES. In that
# order: a change of owner clears a file's capabilities. Declines when not run by root (without
# suggesting the right for a user's own copy), and, saying what to do instead, for a staged
# install (DESTDIR: the package does it), for the service's group tavrine, when the group is
# missing or setcap is not there; the program then stays without the right.
set(_file "$ENV{DESTDIR}${TAVRINE_PROGRAM}")
set(_group "${TAVRINE_CLOCK_GROUP}")
set(_how "chown root:${_group} ${TAVRINE_PROGRAM} && chmod 0750 ${TAVRINE_PROGRAM} && setcap ${TAVRINE_CLOCK_CAPABILITIES} ${TAVRINE_PROGRAM}")

execute_process(COMMAND id -u OUTPUT_VARIABLE _uid OUTPUT_STRIP_TRAILING_WHITESPACE)
# A user's own install (~/.local, say) lies in folders that user owns: a copy there with the right
# could be replaced by anything of theirs, so no way to the right is suggested for it.
if(NOT _uid STREQUAL "0" AND "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Installed without the right to set the clock: ${_file} (a user's own copy never holds it; the service tavrined sets the clock)")
  return()
endif()
if(_group STREQUAL "")
  message(STATUS "Without the right to set the clock (the service tavrined sets it; -DTAVRINE_CLOCK_GROUP=GROUP gives the right to the members of GROUP): ${_file}")
  return()
endif()
# The service's clients may only ask it for a run; the right to set any time is another group's.
if(_group STREQUAL "tavrine")
  message(WARNING "Group 'tavrine' is the service's: its members may ask tavrined for a run, and with this "
                  "they could set any time, so ${_file} was installed without the right to set the clock. "
                  "Give the right to a group of its own (-DTAVRINE_CLOCK_GROUP=tavrine-clock).")
  return()
endif()
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Staged in DESTDIR without the right to set the clock: ${_file}; on the target, as root: ${_how}")
  return()
endif()
execute_process(COMMAND getent group "${_group}" RESULT_VARIABLE _missing OUTPUT_QUIET ERROR_QUIET)
if(_missing)
  message(WARNING "Group '${_group}' does not exist, so ${_file} was installed without the right to set the clock. "
                  "Create it (groupadd --system ${_group}), add the users who may set the clock (usermod -aG ${_group} USER) "
                  "and install again, or choose another group with -DTAVRINE_CLOCK_GROUP=GROUP.")
  return()
endif()
find_program(_setcap setcap PATHS /usr/sbin /sbin NO_CACHE)
if(NOT _setcap)
  message(WARNING "setcap is missing (Debian: apt-get install libcap2-bin), so ${_file} was installed without the right to set the clock")
  return()
endif()
foreach(_step IN ITEMS "chown;root:${_group}" "chmod;0750" "${_setcap};${TAVRINE_CLOCK_CAPABILITIES}")
  execute_process(COMMAND ${_step} "${_file}" RESULT_VARIABLE _failed ERROR_VARIABLE _error)
  if(_failed)
    message(FATAL_ERROR "Giving ${_file} the right to set the clock failed at '${_step}': ${_error}")
  endif()
endforeach()
message(STATUS "Given the right to set the clock, for the members of '${_group}' only: ${_file} (root:${_group}, 0750, ${TAVRINE_CLOCK_CAPABILITIES})")
