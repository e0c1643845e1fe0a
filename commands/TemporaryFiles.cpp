/*
 * Keeps shared entries in a map by identifier, where single calls take the lock themselves and a
 * walk with TakeNext relies on the caller holding it.
 */
#include "commands/TemporaryFiles.h"

namespace {

class Hold {
public:
    explicit Hold(Base::WinCriticalSectionImpl& lock) : lock_(lock) { lock_.Lock(); }
    ~Hold() { lock_.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Base::WinCriticalSectionImpl& lock_;
};

} // namespace

// The cursor can start from entries_ because that member is declared, and so built, before it.
TemporaryFiles::TemporaryFiles(const std::wstring& baseFolder) : cursor_(entries_.end()), baseFolder_(baseFolder) {}

TemporaryFiles::~TemporaryFiles() = default;

Base::ResultWord TemporaryFiles::Add(const EntryPointer& entry)
{
    if (!entry || entry->entryId == -1)
        return Base::Result::BadArgument;
    Hold hold(lock_);
    entries_[entry->entryId] = entry;
    return Base::Result::Success;
}

TemporaryFiles::EntryPointer TemporaryFiles::Find(std::int32_t entryId)
{
    Hold hold(lock_);
    const auto found = entries_.find(entryId);
    return found == entries_.end() ? nullptr : found->second;
}

TemporaryFiles::EntryPointer TemporaryFiles::TakeNext()
{
    if (cursor_ == entries_.end())
        return nullptr;
    // The cursor steps on before the entry is returned, so successive calls go through the
    // identifiers in ascending order.
    return (cursor_++)->second;
}

std::size_t TemporaryFiles::GetCount()
{
    Hold hold(lock_);
    return entries_.size();
}
