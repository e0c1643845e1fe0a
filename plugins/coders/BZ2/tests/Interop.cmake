# Cross-checks of the "BZ2" coder against Debian's command-line tools.
include(${CMAKE_CURRENT_SOURCE_DIR}/../tests/CoderInterop.cmake)
mekto_coder_interop(BZ2)
