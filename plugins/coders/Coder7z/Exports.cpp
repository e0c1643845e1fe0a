// The library edge of the "Coder7z" coder module.
#include "plugins/coders/CoderExports.h"
#include "plugins/coders/Coder7z/CodecCoder.h"

MEKTO_DEFINE_CODER_EXPORTS(Plugins::Coders::Coder7zModule())
