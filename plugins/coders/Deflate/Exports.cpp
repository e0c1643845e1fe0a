// The library edge of the "Deflate" coder module.
#include "plugins/coders/CoderExports.h"
#include "plugins/coders/Deflate/DeflateCoder.h"

MEKTO_DEFINE_CODER_EXPORTS(Plugins::Coders::DeflateModule())
