#include "plugins/formats/Lha/LhaFormat.h"

namespace Plugins::Formats::SevenZipLha {

// The library's handlers, in the order they are tried.
const SevenZipExternal::Description& Description()
{
    static const SevenZipExternal::Description description{L"Lha", L"lzh;lha;", {L"Lzh"}, {}};
    return description;
}

}  // namespace Plugins::Formats::SevenZipLha
