#pragma once

// The 7-Zip library's other read formats that no plug-in of our own handles.
#include "plugins/formats/SevenZipExternal/SevenZipExternal.h"

namespace Plugins::Formats::SevenZipEtc {

const SevenZipExternal::Description& Description();

}  // namespace Plugins::Formats::SevenZipEtc
