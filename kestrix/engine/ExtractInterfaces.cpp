/*
 * Fills, copies, exchanges and releases a job's set of front-end callback pointers. One object is
 * queried for each interface in turn, and copy assignment builds a temporary copy, empties the
 * target, then swaps the two.
 */
#include "kestrix/engine/ExtractInterfaces.h"

#include <utility>

namespace NKestrix {

namespace {

template <class Interface>
void QueryFrom(IUnknown* object, TComPtr<Interface>& out)
{
    out.Reset();
    // The HRESULT can be dropped: by COM's rules a failed query yields null, which the set allows
    // for any member.
    if (object)
        object->QueryInterface(InterfaceTraits<Interface>::Id(), reinterpret_cast<void**>(out.Out()));
}

} // namespace

CExtractCallbackSet CExtractCallbackSet::FromObject(IUnknown* object)
{
    CExtractCallbackSet set;
    QueryFrom(object, set.targetInfo);
    QueryFrom(object, set.archiveInfo);
    QueryFrom(object, set.progress);
    QueryFrom(object, set.passwords);
    QueryFrom(object, set.itemInfo);
    QueryFrom(object, set.itemText);
    QueryFrom(object, set.results);
    return set;
}

void CExtractCallbackSet::CopyFrom(const CExtractCallbackSet& other)
{
    // Each assignment takes its reference in the set's order.
    targetInfo = other.targetInfo;
    archiveInfo = other.archiveInfo;
    progress = other.progress;
    passwords = other.passwords;
    itemInfo = other.itemInfo;
    itemText = other.itemText;
    results = other.results;
}

void CExtractCallbackSet::ReleaseAll()
{
    // Written out because assignment also needs this reverse order, while the set itself lives on.
    results.Reset();
    itemText.Reset();
    itemInfo.Reset();
    passwords.Reset();
    progress.Reset();
    archiveInfo.Reset();
    targetInfo.Reset();
}

void CExtractCallbackSet::Swap(CExtractCallbackSet& other)
{
    // In assignment this side is already empty, so the temporary ends up with nulls and its
    // destructor releases nothing.
    std::swap(targetInfo, other.targetInfo);
    std::swap(archiveInfo, other.archiveInfo);
    std::swap(progress, other.progress);
    std::swap(passwords, other.passwords);
    std::swap(itemInfo, other.itemInfo);
    std::swap(itemText, other.itemText);
    std::swap(results, other.results);
}

} // namespace NKestrix
