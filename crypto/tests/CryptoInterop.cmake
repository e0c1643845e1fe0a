# Encrypted entries checked against Debian's 7z, zip and unzip. Host steps make
# archives before the Wine tests read them, and check the archives the Wine
# tests write.
set(CRYPTO_INTEROP_DIR ${CMAKE_BINARY_DIR}/crypto-interop)

add_test(NAME crypto_interop_make_archives
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-interop-archives.sh ${CRYPTO_INTEROP_DIR})
set_tests_properties(crypto_interop_make_archives PROPERTIES
    LABELS crypto FIXTURES_SETUP crypto_interop_archives)

add_test(NAME crypto_interop_check_written
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/check-written-archives.sh ${CRYPTO_INTEROP_DIR})
set_tests_properties(crypto_interop_check_written PROPERTIES
    LABELS crypto FIXTURES_REQUIRED "crypto_interop_archives;crypto_interop_written")

# The GoogleTest cases are only known when ctest runs discovery, so their
# fixture properties are set by a script ctest includes after the discovered
# lists (<target>_TESTS) exist.
set(crypto_interop_properties ${CMAKE_CURRENT_BINARY_DIR}/crypto_interop_properties.cmake)
file(WRITE ${crypto_interop_properties} [=[
foreach(list IN ITEMS crypto_WinZipAesTests_TESTS crypto_ZipCryptoTests_TESTS)
    foreach(test IN LISTS ${list})
        if(test MATCHES "Interop\\.")
            set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED crypto_interop_archives)
        endif()
        if(test MATCHES "Interop\\.Writes")
            set_tests_properties(${test} PROPERTIES FIXTURES_SETUP crypto_interop_written)
        endif()
    endforeach()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${crypto_interop_properties})
