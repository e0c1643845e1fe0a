#pragma once

// CD and DVD images (ISO 9660, UDF) through the 7-Zip library.
#include "plugins/formats/SevenZipExternal/SevenZipExternal.h"

namespace Plugins::Formats::SevenZipCDImage {

const SevenZipExternal::Description& Description();

}  // namespace Plugins::Formats::SevenZipCDImage
