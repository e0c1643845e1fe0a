# The CRC-32 tests compare against zlib's crc32.
if(TARGET platform_ChecksumTests)
    target_link_libraries(platform_ChecksumTests PRIVATE zlib)
endif()
