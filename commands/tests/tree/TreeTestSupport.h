#pragma once
// What the tree-adding tests share: the trees the host made
// (make_tree_sources.py), a mode manager that answers the adders' questions
// from a script on the UI thread, as the mode controllers do with dialogs,
// and a recursive copy for tests that change a tree.

#include "commands/CmdWinModifyBase.h"
#include "ui/controllers/ModeManager.h"
#include "ui/controllers/NamespaceAdder.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace TreeTest {

// <build>\test-data\commands-tree\ and its results\ folder.
std::wstring TreeSources();
std::wstring TreeResults();

// Answers 32793 and 32794 on the UI thread through the functions a test
// sets, and keeps a copy of every question it was asked.
class ScriptedModeManager : public ModeManager {
public:
    LRESULT HandleWorkerMessage(UINT message, WPARAM first, LPARAM second) override;
    void PromptOverwrite(OverwritePrompt& prompt) override;

    std::function<void(OverwritePrompt&)> answerOverwrite;
    std::function<void(FileConflictQuery&)> answerFile;
    std::function<void(FolderConflictQuery&)> answerFolder;
    std::vector<OverwritePrompt> overwriteQuestions;
    std::vector<FileConflictQuery> fileQuestions;
    std::vector<FolderConflictQuery> folderQuestions;
};

// Copies a folder tree; false when anything could not be copied.
bool CopyTree(const std::wstring& from, const std::wstring& to);

// Writes the entry list a host check expects of an archive of results\.
void ExpectEntries(const std::wstring& archive, const std::vector<std::string>& lines);

} // namespace TreeTest
