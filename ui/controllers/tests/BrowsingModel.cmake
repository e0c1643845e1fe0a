# The browsing model's test programs read the program's strings.
foreach(program BaseNameSpaceTests DiskFolderTests ArchiveFolderTests)
    if(TARGET ui_controllers_${program})
        target_link_libraries(ui_controllers_${program} PRIVATE resources)
    endif()
endforeach()

# Links that lead back into a tree: made on the host, where os.symlink makes
# real Unix links; Wine shows them as folders with the reparse-point
# attribute, and a load must not walk them a second time.
set(ui_link_fixture ${CMAKE_BINARY_DIR}/test-data/ui-disk-links)
mekto_windows_path(ui_link_fixture_w ${ui_link_fixture})
add_test(NAME ui_controllers_DiskFolderLinks.HostMakesLinks
    COMMAND python3 -c "import os, shutil, sys; root = sys.argv[1]; shutil.rmtree(root, ignore_errors=True); os.makedirs(os.path.join(root, 'top', 'sub')); open(os.path.join(root, 'top', 'sub', 'file.txt'), 'w').write('x'); os.symlink('..', os.path.join(root, 'top', 'sub', 'back')); os.symlink('.', os.path.join(root, 'top', 'sub', 'loop'))" ${ui_link_fixture})
set_tests_properties(ui_controllers_DiskFolderLinks.HostMakesLinks PROPERTIES
    LABELS ui FIXTURES_SETUP ui_disk_links)
add_test(NAME ui_controllers_DiskFolderLinks.LinksBackAreNotWalked
    COMMAND ui_controllers_DiskFolderTests "--gtest_filter=DiskFolderLinks.*")
set_tests_properties(ui_controllers_DiskFolderLinks.LinksBackAreNotWalked PROPERTIES
    LABELS ui
    ENVIRONMENT "MEKTO_LINK_FIXTURE=${ui_link_fixture_w}"
    FIXTURES_REQUIRED ui_disk_links)

# Local calendar dates once more in a zone west of Greenwich, where the late
# evening of a month's last day is already the next month in UTC. Wine takes
# its zone from TZ.
add_test(NAME ui_controllers_EntryFilters.ZoneWestOfGreenwich
    COMMAND ui_controllers_EntryFilterTests "--gtest_filter=EntryFilters.ModifiedDate*")
set_tests_properties(ui_controllers_EntryFilters.ZoneWestOfGreenwich PROPERTIES
    LABELS ui ENVIRONMENT "TZ=America/New_York")

# Archive folders over entry lists the engine reads from archives the host
# makes with zip, Python's zipfile, tar and 7z.
set(ui_archive_trees ${CMAKE_BINARY_DIR}/test-data/ui-archive-trees)
mekto_windows_path(ui_archive_trees_w ${ui_archive_trees})
add_test(NAME ui_controllers_ArchiveFolders.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_archive_trees.py ${ui_archive_trees})
set_tests_properties(ui_controllers_ArchiveFolders.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_archive_trees)
if(TARGET ui_controllers_ArchiveFolderTests)
    target_sources(ui_controllers_ArchiveFolderTests PRIVATE
        ${CMAKE_SOURCE_DIR}/engine/tests/support/EngineTestSupport.cpp)
    target_include_directories(ui_controllers_ArchiveFolderTests PRIVATE ${CMAKE_SOURCE_DIR}/engine/tests)
    target_compile_definitions(ui_controllers_ArchiveFolderTests PRIVATE
        MEKTO_ARCHIVE_TREES=L"${ui_archive_trees_w}")
    add_dependencies(ui_controllers_ArchiveFolderTests plugin_formats_Zip plugin_formats_Tar plugin_formats_7z
        plugin_coders_Deflate plugin_coders_BZ2 plugin_coders_LZMA)
    add_test(NAME ui_controllers_ArchiveFolders.FromArchivesTheHostMade
        COMMAND ui_controllers_ArchiveFolderTests "--gtest_filter=ArchiveFoldersFromArchives.*")
    set_tests_properties(ui_controllers_ArchiveFolders.FromArchivesTheHostMade PROPERTIES
        LABELS ui ENVIRONMENT "MEKTO_ARCHIVE_FIXTURES=1" FIXTURES_REQUIRED ui_archive_trees)
endif()

# The code-page list with a Western and with a Korean system locale: Wine
# takes the ANSI code page and the interface language from the locale
# variables of the process. A test command of the command layer's tests
# decodes with what the list read; the Encoding menu is photographed.
if(TARGET ui_controllers_CodePageListTests)
    target_sources(ui_controllers_CodePageListTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_controllers_CodePageListTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    target_link_libraries(ui_controllers_CodePageListTests PRIVATE resources)
    foreach(locale IN ITEMS "en_US.UTF-8;1252;en" "ko_KR.UTF-8;949;ko")
        list(GET locale 0 name)
        list(GET locale 1 codepage)
        list(GET locale 2 language)
        add_test(NAME ui_controllers_CodePageList.Locale_${language}
            COMMAND ui_controllers_CodePageListTests "--gtest_filter=CodePageListLocale.*")
        set_tests_properties(ui_controllers_CodePageList.Locale_${language} PROPERTIES
            LABELS ui
            RUN_SERIAL TRUE
            ENVIRONMENT "LANG=${name};LC_ALL=${name};MEKTO_TEST_INTERFACE_LANGUAGE=${language};MEKTO_EXPECTED_ANSI_CODE_PAGE=${codepage}")
    endforeach()
endif()
