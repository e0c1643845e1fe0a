#pragma once

// LHA and LZH archives through the 7-Zip library.
#include "plugins/formats/SevenZipExternal/SevenZipExternal.h"

namespace Plugins::Formats::SevenZipLha {

const SevenZipExternal::Description& Description();

}  // namespace Plugins::Formats::SevenZipLha
