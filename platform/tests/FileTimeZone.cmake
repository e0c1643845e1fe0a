# File times under a time zone with daylight saving, checked against the host.
# The host stamps files with known UTC times; the Wine program, run with TZ set
# to a zone with daylight saving, reads them and writes files of its own; the
# host then checks the times the program wrote. TZ is the one way to give Wine
# a zone without changing the shared prefix.
set(platform_time_fixture ${CMAKE_BINARY_DIR}/test-data/platform-times)
mekto_windows_path(platform_time_fixture_w ${platform_time_fixture})

add_test(NAME platform_FileTime.HostStampsFiles
    COMMAND sh -c "rm -rf '${platform_time_fixture}' && mkdir -p '${platform_time_fixture}' && for s in 1626350400 1610712000 2224747815; do echo x > '${platform_time_fixture}'/host-$s && touch -d @$s '${platform_time_fixture}'/host-$s || exit 1; done")
set_tests_properties(platform_FileTime.HostStampsFiles PROPERTIES
    LABELS platform FIXTURES_SETUP platform_time_host)

add_test(NAME platform_FileTime.DaylightSavingZone
    COMMAND platform_FileTimeTests "--gtest_filter=FileTimeRoundTrip.*:DaylightSavingZone.*")
set_tests_properties(platform_FileTime.DaylightSavingZone PROPERTIES
    LABELS platform
    ENVIRONMENT "TZ=Europe/Berlin;MEKTO_TIME_FIXTURE=${platform_time_fixture_w}"
    FIXTURES_REQUIRED platform_time_host
    FIXTURES_SETUP platform_time_written)

add_test(NAME platform_FileTime.HostReadsWrittenTimes
    COMMAND sh -c "cd '${platform_time_fixture}' && for s in 1626350400 1610712000 2224747815; do t=$(stat -c %Y written-$s) && [ \"$t\" = \"$s\" ] || { echo \"written-$s has $t\"; exit 1; }; done")
set_tests_properties(platform_FileTime.HostReadsWrittenTimes PROPERTIES
    LABELS platform FIXTURES_REQUIRED platform_time_written)
