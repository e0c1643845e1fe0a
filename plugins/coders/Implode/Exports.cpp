// The library edge of the "Implode" coder module.
#include "plugins/coders/CoderExports.h"
#include "plugins/coders/Implode/ImplodeModule.h"

MEKTO_DEFINE_CODER_EXPORTS(Plugins::Coders::ImplodeModule())
