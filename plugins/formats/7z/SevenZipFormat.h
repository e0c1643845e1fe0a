#pragma once

// The 7z archives of the 7-Zip library's own format.
#include "plugins/formats/SevenZipExternal/SevenZipExternal.h"

namespace Plugins::Formats::SevenZip7z {

const SevenZipExternal::Description& Description();

}  // namespace Plugins::Formats::SevenZip7z
