#include "plugins/formats/Cab/CabFormat.h"

namespace Plugins::Formats::SevenZipCab {

// The library's handlers, in the order they are tried.
const SevenZipExternal::Description& Description()
{
    static const SevenZipExternal::Description description{L"Cab", L"cab;", {L"Cab"}, {}};
    return description;
}

}  // namespace Plugins::Formats::SevenZipCab
