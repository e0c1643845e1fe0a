// Step scripts: how texts compile, how the walk follows loops and groups,
// how leaving a loop continues, and what Run answers around Begin and End.

#include "common/tests/support/FakeFormatLinker.h"
#include "engine/Sequencer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using srnd::ResultWord;
using srnd::SeqScripter;
using Codes = std::vector<std::int32_t>;

struct CompileCase {
    const wchar_t* text;
    Codes codes;
};

TEST(SeqScripterTest, CompilesTokensAndBrackets)
{
    const CompileCase cases[] = {
        {L"[01]", {100, 300, 1, 301, 101}},
        {L"(0102)", {200, 400, 1, 2, 401, 201}},
        {L"01[02]03", {1, 100, 300, 2, 301, 101, 3}},
        {L"0A", {0}},
        {L"A1", {0}},
        {L"01 02", {1, 0, 2}},   // a lone blank is a code-0 step
        {L"1 2", {1, 2}},        // the blank belongs to the token that begins with 1
        {L"123", {12, 3}},
        {L"7x", {7}},
        {L"[(01)02]03", {100, 300, 200, 400, 1, 401, 201, 2, 301, 101, 3}},
    };
    for (const CompileCase& c : cases) {
        SeqScripter script;
        script.Compile(c.text);
        EXPECT_EQ(script.GetCodes(), c.codes) << c.text;
    }
}

TEST(SeqScripterTest, StartPositionsOnTheFirstCodeToRun)
{
    SeqScripter script;
    script.Compile(L"[01]");
    ASSERT_TRUE(script.Start());
    EXPECT_EQ(script.GetCode(), 300);
    EXPECT_EQ(script.GetLoopStack(), std::vector<std::uint32_t>{0});

    SeqScripter empty;
    empty.Compile(L"");
    EXPECT_FALSE(empty.Start());
    EXPECT_TRUE(empty.GetLoopStack().empty());
    EXPECT_EQ(empty.GetPosition(), 0u);
}

// Scripts that cannot be walked are refused when they are loaded, so no walk
// ever starts from an undefined position.
TEST(SeqScripterTest, LoadRefusesScriptsThatCannotBeWalked)
{
    struct LoadCase {
        const wchar_t* text;
        ResultWord answer;
    };
    const LoadCase cases[] = {
        {nullptr, 0x200},
        {L"", srnd::Result::StepScriptInvalid},
        {L"[", srnd::Result::StepScriptInvalid},
        {L"[]", srnd::Result::StepScriptInvalid},
        {L"[()]", srnd::Result::StepScriptInvalid},
        {L"01]", srnd::Result::StepScriptInvalid},
        {L"[01", srnd::Result::StepScriptInvalid},
        {L"(01]", srnd::Result::StepScriptInvalid},
        {L"[01)", srnd::Result::StepScriptInvalid},
        {L"01)(02", srnd::Result::StepScriptInvalid},
        {L"[01]", 1},
        {L",", 1},  // one code-0 step
    };
    for (const LoadCase& c : cases) {
        SeqScripter script;
        EXPECT_EQ(script.Load(c.text), c.answer) << (c.text ? c.text : L"(null)");
        if (c.answer != 1) {
            EXPECT_EQ(script.GetCount(), 0u);
        }
    }
}

// A sequencer that logs every dispatched slot; a step answers from its table
// (1 when absent) and an answer of 0x301 makes FilterResult leave the loop.
class RecordingSequencer : public srnd::Sequencer {
public:
    ResultWord Begin() override
    {
        log.push_back(L"Begin");
        return beginAnswer;
    }
    ResultWord EnterLoop() override { return Logged(L"EnterLoop"); }
    ResultWord LeaveLoop() override { return Logged(L"LeaveLoop"); }
    ResultWord EnterGroup() override { return Logged(L"EnterGroup"); }
    ResultWord LeaveGroup() override { return Logged(L"LeaveGroup"); }
    ResultWord StepZero() override { return Logged(L"0"); }
    ResultWord Step(std::int32_t code) override
    {
        const std::wstring name = std::to_wstring(code);
        log.push_back(name);
        const int pass = ++passes[code];
        const auto found = answers.find({code, pass});
        return found == answers.end() ? 1 : found->second;
    }
    ResultWord FilterResult(ResultWord result) override
    {
        if (result == 0x301)
            script.LeaveLoop();
        return result == 0x301 ? 1 : result;
    }
    ResultWord End() override
    {
        log.push_back(L"End");
        return endAnswer;
    }

    std::vector<std::wstring> log;
    std::map<std::pair<std::int32_t, int>, ResultWord> answers;  // (code, pass) -> answer
    std::map<std::int32_t, int> passes;
    ResultWord beginAnswer = 1;
    ResultWord endAnswer = 1;

private:
    ResultWord Logged(const wchar_t* name)
    {
        log.push_back(name);
        return 1;
    }
};

