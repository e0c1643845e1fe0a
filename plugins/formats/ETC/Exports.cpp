// The plug-in's edge: the Format_ exports over the 7-Zip library's handlers.
#include "plugins/formats/ETC/ETCFormat.h"

#include <new>

MEKTO_DEFINE_SEVENZIP_EXTERNAL_EXPORTS(Plugins::Formats::SevenZipEtc::Description)
