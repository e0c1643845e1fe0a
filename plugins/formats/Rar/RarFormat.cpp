#include "plugins/formats/Rar/RarFormat.h"

namespace Plugins::Formats::SevenZipRar {

// The library's handlers, in the order they are tried.
const SevenZipExternal::Description& Description()
{
    static const SevenZipExternal::Description description{L"Rar", L"rar;", {L"Rar5", L"Rar"}, {}};
    return description;
}

}  // namespace Plugins::Formats::SevenZipRar
