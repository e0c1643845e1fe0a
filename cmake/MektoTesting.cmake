# Tests are Windows programs run through Wine. Every program the build runs goes
# through bin/../wine-run, which pins the build's private prefix and Wine settings,
# so `ctest --test-dir build` works on its own after a build.

enable_testing()
include(GoogleTest)

set(MEKTO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MEKTO_WINEARCH win64)
    set(MEKTO_WINE_LOADER /usr/lib/wine/wine64)
else()
    set(MEKTO_WINEARCH win32)
    set(MEKTO_WINE_LOADER wine)
endif()
set(MEKTO_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${MEKTO_WINE_RUN}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MEKTO_WINE_RUN} CACHE FILEPATH "Runs Windows programs under Wine" FORCE)

# Window tests take a desktop of their own when a run hands them out.
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_LIST_DIR}/TestDesktops.cmake)

set(MEKTO_TEST_LABELS platform common crypto formats engine plugins kestrix commands app ui vorlick compat sfx)

# Windows spelling of a host path: Wine maps the host's / to drive Z:.
function(mekto_windows_path out path)
    string(REPLACE "/" "\\\\" windows "${path}")
    set(${out} "Z:${windows}" PARENT_SCOPE)
endfunction()

# The data folder (and so the trash) of programs the tests start.
set(MEKTO_TEST_DATA_HOME ${CMAKE_BINARY_DIR}/test-data/xdg-data)
file(MAKE_DIRECTORY ${MEKTO_TEST_DATA_HOME})

