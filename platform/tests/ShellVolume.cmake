# Shell operations on whole volumes, tried on a drive that is only a scratch
# folder: the host links drive M: of the build's Wine prefix to the folder,
# the program tries every spelling of a root on it, and the link goes again.
# Should the guard ever let a root through, the scratch folder is what goes.
set(platform_shell_volume ${CMAKE_BINARY_DIR}/test-data/platform-shell-volume)
set(platform_shell_drive ${MEKTO_WINEPREFIX}/dosdevices/m:)

add_test(NAME platform_ShellServices.LinkScratchDrive
    COMMAND sh -c "[ ! -e '${platform_shell_drive}' ] || [ -L '${platform_shell_drive}' ] || { echo 'drive M: is taken'; exit 1; }; rm -rf '${platform_shell_volume}' && mkdir -p '${platform_shell_volume}/sub' && echo x > '${platform_shell_volume}/keep.txt' && ln -sfn '${platform_shell_volume}' '${platform_shell_drive}'")
set_tests_properties(platform_ShellServices.LinkScratchDrive PROPERTIES
    LABELS platform FIXTURES_SETUP platform_shell_volume RESOURCE_LOCK platform_shell_volume)

add_test(NAME platform_ShellServices.WholeVolumesOnScratchDrive
    COMMAND platform_ShellServicesTests "--gtest_filter=ShellServices.WholeVolumesInAnySpellingAreRefused")
set_tests_properties(platform_ShellServices.WholeVolumesOnScratchDrive PROPERTIES
    LABELS platform
    ENVIRONMENT "MEKTO_SCRATCH_DRIVE=M:"
    FIXTURES_REQUIRED platform_shell_volume
    RESOURCE_LOCK platform_shell_volume)

add_test(NAME platform_ShellServices.UnlinkScratchDrive
    COMMAND sh -c "rm -f '${platform_shell_drive}'; [ -f '${platform_shell_volume}/keep.txt' ] || { echo 'the scratch drive lost its root files'; exit 1; }")
set_tests_properties(platform_ShellServices.UnlinkScratchDrive PROPERTIES
    LABELS platform FIXTURES_CLEANUP platform_shell_volume RESOURCE_LOCK platform_shell_volume)
