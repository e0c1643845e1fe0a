/*
 * Creates activity records and files them into a problem and a success list with counters.
 * BeginEntry makes a record current, the caller fills it, and EndEntry files it by its result;
 * SetLastResult can later revise the newest record and move it between the lists. all_ owns the
 * records while the other lists and current_ only point to them, so they are changed together
 * under one lock.
 */
#include "commands/ActivityCollection.h"

#include <algorithm>

ActivityCollection::~ActivityCollection()
{
    Clear();
}

bool ActivityCollection::Contains(const std::vector<ActivityLog*>& list, const ActivityLog* record)
{
    return std::find(list.begin(), list.end(), record) != list.end();
}

bool ActivityCollection::Remove(std::vector<ActivityLog*>& list, const ActivityLog* record)
{
    const auto found = std::find(list.begin(), list.end(), record);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

void ActivityCollection::Clear()
{
    ReadLock guard(*this);
    // Each record is in all_ once, so this frees them all; the other lists hold the same pointers
    // and must be emptied along with it.
    for (ActivityLog* record : all_)
        delete record;
    all_.clear();
    problems_.clear();
    successes_.clear();
    current_ = nullptr;
    problemCount_ = 0;
    successCount_ = 0;
    remarkCount_ = 0;
}

ActivityLog* ActivityCollection::BeginEntry(std::int32_t kind, std::int32_t category)
{
    auto* record = new ActivityLog(kind, category);
    ReadLock guard(*this);
    all_.push_back(record);
    // A record still current is replaced: it stays in all_, but EndEntry will not file it.
    current_ = record;
    return record;
}

void ActivityCollection::EndEntry(bool count)
{
    ReadLock guard(*this);
    ActivityLog* record = current_;
    current_ = nullptr;
    if (!record)
        return;

    if (ActivityLog::IsProblem(record->result)) {
        if (Contains(problems_, record))
            return;
        if (count)
            ++problemCount_;
        // Listed even when not counted, so the list can be longer than problemCount_.
        problems_.push_back(record);
        return;
    }
    if (!count)
        return;
    // A plain success that met a remark on the way ends with the remark.
    if (ActivityLog::HasRemark(record->remark)) {
        record->result = record->remark;
        ++remarkCount_;
    }
    if (Contains(successes_, record))
        return;
    // Folders and records not listable still raise the counter below, so successCount_ can exceed
    // the list's size.
    if (!record->isFolder && record->listable)
        successes_.push_back(record);
    ++successCount_;
}

int ActivityCollection::SetLastResult(Base::ResultWord result)
{
    ReadLock guard(*this);
    if (all_.empty())
        return 0;
    ActivityLog* record = all_.back();
    const bool wasSuccess = Base::IsSuccess(record->result);
    const bool isSuccess = Base::IsSuccess(result);
    // A record sits in one list at most, and a counter moves only with a record
    // that really joined or left its list.
    if (wasSuccess && !isSuccess) {
        if (Remove(successes_, record))
            --successCount_;
        if (!Contains(problems_, record)) {
            problems_.push_back(record);
            ++problemCount_;
        }
    } else if (!wasSuccess && isSuccess) {
        if (Remove(problems_, record))
            --problemCount_;
        if (!Contains(successes_, record)) {
            successes_.push_back(record);
            ++successCount_;
        }
    }
    // Set only for a remark, so a later plain result keeps the earlier one.
    if (ActivityLog::HasRemark(result))
        record->remark = result;
    record->result = result;
    return 1;
}

ActivityLog* ActivityCollection::GetLastEntry() const
{
    ReadLock guard(*this);
    return all_.empty() ? nullptr : all_.back();
}
