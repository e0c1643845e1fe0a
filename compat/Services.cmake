# Stand-ins for the maker's service libraries, built into the program folder.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/services ${CMAKE_CURRENT_BINARY_DIR}/services)