# The checkout and build folders reach a test program at run time (wine-run
# names them), not as paths compiled into every test object, so that a clone
# or another worktree of the same sources reuses the compiler cache's objects.
add_library(mekto_build_folders STATIC ${CMAKE_SOURCE_DIR}/platform/tests/BuildFolders.cpp)
target_include_directories(mekto_build_folders PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(mekto_build_folders PRIVATE ${MEKTO_WARNINGS})

# The main of every test program: GoogleTest's, after putting back the
# registry values that a killed run left changed (platform/tests/RestoredValue.h).
add_library(mekto_test_main STATIC ${CMAKE_SOURCE_DIR}/platform/tests/main/TestMain.cpp)
target_include_directories(mekto_test_main PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(mekto_test_main PRIVATE GTest::gmock)
target_compile_options(mekto_test_main PRIVATE ${MEKTO_WARNINGS})

# mekto_use_build_folders(<target>)
# Gives a test program MEKTO_SOURCE_DIR and MEKTO_BINARY_DIR (see
# platform/tests/BuildFolders.h) in every one of its sources.
function(mekto_use_build_folders target)
    target_compile_options(${target} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/platform/tests/BuildFolders.h")
    target_link_libraries(${target} PRIVATE mekto_build_folders)
endfunction()

# What the test programs' own sources are compiled with. They are most of the
# build's compiling: -Og (debuggable, and a third quicker to compile than the
# product's -O2; the product libraries they link keep -O2) and one shared
# precompiled header of what nearly every one of them starts with (GoogleTest,
# windows.h, the standard library), instead of each parsing those again.
option(MEKTO_TEST_PRECOMPILED_HEADER "Test programs share one precompiled header" ON)
set(MEKTO_TEST_COMPILE_OPTIONS -Og CACHE STRING "Options of the test programs' own sources (the product keeps the build type's)")
if(MEKTO_TEST_PRECOMPILED_HEADER)
    set(mekto_test_headers_source ${CMAKE_BINARY_DIR}/test-headers/TestHeaders.cpp)
    file(CONFIGURE OUTPUT ${mekto_test_headers_source} CONTENT "// The test programs' precompiled header is made with this target's options.\n")
    add_library(mekto_test_headers OBJECT ${mekto_test_headers_source})
    target_link_libraries(mekto_test_headers PRIVATE GTest::gmock)
    target_compile_options(mekto_test_headers PRIVATE ${MEKTO_WARNINGS} ${MEKTO_TEST_COMPILE_OPTIONS})
    # The build folders' header comes first: every test source starts with it.
    target_precompile_headers(mekto_test_headers PRIVATE
        ${CMAKE_SOURCE_DIR}/platform/tests/BuildFolders.h
        <gtest/gtest.h> <gmock/gmock.h>
        <windows.h>
        <algorithm> <atomic> <cstdint> <cstring> <functional> <map> <memory> <set> <string> <thread> <vector>)
    # With a precompiled header, ccache caches a compile only when told to
    # accept the header's macros and times as the compiler checks them.
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
        set(mekto_test_launcher env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
            ${CMAKE_CXX_COMPILER_LAUNCHER})
        set_property(TARGET mekto_test_headers PROPERTY CXX_COMPILER_LAUNCHER ${mekto_test_launcher})
    endif()
endif()

# mekto_use_test_headers(<target>)
# A test program or its support objects: the build folders (as
# mekto_use_build_folders gives them) and the test sources' options and
# precompiled header.
function(mekto_use_test_headers target)
    target_compile_options(${target} PRIVATE ${MEKTO_TEST_COMPILE_OPTIONS})
    if(MEKTO_TEST_PRECOMPILED_HEADER)
        target_precompile_headers(${target} REUSE_FROM mekto_test_headers)
        target_link_libraries(${target} PRIVATE mekto_build_folders)
        if(mekto_test_launcher)
            set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${mekto_test_launcher})
        endif()
    else()
        mekto_use_build_folders(${target})
    endif()
endfunction()

# mekto_add_test_helper(<target>)
# A GoogleTest program that a fixture step runs (writing archives for the
# host's tools to check, driving the engine) instead of registering its cases:
# compiled like a test program, and the test support sources it names are the
# objects compiled once for the test programs (mekto_share_test_support).
function(mekto_add_test_helper target)
    target_link_libraries(${target} PRIVATE GTest::gmock)
    target_compile_options(${target} PRIVATE ${MEKTO_WARNINGS})
    mekto_use_test_headers(${target})
    set_property(GLOBAL APPEND PROPERTY mekto_test_programs ${target})
endfunction()

# mekto_add_test(<name> LABEL <area> SOURCES ... [LIBRARIES ...] [PROPERTIES ...])
# Builds a GoogleTest program into the program folder and registers each of its
# cases as a ctest entry labelled with the area it tests.
function(mekto_add_test name)
    cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
    if(NOT T_LABEL IN_LIST MEKTO_TEST_LABELS)
        message(FATAL_ERROR "${name}: LABEL must be one of ${MEKTO_TEST_LABELS}")
    endif()
    add_executable(${name} ${T_SOURCES})
    set_property(GLOBAL APPEND PROPERTY mekto_test_programs ${name})
    target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gmock mekto_test_main)
    target_compile_options(${name} PRIVATE ${MEKTO_WARNINGS})
    mekto_use_test_headers(${name})
    # Wine's Recycle Bin is the host user's trash: what a test recycles goes
    # to the build's own trash folder instead.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS ${T_LABEL} TIMEOUT 600
            ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=set:${MEKTO_TEST_DATA_HOME}"
            ${T_PROPERTIES})
    # What mekto_add_korean_cases gives the same cases run in Korean.
    set_target_properties(${name} PROPERTIES MEKTO_TEST_LABEL ${T_LABEL} MEKTO_TEST_PROPERTIES "${T_PROPERTIES}"
        MEKTO_TEST_INCLUDE "${CMAKE_CURRENT_BINARY_DIR}/${name}[1]_include.cmake")
endfunction()

