#include "plugins/formats/CDImage/CDImageFormat.h"

namespace Plugins::Formats::SevenZipCDImage {

// The library's handlers, in the order they are tried.
const SevenZipExternal::Description& Description()
{
    static const SevenZipExternal::Description description{L"CDImage", L"iso;udf;img;", {L"Iso", L"Udf"}, {L"Udf"}};
    return description;
}

}  // namespace Plugins::Formats::SevenZipCDImage
