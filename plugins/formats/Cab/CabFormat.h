#pragma once

// Microsoft cabinet files through the 7-Zip library.
#include "plugins/formats/SevenZipExternal/SevenZipExternal.h"

namespace Plugins::Formats::SevenZipCab {

const SevenZipExternal::Description& Description();

}  // namespace Plugins::Formats::SevenZipCab
