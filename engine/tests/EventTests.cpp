// The engine's event channel: the records of caller events, the relay of
// plug-in events, and stop requests towards the plug-in.

#include "engine/WorkSpace.h"
#include "support/EngineTestSupport.h"
#include "support/TestWorkSpace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using srnd::ResultWord;
using srnd::Testing::EventLog;
using srnd::Testing::TestWorkSpace;
using Words = std::vector<std::uint32_t>;

// Raises one event of each kind straight from the workspace and compares the logged words with the
// record layout the callback relies on. Nine calls must give nine events in the same order.
TEST(EngineEventTest, EventsCarryTheirRecords)
{
    TestWorkSpace origin;
    EventLog log;
    log.Attach(origin);
    int user = 0;
    origin.BeginPhase(3);
    origin.EndPhase(3, 0x2001200);
    origin.RaiseItemBegin(7, srnd::kItemTest);
    origin.RaiseItemEnd(7, srnd::kItemTest, 0x2000000);
    origin.RaiseError(2, srnd::kErrorArchive, 0x1000A00, 11, 12);
    // The arguments are done, then total, but the record has the total first, each as low word and
    // high word. 0x100000002 becomes 2, 1 and 0x300000004 becomes 4, 3.
    origin.RaiseProgress(srnd::kProgressEntry, 0x100000002ull, 0x300000004ull);
    origin.RaiseVolumeNaming(&user, L"{name}.z{n}", 1);
    origin.RaiseVolumeChanged(3, 0, 0xFFFFFFFF, 0xFFFFFFFF);
    std::uint32_t proceed = 1;
    origin.RaiseNotice(L"a\\b.txt", &proceed);

    const auto events = log.Events();
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].words, (Words{3}));
    EXPECT_EQ(events[1].words, (Words{3, 0x2001200}));
    EXPECT_EQ(events[2].words, (Words{7, 6}));
    EXPECT_EQ(events[3].words, (Words{7, 6, 0x2000000}));
    // The fourth word is filled with 0 by RaiseError; the caller's last two arguments follow it.
    EXPECT_EQ(events[4].words, (Words{2, 1, 0x1000A00, 0, 11, 12}));
    EXPECT_EQ(events[5].words, (Words{1, 0, 4, 3, 2, 1}));  // kind, -, total low/high, done low/high
    EXPECT_EQ(events[6].code, srnd::kEventVolumeNaming);
    EXPECT_EQ(events[6].pointer, &user);
    EXPECT_EQ(events[6].text, L"{name}.z{n}");
    EXPECT_EQ(events[6].words, (Words{1}));
    EXPECT_EQ(events[7].words, (Words{3, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(events[8].text, L"a\\b.txt");

    // The status record follows item ends and errors.
    EXPECT_EQ(origin.GetLastStatus().item, 2u);
    EXPECT_EQ(origin.GetLastStatus().level, 1u);
    // The error came after the end of item 7, so its status replaces 0x2000000. The progress,
    // volume and notice events raised later leave it alone.
    EXPECT_EQ(origin.GetStatus(), 0x1000A00u);
}

TEST(EngineEventTest, ChannelWithoutCallbackOrUserWordGoesOn)
{
    TestWorkSpace origin;
    EXPECT_EQ(origin.BeginPhase(1), 1u);
    // Not null at the start, to show that RequestText clears the pointer when nobody can answer.
    const wchar_t* text = L"untouched";
    EXPECT_EQ(origin.RequestText(0, 1, 0, &text), 1u);
    EXPECT_EQ(text, nullptr);

    EventLog log;
    // A callback without a user word must behave like no callback at all: raising an event answers
    // 1 and the job goes on.
    origin.SetEventSink(&EventLog::Callback, nullptr);  // no user word
    EXPECT_EQ(origin.RaiseError(0, 2, 0x2000000, 0, 0), 1u);
    EXPECT_TRUE(log.Events().empty());

    // After Reset the sink the command layer set still works.
    log.Attach(origin);
    // Reset keeps the caller's sink, whereas it drops the callback a plug-in has registered.
    origin.Reset();
    origin.BeginPhase(4);
    EXPECT_EQ(log.Codes(), (Words{srnd::kEventPhaseBegin}));
}

TEST(EngineEventTest, RelayForwardsPluginEvents)
{
    TestWorkSpace origin;
    EventLog log;
    log.Attach(origin);
    // Plays the plug-in: the workspace travels as the context word, as it would with a real
    // callback.
    auto relay = [&origin](std::uint32_t code, void* record) {
        return srnd::WorkSpace::RelayFromPlugin(code, record, &origin);
    };

    srnd::ItemBeginRecord begin{4, 2};
    EXPECT_EQ(relay(srnd::kEventItemBegin, &begin), 1u);
    // The 99 does not reach the caller: the forwarded record has 0 in that place, like the errors
    // the engine raises itself.
    srnd::ErrorRecord error{4, srnd::kErrorEntry, 0x2000000, 99, 5, 6};
    EXPECT_EQ(relay(srnd::kEventError, &error), 1u);
    srnd::ItemEndRecord end{4, 2, 1};  // the plug-in says success
    relay(srnd::kEventItemEnd, &end);
    // The begin of the next item forgets the error of item 4, so item 5 can end with its own
    // result.
    srnd::ItemBeginRecord nextBegin{5, 2};
    relay(srnd::kEventItemBegin, &nextBegin);
    srnd::ItemEndRecord nextEnd{5, 2, 1};
    relay(srnd::kEventItemEnd, &nextEnd);

    // An error record whose status is success is refused with 0x200 and not forwarded, so it is
    // missing from the nine events counted below.
    srnd::ErrorRecord success{0, 1, 1, 0, 0, 0};
    EXPECT_EQ(relay(srnd::kEventError, &success), 0x200u);
    srnd::ErrorRecord warning{0, 1, 0x2000003, 0, 0, 0};
    EXPECT_EQ(relay(srnd::kEventError, &warning), 1u);

    srnd::ProgressRecord progress{2, 0, 100, 0, 40, 0};
    relay(srnd::kEventProgress, &progress);
    srnd::VolumeChangedRecord volume{2, {0, 7, 8}};
    relay(srnd::kEventVolumeChanged, &volume);

    log.passwords = {L"pw"};
    // The answer goes back through the plug-in's own record: the relay writes the text pointer
    // into it.
    srnd::TextRequestRecord request{9, 0, 2, nullptr};
    relay(srnd::kEventTextRequest, &request);
    ASSERT_NE(request.text, nullptr);
    EXPECT_STREQ(request.text, L"pw");

    // Phase begins and volume naming are not accepted from a plug-in and are refused just like the
    // unknown code 99. So is any event without a workspace as context.
    srnd::PhaseBeginRecord phase{1};
    EXPECT_EQ(relay(srnd::kEventPhaseBegin, &phase), 0x200u);
    EXPECT_EQ(relay(srnd::kEventVolumeNaming, &phase), 0x200u);
    EXPECT_EQ(relay(99, &phase), 0x200u);
    EXPECT_EQ(srnd::WorkSpace::RelayFromPlugin(srnd::kEventItemBegin, &begin, nullptr), 0x200u);

    const auto events = log.Events();
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[1].words, (Words{4, 2, 0x2000000, 0, 5, 6}));
    EXPECT_EQ(events[2].words, (Words{4, 2, 0x2000000}));  // the item with the error ends with it
    EXPECT_EQ(events[4].words, (Words{5, 2, 1}));          // the next one with its own result
    EXPECT_EQ(events[5].words, (Words{0, 1, 0x2000003, 0, 0, 0}));
    EXPECT_EQ(events[6].words, (Words{2, 0, 100, 0, 40, 0}));
    EXPECT_EQ(events[7].words, (Words{2, 0, 7, 8}));
    EXPECT_EQ(events[8].words, (Words{9, 0, 2}));
    // The warning is the last error that was accepted; the refused success record has left no
    // trace here.
    EXPECT_EQ(origin.GetLastPluginError().status, 0x2000003u);
}

struct SinkLog {
    std::vector<std::pair<std::uint32_t, std::int32_t>> calls;
    ResultWord answer = 1;
};

// Stands in for the plug-in's callback. It logs the code and the first 32-bit word of the record,
// or -1 when there is no record, and returns the answer the test has set.
ResultWord __cdecl RecordingSink(std::uint32_t code, void* record, void* context)
{
    auto* log = static_cast<SinkLog*>(context);
    log->calls.push_back({code, record ? *static_cast<std::int32_t*>(record) : -1});
    return log->answer;
}

TEST(EngineEventTest, StopCodeReachesTheOpenPlugin)
{
    TestWorkSpace origin;
    // Before an archive is open nothing happens.
    EXPECT_EQ(origin.SetStopCode(0xF00), 1u);
    EXPECT_EQ(origin.GetRunState(), 1);

    SinkLog sink;
    sink.answer = 0x301;
    origin.RegisterFormatSink(&RecordingSink, &sink);
    // The plug-in's own answer is passed on to whoever asked for the stop.
    EXPECT_EQ(origin.SetStopCode(0xF00), 0x301u);
    EXPECT_EQ(origin.GetRunState(), 0xF00);
    EXPECT_EQ(origin.NotifyFormat(), 0x301u);
    // 102 carries the stop code as its record; 101 is the notification and comes without one.
    // Registering made no call of its own, since no stop was waiting.
    EXPECT_EQ(sink.calls, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{102, 0xF00}, {101, -1}}));

    // A phase begin starts over; Reset drops the plug-in's callback.
    origin.BeginPhase(1);
    EXPECT_EQ(origin.GetRunState(), 1);
    origin.Reset();
    EXPECT_EQ(origin.SetStopCode(0xF00), 1u);
    // Still the two calls from before: the stop after Reset found no callback.
    EXPECT_EQ(sink.calls.size(), 2u);
}

