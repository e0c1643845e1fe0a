/*
 * Builds the 7z description on the first call and returns that same object afterwards.
 */
#include "plugins/formats/7z/SevenZipFormat.h"

namespace Plugins::Formats::SevenZip7z {

const SevenZipExternal::Description& Description()
{
    static const SevenZipExternal::Description description{L"7z", L"7z;", {L"7z"}, {}};
    return description;
}

}  // namespace Plugins::Formats::SevenZip7z