# mekto_add_korean_cases(<program> FILTER <gtest filter> [ENVIRONMENT <name>=<value>...] [PROPERTIES ...])
# Registers the cases of a test program (made by mekto_add_test in the same
# folder) that the filter picks once more, each as a ctest entry of its own
# named <Suite>.<Case>.KoreanInterface, under a Korean interface language:
# Wine takes it from the locale variables of the process and writes it to the
# registry of the prefix as the process starts, so each such case runs alone
# (on a desktop of its own when a run hands them out). A Korean case is one
# of the program's cases for the folder's property files (they see it in
# <program>_TESTS), so it carries the same labels, fixtures, locks and marks
# as the English case; ENVIRONMENT and PROPERTIES add what the Korean cases
# need beyond those.
function(mekto_add_korean_cases program)
    cmake_parse_arguments(K "" "FILTER" "ENVIRONMENT;PROPERTIES" ${ARGN})
    get_target_property(label ${program} MEKTO_TEST_LABEL)
    get_target_property(properties ${program} MEKTO_TEST_PROPERTIES)
    get_target_property(english ${program} MEKTO_TEST_INCLUDE)
    if(NOT label OR NOT english)
        message(FATAL_ERROR "mekto_add_korean_cases: ${program} is not a test program of mekto_add_test")
    endif()
    if(NOT K_FILTER)
        message(FATAL_ERROR "mekto_add_korean_cases(${program}): FILTER names the cases to run in Korean")
    endif()
    if(NOT properties)
        set(properties)
    endif()
    # Marked once: each mark asks for one more desktop when a run hands them out.
    list(FIND properties RUN_SERIAL at)
    if(at GREATER_EQUAL 0)
        list(REMOVE_AT properties ${at})
        list(REMOVE_AT properties ${at})
    endif()
    gtest_discover_tests(${program}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        TEST_FILTER ${K_FILTER}
        TEST_SUFFIX .KoreanInterface
        TEST_LIST ${program}_KOREAN_TESTS
        PROPERTIES LABELS ${label} TIMEOUT 600 ${properties} RUN_SERIAL TRUE)

    set(environment "XDG_DATA_HOME=set:${MEKTO_TEST_DATA_HOME}" "LANG=set:ko_KR.UTF-8" "LC_ALL=set:ko_KR.UTF-8"
        "MEKTO_TEST_INTERFACE_LANGUAGE=set:ko")
    foreach(variable IN LISTS K_ENVIRONMENT)
        string(FIND "${variable}" "=" at)
        string(SUBSTRING "${variable}" 0 ${at} variable_name)
        math(EXPR at "${at} + 1")
        string(SUBSTRING "${variable}" ${at} -1 value)
        list(APPEND environment "${variable_name}=set:${value}")
    endforeach()
    set(extra "")
    foreach(item IN LISTS K_PROPERTIES)
        string(APPEND extra " \"${item}\"")
    endforeach()
    set(korean ${CMAKE_CURRENT_BINARY_DIR}/${program}_korean_cases.cmake)
    file(WRITE ${korean} "
list(APPEND ${program}_TESTS \${${program}_KOREAN_TESTS})
foreach(test IN LISTS ${program}_KOREAN_TESTS)
    set_tests_properties(\${test} PROPERTIES ENVIRONMENT_MODIFICATION \"${environment}\"${extra})
endforeach()
")
    # Listed right after the English cases, before any property file of the
    # folder reads the program's list of cases.
    get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
    list(POP_BACK includes discovery)
    list(FIND includes "${english}" at)
    if(at LESS 0)
        message(FATAL_ERROR "mekto_add_korean_cases(${program}): call it in the folder that made the program")
    endif()
    math(EXPR at "${at} + 1")
    list(INSERT includes ${at} "${discovery}" "${korean}")
    set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES "${includes}")
endfunction()

# mekto_add_test_support(<library> <tests folder> <source>...)
# A test support source (an area's tests/support/*.cpp) is compiled once, as an
# object library <library>_support_<File> with the tests folder and the area's
# <library> to compile against, instead of once in every test program that
# names it. The objects still go into each such program whole, as its own
# sources did: mekto_share_test_support, run once every folder is read, swaps
# the source for the object library in every program that lists it, whether
# the area's own tests or another area's (through target_sources), a test
# helper (mekto_add_test_helper) or a benchmark.
function(mekto_add_test_support library tests_dir)
    foreach(source IN LISTS ARGN)
        get_filename_component(stem ${source} NAME_WE)
        set(name ${library}_support_${stem})
        add_library(${name} OBJECT ${source})
        target_include_directories(${name} PRIVATE ${tests_dir})
        target_link_libraries(${name} PRIVATE ${library} GTest::gmock)
        target_compile_options(${name} PRIVATE ${MEKTO_WARNINGS})
        mekto_use_test_headers(${name})
        set_property(GLOBAL APPEND PROPERTY mekto_test_support_sources ${source})
        set_property(GLOBAL APPEND PROPERTY mekto_test_support_libraries ${name})
    endforeach()
endfunction()

function(mekto_share_test_support)
    get_property(sources GLOBAL PROPERTY mekto_test_support_sources)
    get_property(libraries GLOBAL PROPERTY mekto_test_support_libraries)
    get_property(programs GLOBAL PROPERTY mekto_test_programs)
    foreach(program IN LISTS programs)
        get_target_property(program_sources ${program} SOURCES)
        set(kept)
        set(shared)
        foreach(source IN LISTS program_sources)
            list(FIND sources "${source}" at)
            if(at LESS 0)
                list(APPEND kept "${source}")
            else()
                list(GET libraries ${at} library)
                list(APPEND shared ${library})
            endif()
        endforeach()
        if(shared)
            set_property(TARGET ${program} PROPERTY SOURCES "${kept}")
            list(REMOVE_DUPLICATES shared)
            target_link_libraries(${program} PRIVATE ${shared})
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mekto_share_test_support)

