# The thumbnail cache's test program: archives of pictures written by the
# host with Python's zipfile and zlib (and one unpacked by Debian's unzip),
# the plug-ins loaded from the program folder as Mekto.exe loads them.
set(ui_thumbnail_archive_dir ${CMAKE_BINARY_DIR}/test-data/ui-thumbnails)
add_test(NAME ui_mainwindow_ThumbnailCache.HostMakesArchives
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_thumbnail_archives.py ${ui_thumbnail_archive_dir})
set_tests_properties(ui_mainwindow_ThumbnailCache.HostMakesArchives PROPERTIES
    LABELS ui FIXTURES_SETUP ui_thumbnail_archives)
if(TARGET ui_mainwindow_ThumbnailCacheTests)
    target_sources(ui_mainwindow_ThumbnailCacheTests PRIVATE
        ${CMAKE_SOURCE_DIR}/commands/tests/support/CommandTestSupport.cpp)
    target_include_directories(ui_mainwindow_ThumbnailCacheTests PRIVATE ${CMAKE_SOURCE_DIR}/commands/tests)
    # The plug-in targets are made after this folder: named, not looked up.
    add_dependencies(ui_mainwindow_ThumbnailCacheTests plugin_formats_Zip plugin_coders_Deflate
        plugin_coders_ZipMethods)
endif()
