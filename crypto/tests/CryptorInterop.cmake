# The cryptors against Debian's 7z, zip and unzip: a host step makes archives
# before the Wine tests open them, another checks the archives they write.
set(CRYPTOR_INTEROP_DIR ${CMAKE_BINARY_DIR}/cryptor-interop)

add_test(NAME cryptor_interop_make
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/cryptor-interop.sh make ${CRYPTOR_INTEROP_DIR})
set_tests_properties(cryptor_interop_make PROPERTIES
    LABELS crypto FIXTURES_SETUP cryptor_interop_made)

add_test(NAME cryptor_interop_check
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/cryptor-interop.sh check ${CRYPTOR_INTEROP_DIR})
set_tests_properties(cryptor_interop_check PROPERTIES
    LABELS crypto FIXTURES_REQUIRED "cryptor_interop_made;cryptor_interop_written")

# The GoogleTest cases are known only after discovery, so their fixture
# properties are set by a script that ctest includes once the lists exist.
set(cryptor_interop_properties ${CMAKE_CURRENT_BINARY_DIR}/cryptor_interop_properties.cmake)
file(WRITE ${cryptor_interop_properties} [=[
foreach(test IN LISTS crypto_CryptorInteropTests_TESTS)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED cryptor_interop_made)
    if(test MATCHES "\\.Writes")
        set_tests_properties(${test} PROPERTIES FIXTURES_SETUP cryptor_interop_written)
    endif()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${cryptor_interop_properties})
