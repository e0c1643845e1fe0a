# The reading jobs against real archives: ZIP archives and the trees Debian's
# unzip extracts from them are made on the host first, then the Wine program
# opens, tests and extracts them through the work space with the program's
# Zip plug-in and coders.
set(readjobs_fixtures ${CMAKE_BINARY_DIR}/readjobs-fixtures)

add_test(NAME engine_readjobs_make_archives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/make_archives.py ${readjobs_fixtures})
set_tests_properties(engine_readjobs_make_archives PROPERTIES LABELS engine FIXTURES_SETUP readjobs_fixtures)

# The read-job helpers serve other areas' tests too: compiled once for all.
mekto_add_test_support(engine ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/ReadJobsSupport.cpp)

mekto_add_test(engine_ReadJobsZip LABEL engine
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/ReadJobsZip.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/ReadJobsSupport.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/EngineTestSupport.cpp
    LIBRARIES engine
    PROPERTIES FIXTURES_REQUIRED readjobs_fixtures RESOURCE_LOCK readjobs_output)
target_include_directories(engine_ReadJobsZip PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(engine_ReadJobsZip plugin_formats_Zip
    plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA)

# Two small format plug-ins for the solid and the external roads. They go into
# testplugins/readjobs/ of the build, never into the program's Formats folder.
set(readjobs_plugin_dir ${CMAKE_BINARY_DIR}/testplugins/readjobs)
foreach(format IN ITEMS SolidTest ExternalTest)
    add_library(engine_${format}Format SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/${format}Format.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/TestFormatPlugin.cpp)
    target_link_libraries(engine_${format}Format PRIVATE common)
    target_include_directories(engine_${format}Format PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_options(engine_${format}Format PRIVATE ${MEKTO_WARNINGS})
    set_target_properties(engine_${format}Format PROPERTIES
        PREFIX "" OUTPUT_NAME ${format} SUFFIX .dll
        RUNTIME_OUTPUT_DIRECTORY ${readjobs_plugin_dir}
        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/readjobs-import)
endforeach()
target_sources(engine_SolidTestFormat PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/TestFormatNative.cpp)

mekto_add_test(engine_ReadJobsFormats LABEL engine
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/ReadJobsFormats.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/readjobs/ReadJobsSupport.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/EngineTestSupport.cpp
    LIBRARIES engine
    PROPERTIES RESOURCE_LOCK readjobs_output)
target_include_directories(engine_ReadJobsFormats PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(engine_ReadJobsFormats engine_SolidTestFormat engine_ExternalTestFormat)
