# The wrapper tests load the recording copies of the service stand-ins
# (platform/CMakeLists.txt) from test-data/recording-services.
foreach(entry IN LISTS MEKTO_SERVICE_SOURCES)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 name)
    add_dependencies(kestrix_frontend_ServiceLibrariesTests recording_${name})
endforeach()
# The crash reporter reports the program's file version.
target_sources(kestrix_frontend_ServiceLibrariesTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/TestVersion.rc)
add_dependencies(kestrix_frontend_ServiceLibrariesTests Trindle banner_picture)

# The banner switch is the prefix's machine-wide ShowBanner value, which the
# window start-up tests set too.
set(service_libraries_properties ${CMAKE_CURRENT_BINARY_DIR}/service_libraries_properties.cmake)
file(WRITE ${service_libraries_properties} "
foreach(test IN LISTS kestrix_frontend_ServiceLibrariesTests_TESTS)
    if(test MATCHES \"^BannerSwitch\\\\.\")
        set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK kestrix_window)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${service_libraries_properties})
