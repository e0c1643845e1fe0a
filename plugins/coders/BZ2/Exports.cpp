// The library edge of the "BZ2" coder module.
#include "plugins/coders/CoderExports.h"
#include "plugins/coders/BZ2/Bzip2Coder.h"

MEKTO_DEFINE_CODER_EXPORTS(Plugins::Coders::Bzip2Module())