// A stop asked for while a job runs but before the plug-in has given its
// callback is kept and handed over as soon as it does.
TEST(EngineEventTest, StopBeforeThePluginRegistersIsNotLost)
{
    TestWorkSpace origin;
    // This makes the difference to the first stop of the test above: with a phase running,
    // SetStopCode stores the code even though no callback is there yet.
    origin.BeginPhase(1);
    EXPECT_EQ(origin.SetStopCode(0xF00), 1u);
    EXPECT_EQ(origin.GetRunState(), 0xF00);
    SinkLog sink;
    origin.RegisterFormatSink(&RecordingSink, &sink);
    EXPECT_EQ(sink.calls, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{102, 0xF00}}));
    origin.EndPhase(1, 0xF00);
}

// Shared by the job thread, which switches registered, and the stopping thread, which runs the
// callback; hence the atomics.
struct GuardedSink {
    std::atomic<bool> registered{false};
    std::atomic<int> callsWhileGone{0};
    std::atomic<int> calls{0};
};

ResultWord __cdecl GuardedCall(std::uint32_t, void*, void* context)
{
    auto* sink = static_cast<GuardedSink*>(context);
    ++sink->calls;
    // Being called at all while the flag is down is the error counted here.
    if (!sink->registered.load())
        ++sink->callsWhileGone;
    return 1;
}

// The job thread drops the plug-in's callback before the archive goes; a stop
// from the other thread never calls a plug-in whose callback was dropped.
TEST(EngineEventTest, StopFromAnotherThreadNeverCallsADroppedPlugin)
{
    TestWorkSpace origin;
    GuardedSink sink;
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        while (!done.load())
            origin.SetStopCode(0xF00);
    });
    for (int i = 0; i < 3000; ++i) {
        // The flag goes up before the callback is registered and down after it has been dropped,
        // so it is up for the whole time a call is allowed. A call that sees it down proves that
        // RegisterFormatSink returned while the old callback could still run. The many rounds give
        // the two threads a chance to meet at that moment.
        sink.registered = true;
        origin.RegisterFormatSink(&GuardedCall, &sink);
        origin.RegisterFormatSink(nullptr, nullptr);
        sink.registered = false;
    }
    // Must come before the join, or the stopping thread would never leave its loop.
    done = true;
    stopper.join();
    EXPECT_EQ(sink.callsWhileGone.load(), 0);
}

}  // namespace
