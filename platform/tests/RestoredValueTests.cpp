// Values a test changes in the prefix's registry come back as they were, also
// when the run that changed them is killed before it can put them back.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/UniqueHandle.h"
#include "platform/tests/RegistryTestKey.h"
#include "platform/tests/RestoredValue.h"

namespace {

using MektoTest::RestoredValue;

// The value's text, or "(none)" when it does not exist.
std::wstring TextOf(const std::wstring& key, const wchar_t* name)
{
    // A text that does not fit in 256 characters with its NUL, or a value of another type, also
    // makes the call fail and reads as "(none)", so the tests keep to short strings.
    wchar_t text[256] {};
    // The registry counts in bytes, here 512, not in characters.
    DWORD size = sizeof(text);
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"(none)";
    return text;
}

void SetText(const std::wstring& key, const wchar_t* name, const std::wstring& text)
{
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The name must not be null, since it becomes part of a std::wstring; the key's default value is
// asked for with an empty name, which is also how RestoredValue records it.
bool JournalHasEntryFor(const std::wstring& key, const wchar_t* name)
{
    const std::wstring entry = MektoTest::RestoredValueJournal::EntryName(HKEY_CURRENT_USER, key, name);
    // With no buffer and no size the call only tells whether the entry is there.
    return ::RegGetValueW(HKEY_CURRENT_USER, MektoTest::RestoredValueJournal::kKey, entry.c_str(), RRF_RT_ANY,
                          nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// This test program started again as a holder of one value (see the test
// programs' main), running until the test kills it.
class KilledHolder {
public:
    // The environment has to be set before the process is created, because the child gets its copy
    // at that moment. Both variables are removed afterwards so that programs started later do not
    // inherit them. The name must not be null here either.
    KilledHolder(const std::wstring& key, const wchar_t* name, const std::wstring& text)
    {
        const std::wstring eventName = L"MektoTestHoldReady-" + std::to_wstring(::GetCurrentProcessId());
        // Manual reset and not yet signalled: once set, the event stays set, so a wait that begins
        // late still sees it.
        ready_.reset(::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
        wchar_t program[MAX_PATH] {};
        ::GetModuleFileNameW(nullptr, program, MAX_PATH);
        // For the default value the name is empty, which gives "key||text". The full path is
        // handed over because a ScratchKey made in the child would carry the child's own process
        // id.
        const std::wstring request = key + L"|" + name + L"|" + text;
        ::SetEnvironmentVariableW(L"MEKTO_TEST_HOLD_VALUE", request.c_str());
        ::SetEnvironmentVariableW(L"MEKTO_TEST_HOLD_READY", eventName.c_str());
        // CreateProcessW may write into its command line, so the string cannot be const; the
        // quotes keep a path with spaces in one piece.
        std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info {};
        if (::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &info)) {
            // If the start fails, process_ stays empty, WaitUntilHolding returns false and Kill
            // does nothing.
            process_.reset(info.hProcess);
            Base::UniqueHandle thread(info.hThread);
        }
        ::SetEnvironmentVariableW(L"MEKTO_TEST_HOLD_VALUE", nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_TEST_HOLD_READY", nullptr);
    }
    // A failed ASSERT leaves the test early, and the child must not outlive it.
    ~KilledHolder() { Kill(); }

    // True once the holder has changed the value; false if it ended first.
    bool WaitUntilHolding() const
    {
        if (!process_)
            return false;
        // The event comes first because the lowest signalled index is reported: a holder that
        // signalled and then ended still counts as holding. An ended process alone gives index 1,
        // and a minute without either a timeout; both return false.
        const HANDLE either[] = {ready_.get(), process_.get()};
        return ::WaitForMultipleObjects(2, either, FALSE, 60000) == WAIT_OBJECT_0;
    }
    // Termination skips the child's destructors, so its changed value and journal entry stay
    // behind. It is also asynchronous, hence the wait: until the process has ended, the journal
    // would take the holder for a running one. The handle is dropped last, which makes a second
    // call harmless.
    void Kill()
    {
        if (!process_)
            return;
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), 60000);
        process_.reset();
    }

private:
    Base::UniqueHandle ready_;
    Base::UniqueHandle process_;
};

TEST(RestoredValue, AValueARunKilledHalfWayChangedIsPutBackByTheNextProgramThatStarts)
{
    const RegistryTest::ScratchKey scratch(L"RestoredValue");
    struct Case {
        const wchar_t* name;
        const wchar_t* before; // null: the value does not exist
    };
    // The three ways back: writing the old data, deleting a value that was not there, and the
    // default value, which is null for the registry calls but empty in the journal.
    const Case cases[] = {
        {L"Existing", L"as the user had it"},
        {L"Missing", nullptr},
        {nullptr, L"the key's default value"},
    };
    for (const Case& c : cases) {
        const std::wstring expected = c.before ? c.before : L"(none)";
        SCOPED_TRACE(c.name ? c.name : L"(default)");
        if (c.before)
            SetText(scratch.Path(), c.name, c.before);

        KilledHolder holder(scratch.Path(), c.name ? c.name : L"", L"changed by the test");
        ASSERT_TRUE(holder.WaitUntilHolding());
        EXPECT_EQ(TextOf(scratch.Path(), c.name), L"changed by the test");
        // A running holder's value is its own.
        MektoTest::PutBackValuesOfEndedRuns();
        EXPECT_EQ(TextOf(scratch.Path(), c.name), L"changed by the test");

        holder.Kill();
        // The kill by itself restores nothing, so the result below is the work of the second
        // sweep.
        EXPECT_EQ(TextOf(scratch.Path(), c.name), L"changed by the test");
        MektoTest::PutBackValuesOfEndedRuns();
        EXPECT_EQ(TextOf(scratch.Path(), c.name), expected);
        // An entry left behind would be applied again by a later sweep, over whatever the value
        // holds by then.
        EXPECT_FALSE(JournalHasEntryFor(scratch.Path(), c.name ? c.name : L""));
    }
}

TEST(RestoredValue, TheNextHolderOfTheSameValuePutsBackWhatAKilledOneLeftBeforeReadingIt)
{
    const RegistryTest::ScratchKey scratch(L"RestoredValue");
    SetText(scratch.Path(), L"Mode", L"the user's");
    {
        KilledHolder holder(scratch.Path(), L"Mode", L"a killed run's");
        ASSERT_TRUE(holder.WaitUntilHolding());
    }
    {
        // The constructor settles the dead holder's entry before it reads the value. In the other
        // order it would save "a killed run's" as the original and put that back at the end.
        const RestoredValue value(scratch.Path().c_str(), L"Mode");
        EXPECT_EQ(TextOf(scratch.Path(), L"Mode"), L"the user's");
        value.SetString(L"this run's");
        EXPECT_TRUE(JournalHasEntryFor(scratch.Path(), L"Mode"));
    }
    EXPECT_EQ(TextOf(scratch.Path(), L"Mode"), L"the user's");
    EXPECT_FALSE(JournalHasEntryFor(scratch.Path(), L"Mode"));
}

TEST(RestoredValue, ObjectsOfOneValueNestedInOneProgramEachPutBackWhatTheyFound)
{
    const RegistryTest::ScratchKey scratch(L"RestoredValue");
    SetText(scratch.Path(), L"Mode", L"the user's");
    {
        const RestoredValue outer(scratch.Path().c_str(), L"Mode");
        outer.SetString(L"outer");
        {
            // The entry belongs to this process, which is running, so the inner object takes no
            // entry of its own and saves "outer" as what it found.
            const RestoredValue inner(scratch.Path().c_str(), L"Mode");
            EXPECT_EQ(TextOf(scratch.Path(), L"Mode"), L"outer");
            inner.SetString(L"inner");
            MektoTest::PutBackValuesOfEndedRuns();
            EXPECT_EQ(TextOf(scratch.Path(), L"Mode"), L"inner");
        }
        EXPECT_EQ(TextOf(scratch.Path(), L"Mode"), L"outer");
        // The inner object must leave the entry alone: it holds "the user's", the only copy that
        // would survive if the program were killed now.
        EXPECT_TRUE(JournalHasEntryFor(scratch.Path(), L"Mode"));
    }
    EXPECT_EQ(TextOf(scratch.Path(), L"Mode"), L"the user's");
    EXPECT_FALSE(JournalHasEntryFor(scratch.Path(), L"Mode"));
}

} // namespace
