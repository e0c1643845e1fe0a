# Encrypted entries written by Debian's 7z and zip, read by the decryptor tests.
set(kestrix_crypto_fixture ${CMAKE_BINARY_DIR}/test-data/kestrix-crypto)

add_test(NAME kestrix_engine_MakeCryptoFixtures
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/make-crypto-fixtures.sh ${kestrix_crypto_fixture})
set_tests_properties(kestrix_engine_MakeCryptoFixtures PROPERTIES
    LABELS kestrix FIXTURES_SETUP kestrix_crypto_fixtures)

set(kestrix_crypto_properties ${CMAKE_CURRENT_BINARY_DIR}/kestrix_crypto_properties.cmake)
file(WRITE ${kestrix_crypto_properties} [=[
foreach(test IN LISTS kestrix_engine_DecryptorTests_TESTS)
    if(test MATCHES "^DecryptorInterop\\.")
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED kestrix_crypto_fixtures)
    endif()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${kestrix_crypto_properties})
