# The round trip measures Kerv's ratio against Deflate's, and the benchmark
# times both, with zlib.
target_link_libraries(formats_KervRoundTripTests PRIVATE zlib)
# The benchmark program is made after this file is read.
cmake_language(DEFER CALL target_link_libraries formats_KervBenchmark PRIVATE zlib)
