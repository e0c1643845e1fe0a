// The plug-in's edge: the Format_ exports over the 7-Zip library's handlers.
#include "plugins/formats/Lha/LhaFormat.h"

#include <new>

MEKTO_DEFINE_SEVENZIP_EXTERNAL_EXPORTS(Plugins::Formats::SevenZipLha::Description)
