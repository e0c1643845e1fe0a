# The 7-Zip library reads a ZIP archive through the input stream adapter. The
# archive is made on the host by Debian's zip, and unzip lists its names for
# the test to compare with what the library reports.
set(common_sevenzip_fixture ${CMAKE_BINARY_DIR}/test-data/devices)

add_dependencies(common_SevenZipStreamTests sevenzip_library)

add_test(NAME common_SevenZipStreams.MakeArchive
    COMMAND sh -c "rm -rf '${common_sevenzip_fixture}' && mkdir -p '${common_sevenzip_fixture}/src/docs' && cd '${common_sevenzip_fixture}/src' && printf 'hello from the host\\n' > hello.txt && printf 'read me\\n' > docs/readme.txt && seq 1 2000 > docs/numbers.txt && zip -q -r -X ../sample.zip hello.txt docs && unzip -Z1 ../sample.zip > ../sample-names.txt")
set_tests_properties(common_SevenZipStreams.MakeArchive PROPERTIES
    LABELS common FIXTURES_SETUP common_sevenzip_archive)

# The GoogleTest cases are known only after ctest's discovery; a script that
# ctest includes after the discovered lists exist makes them wait for the archive.
set(common_sevenzip_properties ${CMAKE_CURRENT_BINARY_DIR}/common_sevenzip_properties.cmake)
file(WRITE ${common_sevenzip_properties} [=[
foreach(test IN LISTS common_SevenZipStreamTests_TESTS)
    if(test MATCHES "^SevenZipLibrary\\.")
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED common_sevenzip_archive)
    endif()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${common_sevenzip_properties})
