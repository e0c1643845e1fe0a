# The program an elevated hand-over starts in the tests: it reads its request
# as Kestrix does and writes what it found to a file.
add_executable(kestrix_request_probe ${CMAKE_CURRENT_SOURCE_DIR}/tests/probe/RequestProbe.cpp)
target_link_libraries(kestrix_request_probe PRIVATE kestrix_frontend)
target_compile_options(kestrix_request_probe PRIVATE ${MEKTO_WARNINGS} -municode)
target_link_options(kestrix_request_probe PRIVATE -municode)
add_dependencies(kestrix_frontend_CommandLineOptionsTests kestrix_request_probe)
