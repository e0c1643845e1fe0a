# Libraries the start-up tests load: recording stand-ins of the system's
# mapi32.dll (with the wide export and with the narrow one alone) and a
# language library of string tables whose entry point would leave a marker.
set(app_test_libraries_dir ${CMAKE_BINARY_DIR}/test-data/app-libraries)
foreach(variant wide narrow)
    add_library(app_recording_mapi_${variant} SHARED ${CMAKE_CURRENT_LIST_DIR}/RecordingMapi.cpp)
    target_include_directories(app_recording_mapi_${variant} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(app_recording_mapi_${variant} PRIVATE ${MEKTO_WARNINGS})
    # The system's library exports its functions by their plain names.
    target_link_options(app_recording_mapi_${variant} PRIVATE -Wl,--kill-at)
    set_target_properties(app_recording_mapi_${variant} PROPERTIES PREFIX "" OUTPUT_NAME RecordingMapi
        RUNTIME_OUTPUT_DIRECTORY ${app_test_libraries_dir}/mapi-${variant}
        ARCHIVE_OUTPUT_DIRECTORY ${app_test_libraries_dir}/mapi-${variant}/lib)
endforeach()
target_compile_definitions(app_recording_mapi_narrow PRIVATE MEKTO_MAPI_NARROW_ONLY)

add_library(app_test_language SHARED ${CMAKE_CURRENT_LIST_DIR}/LanguageLibrary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LanguageLibrary.rc)
set_target_properties(app_test_language PROPERTIES PREFIX "" OUTPUT_NAME MektoTestLanguage
    RUNTIME_OUTPUT_DIRECTORY ${app_test_libraries_dir}
    ARCHIVE_OUTPUT_DIRECTORY ${app_test_libraries_dir}/lib)

if(TARGET app_HandOverTests)
    add_dependencies(app_HandOverTests app_recording_mapi_wide app_recording_mapi_narrow app_test_language)
    target_link_libraries(app_HandOverTests PRIVATE resources)
endif()

# The double-click menu once more under a Korean interface language, and its
# picture.
if(TARGET app_HandOverTests)
    mekto_add_korean_cases(app_HandOverTests FILTER DoubleClickMenu.*)
endif()
