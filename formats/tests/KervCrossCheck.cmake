# The independent reference decoder (Python, on the host) reads a stream that
# the Kerv encoder wrote under Wine.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
    add_test(NAME formats_kerv_write_sample
        COMMAND formats_KervRoundTripTests --gtest_filter=KervCrossCheck.WritesSampleForReferenceDecoder)
    set_tests_properties(formats_kerv_write_sample PROPERTIES
        LABELS formats FIXTURES_SETUP kerv_sample TIMEOUT 300)
    add_test(NAME formats_kerv_reference_decoder
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/KervReference.py
                ${CMAKE_BINARY_DIR}/kerv-sample)
    set_tests_properties(formats_kerv_reference_decoder PROPERTIES
        LABELS formats FIXTURES_REQUIRED kerv_sample TIMEOUT 300)
endif()
