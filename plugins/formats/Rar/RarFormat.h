#pragma once

// RAR archives, RAR 1.5 to RAR 5, through the 7-Zip library.
#include "plugins/formats/SevenZipExternal/SevenZipExternal.h"

namespace Plugins::Formats::SevenZipRar {

const SevenZipExternal::Description& Description();

}  // namespace Plugins::Formats::SevenZipRar
