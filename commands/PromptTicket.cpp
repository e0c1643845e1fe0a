#include "commands/PromptTicket.h"

#include <map>
#include <vector>

namespace {

// One address's tickets: the open one, if any, and the messages posted for
// that address that no window has taken yet. A late message of a withdrawn
// ticket may meet a newer ticket at the same address; it then asks the newer
// question, and the newer message finds it claimed.
struct Entry {
    PromptTicket* ticket = nullptr;
    int pending = 0;
};

struct Table {
    CRITICAL_SECTION lock;
    std::map<const void*, Entry> entries;
    std::uint64_t nextSerial = 0;
    Table() { ::InitializeCriticalSection(&lock); }
    ~Table() { ::DeleteCriticalSection(&lock); }
};

Table& TheTable()
{
    static Table table;
    return table;
}

class Hold {
public:
    Hold() { ::EnterCriticalSection(&TheTable().lock); }
    ~Hold() { ::LeaveCriticalSection(&TheTable().lock); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

void EraseWhenUnused(std::map<const void*, Entry>::iterator at)
{
    if (!at->second.ticket && at->second.pending <= 0)
        TheTable().entries.erase(at);
}

} // namespace


PromptTicket::PromptTicket(const void* record)
    : record_(record), answered_(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    Hold hold;
    Table& table = TheTable();
    serial_ = ++table.nextSerial;
    Entry& entry = table.entries[record];
    entry.ticket = this;
    ++entry.pending;
}

PromptTicket::~PromptTicket()
{
    Withdraw();
    if (answered_)
        ::CloseHandle(answered_);
}

void PromptTicket::PostFailed()
{
    Hold hold;
    auto at = TheTable().entries.find(record_);
    if (at == TheTable().entries.end())
        return;
    --at->second.pending;
    EraseWhenUnused(at);
}

void PromptTicket::Withdraw()
{
    Hold hold;
    if (state_ == State::Withdrawn)
        return;
    state_ = State::Withdrawn;
    auto at = TheTable().entries.find(record_);
    if (at == TheTable().entries.end() || at->second.ticket != this)
        return;
    at->second.ticket = nullptr;
    EraseWhenUnused(at);
}

PromptTicket::Outcome PromptTicket::Wait(HANDLE shared, const HANDLE* stops, std::size_t stopCount)
{
    if (!answered_) {
        Withdraw();
        return Outcome::Failed;
    }
    std::vector<HANDLE> handles {answered_};
    if (shared)
        handles.push_back(shared);
    const std::size_t firstStop = handles.size();
    for (std::size_t i = 0; i < stopCount; ++i)
        if (stops[i])
            handles.push_back(stops[i]);
    for (;;) {
        const DWORD woken = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                                     INFINITE);
        const std::size_t index = woken - WAIT_OBJECT_0;
        if (woken == WAIT_FAILED || index >= handles.size()) {
            Withdraw();
            return Outcome::Failed;
        }
        Hold hold;
        if (state_ == State::Answered || (state_ == State::Open && index != 0 && index < firstStop)) {
            // Answered through the ticket, or by an answerer that wrote the
            // record directly before anyone claimed it.
            Withdraw();
            return Outcome::Answered;
        }
        if (index >= firstStop) {
            Withdraw();
            return Outcome::Stopped;
        }
        // The shared event was set while a window holds the ticket: that
        // window writes the answer back next; wait for it (or a stop).
        handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

PromptTicket::Claim PromptTicket::ClaimRecord(const void* record, const std::function<void()>& copyOut)
{
    Claim claim;
    Hold hold;
    auto at = TheTable().entries.find(record);
    if (at == TheTable().entries.end())
        return claim;
    --at->second.pending;
    PromptTicket* ticket = at->second.ticket;
    if (!ticket || ticket->state_ != State::Open) {
        EraseWhenUnused(at);
        claim.kind = Claim::Dropped;
        return claim;
    }
    ticket->state_ = State::Claimed;
    claim.kind = Claim::Claimed;
    claim.serial = ticket->serial_;
    if (copyOut)
        copyOut();
    return claim;
}

bool PromptTicket::AnswerRecord(const void* record, const Claim& claim, const std::function<void()>& copyIn)
{
    if (claim.kind != Claim::Claimed)
        return false;
    Hold hold;
    auto at = TheTable().entries.find(record);
    if (at == TheTable().entries.end())
        return false;
    PromptTicket* ticket = at->second.ticket;
    if (!ticket || ticket->serial_ != claim.serial || ticket->state_ != State::Claimed)
        return false;
    if (copyIn)
        copyIn();
    ticket->state_ = State::Answered;
    ::SetEvent(ticket->answered_);
    return true;
}

std::size_t PromptTicket::GetTrackedCount()
{
    Hold hold;
    return TheTable().entries.size();
}
