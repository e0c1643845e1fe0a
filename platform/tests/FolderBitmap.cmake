# LoadFolderBitmap reads a bitmap shipped in the program folder: a 3 x 2
# 24-bit BMP made at build time.
set(MEKTO_TEST_FOLDER_BITMAP ${MEKTO_PROGRAM_DIR}/mekto-test-folder.bmp)
add_custom_command(OUTPUT ${MEKTO_TEST_FOLDER_BITMAP}
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_test_bitmap.py ${MEKTO_TEST_FOLDER_BITMAP}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_test_bitmap.py
    COMMENT "Test bitmap for the program folder")
add_custom_target(platform_test_folder_bitmap DEPENDS ${MEKTO_TEST_FOLDER_BITMAP})
add_dependencies(platform_FolderBitmapTests platform_test_folder_bitmap)
