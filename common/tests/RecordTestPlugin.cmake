# A plug-in-like DLL in the program folder for the cross-module record tests: it
# links its own copy of the record code, so its objects carry its own tables.
add_library(common_RecordTestPlugin SHARED
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin/RecordTestPlugin.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/CountingAllocator.cpp)
target_link_libraries(common_RecordTestPlugin PRIVATE common)
target_include_directories(common_RecordTestPlugin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_compile_options(common_RecordTestPlugin PRIVATE ${MEKTO_WARNINGS})
set_target_properties(common_RecordTestPlugin PROPERTIES PREFIX "" OUTPUT_NAME RecordTestPlugin)
add_dependencies(common_CrossModuleTests common_RecordTestPlugin)
