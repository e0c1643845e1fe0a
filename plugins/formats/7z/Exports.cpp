// The plug-in's edge: the Format_ exports over the 7-Zip library's 7z handler.
#include "plugins/formats/7z/SevenZipFormat.h"

#include <new>

MEKTO_DEFINE_SEVENZIP_EXTERNAL_EXPORTS(Plugins::Formats::SevenZip7z::Description)
