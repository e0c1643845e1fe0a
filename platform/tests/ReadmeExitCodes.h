#pragma once
// The exit codes the README promises a script: the table under its heading
// "## Exit codes", a row "| <code> | <meaning> |" per code. The tests of each
// program read it and start the real program once per code, so the table
// and the programs cannot drift apart unnoticed.

#include "platform/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace MektoTest {

// Code -> meaning, as the README of the checkout tells them; empty when the
// README or its table is not found.
inline std::map<int, std::string> ReadmeExitCodes()
{
    std::istringstream readme(ScratchFolder::ReadFile(std::wstring(MEKTO_SOURCE_DIR) + L"\\README.md"));
    std::map<int, std::string> codes;
    bool inSection = false;
    std::string line;
    while (std::getline(readme, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("## ", 0) == 0) {
            if (inSection)
                break;
            inSection = line == "## Exit codes";
            continue;
        }
        if (!inSection || line.rfind("| ", 0) != 0)
            continue;
        const std::size_t second = line.find('|', 1);
        if (second == std::string::npos)
            continue;
        const std::string cell = line.substr(2, second - 2);
        if (cell.empty() || !std::isdigit(static_cast<unsigned char>(cell[0])))
            continue;  // the heading row
        std::string meaning = line.substr(second + 1);
        if (!meaning.empty() && meaning.back() == '|')
            meaning.pop_back();
        codes[std::stoi(cell)] = meaning;
    }
    return codes;
}

// Checks the table against a program: `endings` holds, for each code, a word
// its meaning must hold, and `run` starts the program in a case that should
// end with the code it is given and returns the code it ended with.
inline void ExpectReadmeExitCodes(const std::map<int, const char*>& endings, const std::function<long(int)>& run)
{
    const std::map<int, std::string> table = ReadmeExitCodes();
    ASSERT_EQ(endings.size(), table.size()) << "the README's table has a row per code";
    for (const auto& [code, meaning] : table) {
        SCOPED_TRACE(meaning);
        const auto ending = endings.find(code);
        ASSERT_NE(endings.end(), ending) << "no case ends with " << code;
        EXPECT_NE(std::string::npos, meaning.find(ending->second));
        EXPECT_EQ(code, run(code));
    }
}

} // namespace MektoTest
