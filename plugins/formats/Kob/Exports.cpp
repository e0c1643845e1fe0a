// The plug-in's edge: the Format_ exports, each handing the call on to the
// archive object its instance handle names.
#include "plugins/formats/NativeFormatExports.h"

#include "plugins/formats/Kob/KobArchive.h"

MEKTO_DEFINE_NATIVE_FORMAT_EXPORTS(Kob::KobArchive)
