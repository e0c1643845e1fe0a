# Cross-checks of the "Deflate" coder against Debian's command-line tools.
include(${CMAKE_CURRENT_SOURCE_DIR}/../tests/CoderInterop.cmake)
mekto_coder_interop(Deflate)
