# On request only (TAVRINE_CLOCK_GROUP), the programs that set the clock get the right to do so at
# install time, for the members of one group: the capability lets whoever runs the program set
# this machine's clock, so the program is root's, of that group, mode 0750. By default they get no
# right: on Linux the service tavrined sets the clock, and the programs ask it. A copy with the
# right cannot be made safe against its own user, so it suits a one-person desktop only. See the
# README ("Giving the program the right to set the clock").
include_guard(GLOBAL)
include(GNUInstallDirs)

set(TAVRINE_CLOCK_GROUP "" CACHE STRING
    "Group whose members may run the programs that set the clock, for a one-person desktop; empty (the default): install them without that right")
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
