#pragma once

// The step-script compiler and cursor. A native format describes the order of
// its headers as a short text: two-digit step numbers, "[" "]" around a loop,
// "(" ")" around a group (a loop too, calling other slots). The text compiles
// to a list of codes; the sequencer walks them with Start, Next and LeaveLoop.

#include "engine/EngineResults.h"

#include <cstdint>
#include <vector>

namespace srnd {

enum StepCode : std::int32_t {
    kCodeLoopMark = 100,        // first code of "["
    kCodeLoopBack = 101,        // second code of "]": jumps back to its 100
    kCodeGroupMark = 200,       // first code of "("
    kCodeGroupBack = 201,       // second code of ")": jumps back to its 200
    kCodeEnterLoop = 300,       // second code of "["
    kCodeLeaveLoop = 301,       // first code of "]"
    kCodeEnterGroup = 400,      // second code of "("
    kCodeLeaveGroup = 401,      // first code of ")"
    kCodeStepZero = 0,
};

class SeqScripter {
public:
    // Compiles the text and positions on the first code to run. 0x200 for a
    // null text; StepScriptInvalid for a script with no step to run or with
    // brackets that do not pair ("]" without "[", "(" closed by "]" ...),
    // which leaves the scripter empty; else 1.
    ResultWord Load(const wchar_t* text);
    // Appends the codes of the text, as the tokens read, without checks.
    void Compile(const wchar_t* text);
    // Checks that the compiled brackets pair up and that a step can run.
    ResultWord Validate() const;
    // Pushes every leading loop start and positions on the first other code.
    // False, with an empty stack and the position unchanged, when there is none.
    bool Start();
    // Advances to the next code to run, following the jumps back of closing
    // brackets; false past the last code.
    bool Next();
    // Leaves the innermost loop: the closing codes that follow the current
    // position are skipped. False when that reaches the end of the script.
    bool LeaveLoop();
    // The code at the current position; 0 when the position is past the end.
    std::int32_t GetCode() const;
    void Reset();

    const std::vector<std::int32_t>& GetCodes() const { return codes_; }
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(codes_.size()); }
    std::uint32_t GetPosition() const { return position_; }
    const std::vector<std::uint32_t>& GetLoopStack() const { return loopStack_; }

private:
    std::vector<std::int32_t> codes_;
    std::vector<std::uint32_t> loopStack_;  // positions of the open 100 and 200 codes
    std::uint32_t position_ = 0;
};

}  // namespace srnd
