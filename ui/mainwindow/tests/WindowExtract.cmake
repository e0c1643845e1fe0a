# The extraction tests' program: the archives are made by the host with
# Debian's zip, 7z and tar and Python's zipfile; every tree it writes is
# compared with what unzip, 7z x and tar write on the host.
set(ui_extract_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-extract)
add_test(NAME ui_mainwindow_Extract.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_extract_archives.py ${ui_extract_archive_dir}
        ${CMAKE_BINARY_DIR}/test-programs/StubEditor.exe)
set_tests_properties(ui_mainwindow_Extract.HostMakesArchives PROPERTIES LABELS ui FIXTURES_SETUP ui_extract_archives)
if(TARGET ui_mainwindow_ExtractTests)
    target_sources(ui_mainwindow_ExtractTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_ExtractTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    add_dependencies(ui_mainwindow_ExtractTests ui_mainwindow_stub_editor plugin_formats_Zip plugin_formats_Tar plugin_formats_7z
        plugin_formats_GZip plugin_coders_Deflate plugin_coders_LZMA plugin_coders_Coder7z plugin_coders_ZipMethods
        recording_VySTS commands_ConfigurableFormat)
endif()
# The stub also plays an archive's installer: a window program, as installers
# are, so that no console host started for it holds the folder it ran in.
if(TARGET ui_mainwindow_stub_editor)
    set_property(TARGET ui_mainwindow_stub_editor PROPERTY WIN32_EXECUTABLE TRUE)
endif()
# The image viewer's stand-ins: the stub program as "VySee.exe" with product
# version 9.13 (new enough to take an entry straight from the archive) and 9.12.
foreach(minor 12 13)
    add_executable(ui_mainwindow_stub_viewer_${minor} ${CMAKE_CURRENT_SOURCE_DIR}/tests/StubEditor.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/StubViewer.rc)
    target_compile_definitions(ui_mainwindow_stub_viewer_${minor} PRIVATE MEKTO_VIEWER_MINOR=${minor})
    target_link_options(ui_mainwindow_stub_viewer_${minor} PRIVATE -municode)
    set_target_properties(ui_mainwindow_stub_viewer_${minor} PROPERTIES OUTPUT_NAME VySee WIN32_EXECUTABLE TRUE
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-programs/vysee-9.${minor})
    if(TARGET ui_mainwindow_ExtractTests)
        add_dependencies(ui_mainwindow_ExtractTests ui_mainwindow_stub_viewer_${minor})
    endif()
endforeach()
