#pragma once
// A question a thread posts to a window of another thread, with its record
// kept by the asking thread (often on its stack). The asker opens a ticket for
// the record before it posts; the window claims the ticket before it reads the
// record and writes the answer back only while the ticket is still open. An
// asker that is stopped while it waits withdraws its ticket and goes on: a
// message still queued, or a dialog still open, then finds the ticket gone and
// drops the answer, so nothing ever writes into a record that is no longer
// there.
//
// Tickets are found by the record's address. A record posted without a ticket
// (or sent, the sender blocking until the answer) is untracked and handled as
// it stands.

#include <windows.h>

#include <cstdint>
#include <functional>

class PromptTicket {
public:
    // Opens the ticket; the asker posts exactly one message for the record
    // after this, or calls PostFailed.
    explicit PromptTicket(const void* record);
    PromptTicket(const PromptTicket&) = delete;
    PromptTicket& operator=(const PromptTicket&) = delete;
    // Withdraws the ticket when Wait did not already.
    ~PromptTicket();

    // The message could not be posted: no window will come for the record.
    void PostFailed();

    enum class Outcome { Answered, Stopped, Failed };
    // Waits until the window answered, or until one of `stops` is set; a
    // stopped wait withdraws the ticket first. `shared` (may be null) is an
    // event that answerers writing into the record directly set: when it is
    // set while no window has claimed the ticket, the record is taken as it
    // stands. Null entries of `stops` are left out.
    Outcome Wait(HANDLE shared, const HANDLE* stops, std::size_t stopCount);

    // Window side, for a posted message carrying `record`.
    struct Claim {
        enum Kind { Untracked, Claimed, Dropped } kind = Untracked;
        std::uint64_t serial = 0;
    };
    // Takes the open ticket of the record and runs `copyOut` under the lock,
    // where it may read the record. Dropped when the asker withdrew (or
    // another message claimed it); the record must not be touched then.
    static Claim ClaimRecord(const void* record, const std::function<void()>& copyOut);
    // Runs `copyIn` under the lock, where it may write the record, and wakes
    // the asker, unless the claimed ticket was withdrawn meanwhile: then
    // nothing is written. False when the answer was dropped.
    static bool AnswerRecord(const void* record, const Claim& claim, const std::function<void()>& copyIn);

    // Records with a ticket or with messages still on their way (tests).
    static std::size_t GetTrackedCount();

private:
    enum class State { Open, Claimed, Answered, Withdrawn };
    void Withdraw();

    const void* record_;
    std::uint64_t serial_;
    State state_ = State::Open;
    HANDLE answered_;
};
