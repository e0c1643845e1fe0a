// The library edge of the "Kerv" coder module.
#include "plugins/coders/CoderExports.h"
#include "plugins/coders/Kerv/KervCoder.h"

MEKTO_DEFINE_CODER_EXPORTS(Plugins::Coders::KervModule())
