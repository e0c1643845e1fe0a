# The 144 dpi test sets the prefix's desktop dpi while its second process
# starts: nothing else may start meanwhile, and no other test may change the
# prefix's values at the same time.
set(mekto_view_properties ${CMAKE_CURRENT_BINARY_DIR}/mekto_view_properties.cmake)
file(WRITE ${mekto_view_properties} "
foreach(test IN LISTS kestrix_frontend_MektoViewTests_TESTS)
    if(test MATCHES \"^MektoViewDpi\\\\.\")
        set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK wine_prefix_registry)
    endif()
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${mekto_view_properties})

# The view's usage events and banner area are checked against the recording
# service libraries.
add_dependencies(kestrix_frontend_MektoViewTests recording_VyAd recording_VySTS)
