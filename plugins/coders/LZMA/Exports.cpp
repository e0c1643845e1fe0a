// The library edge of the "LZMA" coder module.
#include "plugins/coders/CoderExports.h"
#include "plugins/coders/LZMA/LzmaCoder.h"

MEKTO_DEFINE_CODER_EXPORTS(Plugins::Coders::LzmaModule())