# mekto_add_benchmark(<name> SOURCES ... [LIBRARIES ...])
# A program that prints throughput figures; it is built, never run as a test.
function(mekto_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBRARIES})
    target_compile_options(${name} PRIVATE ${MEKTO_WARNINGS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
    # Its own sources keep the product's options, so its figures are the
    # product's; a test support source it adds is the tests' shared object.
    set_property(GLOBAL APPEND PROPERTY mekto_test_programs ${name})
endfunction()

# mekto_add_area(<target> LABEL <area> [LINK ...])
# The build of one layout folder:
#   *.cpp, *.c             -> static library <target> (an interface library while empty)
#   tests/*Tests.cpp       -> one test program each, <target>_<File>, labelled <area>
#   tests/support/*.cpp    -> compiled once (mekto_add_test_support) and linked
#                             into each of those test programs
#   tests/*.cmake          -> included, for test plug-ins, fixtures and host-tool checks
#   benchmarks/*.cpp       -> one benchmark program each, <target>_<File>
# LINK names what the library needs (other areas, system and third-party libraries).
function(mekto_add_area target)
    cmake_parse_arguments(A "" "LABEL" "LINK" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    if(sources)
        add_library(${target} STATIC ${sources})
        target_compile_options(${target} PRIVATE ${MEKTO_WARNINGS})
        target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${A_LINK})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${A_LINK})
    endif()

    file(GLOB support CONFIGURE_DEPENDS ${dir}/tests/support/*.cpp)
    mekto_add_test_support(${target} ${dir}/tests ${support})
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*Tests.cpp)
    foreach(test_source IN LISTS tests)
        get_filename_component(stem ${test_source} NAME_WE)
        # An area may give a test program's cases extra ctest properties
        # through MEKTO_TEST_PROPERTIES_<program> (RUN_SERIAL for window tests
        # that need the desktop's activation to themselves).
        mekto_add_test(${target}_${stem} LABEL ${A_LABEL}
            SOURCES ${test_source} ${support}
            LIBRARIES ${target}
            PROPERTIES ${MEKTO_TEST_PROPERTIES_${target}_${stem}})
        target_include_directories(${target}_${stem} PRIVATE ${dir}/tests)
    endforeach()

    file(GLOB extras CONFIGURE_DEPENDS ${dir}/tests/*.cmake)
    foreach(extra IN LISTS extras)
        include(${extra})
    endforeach()

    file(GLOB benchmarks CONFIGURE_DEPENDS ${dir}/benchmarks/*.cpp)
    foreach(benchmark_source IN LISTS benchmarks)
        get_filename_component(stem ${benchmark_source} NAME_WE)
        mekto_add_benchmark(${target}_${stem} SOURCES ${benchmark_source} LIBRARIES ${target})
    endforeach()
endfunction()

# mekto_add_plugin(<Title> KIND formats|coders [LINK ...])
# A format or coder plug-in library from the folder's sources, built as
# <program folder>/<Formats|Coders>/<Title>.dll. Tests and fixtures in the
# folder's tests/ follow the same rules as an area's (mekto_add_area), with the
# plug-in's own code in a static library <kind>_<Title>_code that they link.
function(mekto_add_plugin title)
    cmake_parse_arguments(P "" "KIND" "LINK" ${ARGN})
    if(P_KIND STREQUAL "formats")
        set(folder Formats)
    elseif(P_KIND STREQUAL "coders")
        set(folder Coders)
    else()
        message(FATAL_ERROR "${title}: KIND must be formats or coders")
    endif()
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    set(code ${P_KIND}_${title}_code)
    # Everything but the export layer (Exports.cpp) forms a library the tests link.
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(FILTER sources EXCLUDE REGEX "/Exports\\.cpp$")
    set(exports ${dir}/Exports.cpp)
    add_library(${code} STATIC ${sources})
    target_compile_options(${code} PRIVATE ${MEKTO_WARNINGS})
    target_include_directories(${code} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${code} PUBLIC ${P_LINK})

    set(target plugin_${P_KIND}_${title})
    add_library(${target} SHARED ${exports})
    target_compile_options(${target} PRIVATE ${MEKTO_WARNINGS})
    target_link_libraries(${target} PRIVATE ${code})
    set_target_properties(${target} PROPERTIES
        PREFIX "" OUTPUT_NAME ${title}
        RUNTIME_OUTPUT_DIRECTORY ${MEKTO_PROGRAM_DIR}/${folder}
        LIBRARY_OUTPUT_DIRECTORY ${MEKTO_PROGRAM_DIR}/${folder})
    mekto_keep_debug_info_apart(${target})

    file(GLOB support CONFIGURE_DEPENDS ${dir}/tests/support/*.cpp)
    mekto_add_test_support(${code} ${dir}/tests ${support})
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*Tests.cpp)
    foreach(test_source IN LISTS tests)
        get_filename_component(stem ${test_source} NAME_WE)
        mekto_add_test(${target}_${stem} LABEL plugins
            SOURCES ${test_source} ${support}
            LIBRARIES ${code})
        target_include_directories(${target}_${stem} PRIVATE ${dir}/tests)
        add_dependencies(${target}_${stem} ${target})
    endforeach()
    file(GLOB extras CONFIGURE_DEPENDS ${dir}/tests/*.cmake)
    foreach(extra IN LISTS extras)
        include(${extra})
    endforeach()
    file(GLOB benchmarks CONFIGURE_DEPENDS ${dir}/benchmarks/*.cpp)
    foreach(benchmark_source IN LISTS benchmarks)
        get_filename_component(stem ${benchmark_source} NAME_WE)
        mekto_add_benchmark(${target}_${stem} SOURCES ${benchmark_source} LIBRARIES ${code})
    endforeach()
endfunction()

# mekto_keep_debug_info_apart(<target>)
# A shipped program or library keeps its debug information in a file of its
# own, in the `.debug` folder beside it (linked by name, so a debugger finds
# it); the binary itself carries none, which keeps it small and quick to map.
function(mekto_keep_debug_info_apart target)
    if(NOT CMAKE_OBJCOPY)
        return()
    endif()
    set(debug_dir $<TARGET_FILE_DIR:${target}>/.debug)
    set(debug_file ${debug_dir}/$<TARGET_FILE_NAME:${target}>.debug)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
        COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()

# mekto_link_program_group(<target>)
# The application layer (app), the command layer (commands) and Mekto's user
# interface (ui_toolkit, ui_controllers, ui_dialogs, ui_mainwindow) call each
# other: the mediator holds their objects by pointer and they reach back
# through it, and the menus and mode controllers open the options dialog. Each member
# links every other one that exists, and CMake repeats the cycle of static
# libraries on the link line, so they link as one group whatever the order.
set(MEKTO_PROGRAM_GROUP app commands ui_toolkit ui_controllers ui_dialogs ui_mainwindow)
function(mekto_link_program_group target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        set(scope INTERFACE)
    else()
        set(scope PUBLIC)
    endif()
    foreach(member IN LISTS MEKTO_PROGRAM_GROUP)
        if(NOT member STREQUAL target)
            target_link_libraries(${target} ${scope} $<TARGET_NAME_IF_EXISTS:${member}>)
        endif()
    endforeach()
endfunction()
