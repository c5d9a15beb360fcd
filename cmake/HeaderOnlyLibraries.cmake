# CLI11 and nlohmann-json: header-only, from Debian's libcli11-dev and nlohmann-json3-dev, for
# the native and the Windows cross build alike. A cross build must not see /usr/include as a
# whole (the host's C library would shadow mingw's), so both builds reach the two libraries
# through a folder of this build that links to just their header folders.
if(NOT TARGET tavrine_header_only_libraries)
  foreach(header CLI/CLI.hpp nlohmann/json.hpp)
    string(MAKE_C_IDENTIFIER "TAVRINE_INCLUDE_${header}" variable)
    find_path(${variable} ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
    if(NOT ${variable})
      message(FATAL_ERROR "${header} not found: run scripts/setup.sh")
    endif()
    get_filename_component(folder ${header} DIRECTORY)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/header-only)
    file(CREATE_LINK ${${variable}}/${folder} ${CMAKE_BINARY_DIR}/header-only/${folder} SYMBOLIC)
  endforeach()
  add_library(tavrine_header_only_libraries INTERFACE)
  target_include_directories(tavrine_header_only_libraries SYSTEM
                             INTERFACE ${CMAKE_BINARY_DIR}/header-only)
endif()
