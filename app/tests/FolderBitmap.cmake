# The mediator test loads the build's test bitmap from the program folder.
add_dependencies(app_MediatorTests platform_test_folder_bitmap)
