/*
 * Plays the user's part while a job adds folder trees, and prepares and describes the files around
 * it. Each conflict question is copied into a list and then passed to the test's function, which
 * writes its answer into the asker's own object. Messages it does not script go on to the real
 * mode manager.
 */
#include "tree/TreeTestSupport.h"

#include "app/Mediator.h"
#include "platform/UniqueHandle.h"

namespace TreeTest {

std::wstring TreeSources()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\commands-tree\\";
}

std::wstring TreeResults()
{
    return TreeSources() + L"results\\";
}

void ScriptedModeManager::PromptOverwrite(OverwritePrompt& prompt)
{
    // Copied before the answer is filled in, so the list shows the question as it was asked.
    overwriteQuestions.push_back(prompt);
    if (answerOverwrite)
        answerOverwrite(prompt);
    // The worker waits for this, whichever thread it added on.
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetPromptAnsweredEvent().Set(true);
}

LRESULT ScriptedModeManager::HandleWorkerMessage(UINT message, WPARAM first, LPARAM second)
{
    // The existing-entry question goes through the controller's own
    // dispatch, which asks it only while its asker still waits.
    if (message == JobMessage::FileConflict && second != CmdWinModifyBase::kOverwritePromptTag) {
        // The message carries a pointer to the asker's query. With no answer function set, the
        // query goes back just as it came.
        auto* query = reinterpret_cast<FileConflictQuery*>(first);
        fileQuestions.push_back(*query);
        if (answerFile)
            answerFile(*query);
        return 0;
    }
    if (message == JobMessage::FolderConflict) {
        auto* query = reinterpret_cast<FolderConflictQuery*>(first);
        folderQuestions.push_back(*query);
        if (answerFolder)
            answerFolder(*query);
        return 0;
    }
    return ModeManager::HandleWorkerMessage(message, first, second);
}

// An existing target folder is merged into: the failed creation is ignored and files of the same
// name are overwritten. A missing source answers false, though the target folder may have been
// made by then.
bool CopyTree(const std::wstring& from, const std::wstring& to)
{
    ::CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    Base::UniqueFindHandle search(::FindFirstFileW((from + L"\\*").c_str(), &found));
    if (!search)
        return false;
    bool copied = true;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // The copy stands before "&& copied" so that it runs even after a failure. If the second
        // of three files fails, the third is still copied and the answer is false.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            copied = CopyTree(from + L"\\" + name, to + L"\\" + name) && copied;
        else
            copied = ::CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && copied;
    } while (::FindNextFileW(search.get(), &found));
    return copied;
}

void ExpectEntries(const std::wstring& archive, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // Lands beside the archive, so a.zip gets a.zip.expected, and replaces an earlier list.
    Base::UniqueHandle file(
        ::CreateFileW((archive + L".expected").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace TreeTest
