/*
 * Counts references to objects shared between modules. A new header starts at 0, so its creator
 * must call AddRefShared first; the release that returns the count to 0 destroys the object.
 */
#include "common/SharedObject.h"

#include <windows.h>

namespace Common {

void InitSharedHeader(SharedObjectHeader* header, const ObjectTable* counterTable,
                      const ObjectTable* handleTable)
{
    header->counterTable = counterTable;
    header->referenceCount = 0;
    header->handleTable = handleTable;
    header->handlePart = HandleOf(header);
}

void AddRefShared(RawHandle handle)
{
    if (!handle)
        return;
    InterlockedIncrement(&HeaderOf(handle)->referenceCount);
}

void ReleaseShared(RawHandle handle)
{
    if (!handle)
        return;
    SharedObjectHeader* header = HeaderOf(handle);
    // Decide by the returned value: another thread could change the count before a second read.
    if (InterlockedDecrement(&header->referenceCount) != 0)
        return;
    header->counterTable->destroy(header, 1);
}

long SharedReferenceCount(RawHandle handle)
{
    return handle ? HeaderOf(handle)->referenceCount : 0;
}

}  // namespace Common
