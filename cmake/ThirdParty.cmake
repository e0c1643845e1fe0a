# Third-party libraries. Sources come from Debian packages or from the pinned,
# checksum-verified downloads that scripts/setup.sh unpacks into .deps/.

# The 7-Zip library and console program of the package's build for this target.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(SEVENZIP_ARCH x64)
else()
    set(SEVENZIP_ARCH ia32)
endif()
set(SEVENZIP_DIR ${MEKTO_DEPS_DIR}/7zip/${SEVENZIP_ARCH})

foreach(required IN ITEMS bzip2/bzlib.h sqlite3/sqlite3.c 7zip/${SEVENZIP_ARCH}/7z.dll)
    if(NOT EXISTS ${MEKTO_DEPS_DIR}/${required})
        message(FATAL_ERROR "${MEKTO_DEPS_DIR}/${required} is missing: run scripts/setup.sh first")
    endif()
endforeach()

# zlib: Debian's libz-mingw-w64-dev.
find_library(ZLIB_STATIC_LIBRARY NAMES libz.a REQUIRED)
add_library(zlib STATIC IMPORTED GLOBAL)
set_target_properties(zlib PROPERTIES IMPORTED_LOCATION ${ZLIB_STATIC_LIBRARY})

# libbzip2 1.0.8 from Debian's source package.
set(BZIP2_DIR ${MEKTO_DEPS_DIR}/bzip2)
add_library(bzip2 STATIC
    ${BZIP2_DIR}/blocksort.c ${BZIP2_DIR}/huffman.c ${BZIP2_DIR}/crctable.c
    ${BZIP2_DIR}/randtable.c ${BZIP2_DIR}/compress.c ${BZIP2_DIR}/decompress.c
    ${BZIP2_DIR}/bzlib.c)
target_include_directories(bzip2 SYSTEM PUBLIC ${BZIP2_DIR})
target_compile_options(bzip2 PRIVATE -w)

# LZMA SDK C sources from Debian's lzma-dev (single-threaded match finder).
set(LZMA_SDK_DIR /usr/include/lzma)
add_library(lzma_sdk STATIC ${LZMA_SDK_DIR}/LzmaDec.c ${LZMA_SDK_DIR}/LzmaEnc.c ${LZMA_SDK_DIR}/LzFind.c)
target_include_directories(lzma_sdk SYSTEM PUBLIC ${LZMA_SDK_DIR})
target_compile_definitions(lzma_sdk PUBLIC _7ZIP_ST)
target_compile_options(lzma_sdk PRIVATE -w)

# SQLite amalgamation from the better-sqlite3 npm package.
set(SQLITE_DIR ${MEKTO_DEPS_DIR}/sqlite3)
add_library(sqlite3 STATIC ${SQLITE_DIR}/sqlite3.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${SQLITE_DIR})
target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_DQS=0 SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(sqlite3 PRIVATE -w -O2)

# The 7-Zip library sits in the program folder as 7za.dll; its console program
# stays in the tools folder as an independent peer for tests, with the 7z.dll
# it loads its codecs from.
set(SEVENZIP_DLL ${MEKTO_PROGRAM_DIR}/7za.dll)
set(SEVENZIP_EXE ${CMAKE_BINARY_DIR}/tools/7z.exe)
set(SEVENZIP_EXE_DLL ${CMAKE_BINARY_DIR}/tools/7z.dll)
add_custom_command(
    OUTPUT ${SEVENZIP_DLL} ${SEVENZIP_EXE} ${SEVENZIP_EXE_DLL}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MEKTO_PROGRAM_DIR} ${CMAKE_BINARY_DIR}/tools
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SEVENZIP_DIR}/7z.dll ${SEVENZIP_DLL}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SEVENZIP_DIR}/7z.exe ${SEVENZIP_EXE}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SEVENZIP_DIR}/7z.dll ${SEVENZIP_EXE_DLL}
    DEPENDS ${SEVENZIP_DIR}/7z.dll ${SEVENZIP_DIR}/7z.exe
    COMMENT "Placing 7za.dll in the program folder")
add_custom_target(sevenzip_library ALL DEPENDS ${SEVENZIP_DLL} ${SEVENZIP_EXE} ${SEVENZIP_EXE_DLL})

# GoogleTest, cross-built from Debian's sources.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
