#include "plugins/formats/ETC/ETCFormat.h"

namespace Plugins::Formats::SevenZipEtc {

// The library's handlers, in the order they are tried.
const SevenZipExternal::Description& Description()
{
    static const SevenZipExternal::Description description{
        L"ETC",
        L"arj;cpio;rpm;deb;wim;swm;esd;xz;txz;z;taz;lzma;lzma86;chm;msi;msp;xar;pkg;dmg;squashfs;cramfs;hfs;",
        {L"Arj", L"Cpio", L"Rpm", L"Ar", L"Wim", L"xz", L"Z", L"Chm", L"Compound", L"Nsis", L"Xar", L"Dmg",
         L"SquashFS", L"CramFS", L"Hfs", L"lzma", L"lzma86"},
        {},
        // An LZMA stream has no signature: tried only as a ".lzma" file.
        {L"lzma", L"lzma86"}};
    return description;
}

}  // namespace Plugins::Formats::SevenZipEtc
