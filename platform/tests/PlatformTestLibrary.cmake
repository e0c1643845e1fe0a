# PlatformTestLibrary.dll, written into the program folder beside the tests
# that load it.
add_library(platform_test_library SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/library/PlatformTestLibrary.cpp)
set_target_properties(platform_test_library PROPERTIES OUTPUT_NAME PlatformTestLibrary PREFIX "")
if(TARGET platform_DynamicLibraryTests)
    add_dependencies(platform_DynamicLibraryTests platform_test_library)
endif()