// Builds a prepared job over a stand-in native format whose archive carries the script.
class SequencerTest : public ::testing::Test {
protected:
    ResultWord PrepareWith(srnd::Sequencer& sequencer, const wchar_t* script)
    {
        format_.SetLinker(&linker_);
        EXPECT_EQ(format_.Create(0), 1u);
        srnd::JobRecord job;
        job.jobFormat.Assign(format_);
        job.jobArchive.Create();
        if (script)
            job.jobArchive.SetString(Common::Helper::ArchiveInfo::kStepScript, script);
        return sequencer.Prepare(job);
    }

    Common::Testing::FakeFormatLinker linker_;
    Common::Format::Object format_;
};

TEST_F(SequencerTest, PrepareNeedsAFormatInstanceAndAScriptThatLoads)
{
    RecordingSequencer empty;
    srnd::JobRecord bare;
    EXPECT_EQ(empty.Prepare(bare), 0x200u);
    EXPECT_EQ(empty.Run(), 0xE00u);
    EXPECT_EQ(empty.RunScript(), 0xE00u);
    EXPECT_EQ(empty.CreateDecryptor(1), 0xE00u);

    RecordingSequencer missing;
    EXPECT_EQ(PrepareWith(missing, nullptr), 0xE00u);
    RecordingSequencer unbalanced;
    EXPECT_EQ(PrepareWith(unbalanced, L"[01"), srnd::Result::StepScriptInvalid);
    EXPECT_FALSE(unbalanced.IsPrepared());
    EXPECT_EQ(unbalanced.Run(), 0xE00u);
    EXPECT_TRUE(unbalanced.log.empty());
}

struct WalkCase {
    const wchar_t* script;
    std::map<std::pair<std::int32_t, int>, ResultWord> answers;
    std::vector<std::wstring> expected;
};

TEST_F(SequencerTest, WalksLoopsAndLeavesThemAsTheFilterSays)
{
    const WalkCase cases[] = {
        // Leaving after the last step inside skips LeaveLoop and the jump back.
        {L"[0102]03", {{{2, 1}, 0x301}}, {L"Begin", L"EnterLoop", L"1", L"2", L"3", L"End"}},
        // Two passes, then the leave.
        {L"[01]02",
         {{{1, 2}, 0x301}},
         {L"Begin", L"EnterLoop", L"1", L"LeaveLoop", L"EnterLoop", L"1", L"2", L"End"}},
        // Inner group left by step 1; later the outer loop left by step 2.
        {L"[(01)02]03",
         {{{1, 1}, 0x301}, {{2, 1}, 0x301}},
         {L"Begin", L"EnterLoop", L"EnterGroup", L"1", L"2", L"3", L"End"}},
        // Leaving the group with a step still inside it: that step and
        // LeaveGroup run, then the walk goes on at the outer loop's start.
        {L"[(0102)03]04",
         {{{1, 1}, 0x301}, {{2, 2}, 0x301}, {{3, 1}, 0x301}},
         {L"Begin", L"EnterLoop", L"EnterGroup", L"1", L"2", L"LeaveGroup", L"EnterLoop", L"EnterGroup", L"1",
          L"2", L"3", L"4", L"End"}},
        // A loop left with a step still following it and no outer loop: the
        // walk goes on after the loop's end.
        {L"[0102]03",
         {{{1, 1}, 0x301}},
         {L"Begin", L"EnterLoop", L"1", L"2", L"LeaveLoop", L"3", L"End"}},
        {L"01 02", {}, {L"Begin", L"1", L"0", L"2", L"End"}},
    };
    for (const WalkCase& c : cases) {
        RecordingSequencer sequencer;
        ASSERT_EQ(PrepareWith(sequencer, c.script), 1u) << c.script;
        sequencer.answers = c.answers;
        EXPECT_EQ(sequencer.Run(), 1u) << c.script;
        EXPECT_EQ(sequencer.log, c.expected) << c.script;
    }
}

TEST_F(SequencerTest, RunAlwaysEndsAndAnswersTheFirstFailure)
{
    RecordingSequencer failingBegin;
    ASSERT_EQ(PrepareWith(failingBegin, L"01"), 1u);
    failingBegin.beginAnswer = 0x2000E00;
    failingBegin.endAnswer = 5;
    EXPECT_EQ(failingBegin.Run(), 0x2000E00u);
    EXPECT_EQ(failingBegin.log, (std::vector<std::wstring>{L"Begin", L"End"}));

    RecordingSequencer failingStep;
    ASSERT_EQ(PrepareWith(failingStep, L"[0102]03"), 1u);
    failingStep.answers = {{{2, 1}, 0xF00}};
    failingStep.endAnswer = 7;
    EXPECT_EQ(failingStep.Run(), 0xF00u);
    EXPECT_EQ(failingStep.log, (std::vector<std::wstring>{L"Begin", L"EnterLoop", L"1", L"2", L"End"}));

    RecordingSequencer succeeding;
    ASSERT_EQ(PrepareWith(succeeding, L"01"), 1u);
    succeeding.endAnswer = 0x2000003;
    EXPECT_EQ(succeeding.Run(), 0x2000003u);
}

}  // namespace
