// The portable implementation set: one block at a time, usable on any x86
// processor.

#include "crypto/LeaImplementations.h"

namespace Crypto {

const LeaImplementationSet kLeaGenericSet = MakeLeaImplementationSet<LeaGenericCipher>();

} // namespace Crypto
