# Host steps around the coder libraries' interop cases: one makes samples and
# Debian's tools' streams of them before the Wine tests read them, one checks
# with the tools the streams the Wine tests wrote. Each coder folder includes
# this file through mekto_coder_interop(<Title>).
include_guard(GLOBAL)

set(MEKTO_CODER_INTEROP_DIR ${CMAKE_BINARY_DIR}/coder-interop)

add_test(NAME coders_interop_make
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/coder-interop.sh make ${MEKTO_CODER_INTEROP_DIR})
set_tests_properties(coders_interop_make PROPERTIES LABELS plugins FIXTURES_SETUP coder_interop_made)

add_test(NAME coders_interop_check
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/coder-interop.sh check ${MEKTO_CODER_INTEROP_DIR})
set_tests_properties(coders_interop_check PROPERTIES LABELS plugins
    FIXTURES_REQUIRED "coder_interop_made;coder_interop_written_Deflate;coder_interop_written_BZ2;coder_interop_written_LZMA")

# The GoogleTest cases are known only after discovery, so their fixture
# properties are set by a script ctest includes once the lists exist.
function(mekto_coder_interop title)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/coder_interop_${title}.cmake)
    file(WRITE ${script} "
foreach(test IN LISTS plugin_coders_${title}_${title}CoderTests_TESTS)
    if(test MATCHES \"Interop\\\\.\")
        set_tests_properties(\${test} PROPERTIES FIXTURES_REQUIRED coder_interop_made)
    endif()
    if(test MATCHES \"Interop\\\\.Writes\")
        set_tests_properties(\${test} PROPERTIES FIXTURES_SETUP coder_interop_written_${title})
    endif()
endforeach()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
