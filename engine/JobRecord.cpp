/*
 * Copies and empties the description a job works from. Both methods treat the raw pointers as
 * borrowed: a copy points at the same devices, collections and item words, and Clear nulls them
 * without closing a handle.
 */
#include "engine/JobRecord.h"

namespace srnd {

void JobRecord::CopyFrom(const JobRecord& other)
{
    using Common::Variant::ObjectBase;
    ObjectBase::Assign(sourceArchive, other.sourceArchive);
    ObjectBase::Assign(jobArchive, other.jobArchive);
    // Assigned only when bound: if the source has no format object, this record keeps the one it
    // already held, so reuse for an unrelated job needs Clear first.
    if (other.sourceFormat.IsBound())
        sourceFormat.Assign(other.sourceFormat);
    if (other.jobFormat.IsBound())
        jobFormat.Assign(other.jobFormat);
    inputDevice = other.inputDevice;
    outputDevice = other.outputDevice;
    formats = other.formats;
    coders = other.coders;
    inputTable = other.inputTable;
    outputTable = other.outputTable;
    inputItem = other.inputItem;
    outputItem = other.outputItem;
    inputHandle = other.inputHandle;
    outputHandle = other.outputHandle;
    origin = other.origin;
    repairMode = other.repairMode;
}

void JobRecord::Clear()
{
    sourceArchive.Reset();
    jobArchive.Reset();
    sourceFormat.Reset();
    jobFormat.Reset();
    inputDevice = nullptr;
    outputDevice = nullptr;
    formats = nullptr;
    coders = nullptr;
    inputTable = {};
    outputTable = {};
    inputItem = nullptr;
    outputItem = nullptr;
    inputHandle = nullptr;
    outputHandle = nullptr;
    origin = nullptr;
    repairMode = 0;
}

}  // namespace srnd
