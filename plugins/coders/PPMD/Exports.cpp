// The library edge of the "PPMD" coder module.
#include "plugins/coders/CoderExports.h"
#include "plugins/coders/PPMD/PpmdModule.h"

MEKTO_DEFINE_CODER_EXPORTS(Plugins::Coders::PpmdModule())
