# On request only (TAVRINE_CLOCK_GROUP), the programs that set the clock get the right to do so at
# install time, for the members of one group: the capability lets whoever runs the program set
# this machine's clock, so the program is root's, of that group, mode 0750. By default they get no
# right: on Linux the service tavrined sets the clock, and the programs ask it. A copy with the
# right cannot be made safe against its own user, so it suits a one-person desktop only. See the
# README ("Giving the program the right to set the clock").
include_guard(GLOBAL)
include(GNUInstallDirs)

set(_tavrine_clock_group_help
    "Group whose members may run the programs that set the clock, for a one-person desktop (tavrine-clock, say; never tavrine, the service's clients); empty (the default): install them without that right")
# A build tree configured when the right was given by default holds that default, "tavrine" under
# the old help text: it goes back to no right, once, saying how to keep the right.
get_property(_tavrine_old_help CACHE TAVRINE_CLOCK_GROUP PROPERTY HELPSTRING)
if(_tavrine_old_help MATCHES "^Group whose members may run the programs that set the clock; empty:"
   AND TAVRINE_CLOCK_GROUP STREQUAL "tavrine")
  set_property(CACHE TAVRINE_CLOCK_GROUP PROPERTY VALUE "")
  message(STATUS "TAVRINE_CLOCK_GROUP: the programs are now installed without the right to set the "
                 "clock (the service tavrined sets it); -DTAVRINE_CLOCK_GROUP=tavrine-clock gives it "
                 "to a group of its own")
endif()
set(TAVRINE_CLOCK_GROUP "" CACHE STRING "${_tavrine_clock_group_help}")
set_property(CACHE TAVRINE_CLOCK_GROUP PROPERTY HELPSTRING "${_tavrine_clock_group_help}")
set(TAVRINE_CLOCK_CAPABILITIES "cap_sys_time+ep" CACHE STRING
    "File capabilities given to the programs that set the clock (setcap's form)")

# After `target` has been installed into the bin folder, gives it the right (see
# GiveClockRight.cmake for what runs then, and when it declines).
function(tavrine_install_clock_right target)
  install(CODE "
    set(TAVRINE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\")
    set(TAVRINE_CLOCK_GROUP \"${TAVRINE_CLOCK_GROUP}\")
    set(TAVRINE_CLOCK_CAPABILITIES \"${TAVRINE_CLOCK_CAPABILITIES}\")
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GiveClockRight.cmake\")
  ")
endfunction()
