// The library edge of the "LZH" coder module.
#include "plugins/coders/CoderExports.h"
#include "plugins/coders/LZH/LzhModule.h"

MEKTO_DEFINE_CODER_EXPORTS(Plugins::Coders::LzhModule())
