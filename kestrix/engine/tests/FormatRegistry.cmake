# The format registry tests load 7za.dll from the program folder.
add_dependencies(kestrix_engine_FormatRegistryTests sevenzip_library)

# A TAR, a ZIP and a 7z archive with encrypted names, made by Debian's tar,
# zip and 7z for the format search, and the TAR with four bytes inserted
# inside its first file's data.
set(kestrix_format_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-formats)
add_test(NAME kestrix_engine_MakeFormatFixtures
    COMMAND sh -c "rm -rf '${kestrix_format_fixture}' && mkdir -p '${kestrix_format_fixture}/src' && cd '${kestrix_format_fixture}/src' && printf 'hello\\n' > a.txt && seq 1 500 > b.txt && tar -cf ../sample.tar a.txt b.txt && zip -q -X ../sample.zip a.txt b.txt && 7z a -bd -mhe=on -psecret ../locked.7z a.txt > /dev/null && printf 'just some text, not an archive\\n' > ../plain.txt && head -c 600 ../sample.tar > ../damaged.tar && printf 'XXXX' >> ../damaged.tar && tail -c +601 ../sample.tar >> ../damaged.tar")
set_tests_properties(kestrix_engine_MakeFormatFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_format_fixtures)

set(kestrix_format_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_format_properties.cmake)
file(WRITE ${kestrix_format_properties} [=[
foreach(test IN LISTS kestrix_engine_FormatRegistryTests_TESTS)
    if(test MATCHES "FormatSearch")
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED kestrix_format_fixtures)
    endif()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_format_properties})
