# Libraries whose only content is a version resource, compiled by windres, for
# the version-fact tests. Fields: name | FILEVERSION | ProductVersion text |
# whether a translation list is present.
set(version_samples
    "v5201|5,2,0,1|5, 2, 0, 1|yes"
    "v12501|12,50,1,0|12.50.1.0|yes"
    "v1203|12,0,3,0|12.0.3|yes"
    "v7|7,0,0,0|7|yes"
    "v71|7,1,0,0|7.1|yes"
    "untranslated|1,0,0,0|1.0.0.0|no")

set(version_sample_targets)
foreach(sample IN LISTS version_samples)
    string(REPLACE "|" ";" fields "${sample}")
    list(GET fields 0 sample_name)
    list(GET fields 1 SAMPLE_FILE_VERSION)
    list(GET fields 2 SAMPLE_PRODUCT_VERSION)
    list(GET fields 3 sample_translated)
    if(sample_translated STREQUAL "yes")
        set(SAMPLE_VAR_FILE_INFO "    BLOCK \"VarFileInfo\"\n    BEGIN\n        VALUE \"Translation\", 0x412, 1200, 0x409, 1200\n    END")
    else()
        set(SAMPLE_VAR_FILE_INFO "")
    endif()
    set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/version_samples/${sample_name}.rc)
    configure_file(${dir}/tests/version/VersionSample.rc.in ${rc_file} @ONLY)
    set(sample_target platform_version_${sample_name})
    add_library(${sample_target} MODULE ${dir}/tests/version/VersionSample.c ${rc_file})
    set_target_properties(${sample_target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${sample_name}
        LIBRARY_OUTPUT_DIRECTORY ${MEKTO_PROGRAM_DIR}/VersionSamples
        RUNTIME_OUTPUT_DIRECTORY ${MEKTO_PROGRAM_DIR}/VersionSamples)
    list(APPEND version_sample_targets ${sample_target})
endforeach()

if(TARGET ${target}_OsVersionTests)
    add_dependencies(${target}_OsVersionTests ${version_sample_targets})
endif()
