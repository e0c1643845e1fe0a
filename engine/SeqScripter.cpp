/*
 * Compiles a step script into a flat list of codes and moves a cursor over it. Each bracket
 * becomes two codes: a mark the cursor handles itself, and an enter or leave code it stops on. For
 * example, "[01]" becomes 100, 300, 1, 301, 101 and runs as 300, 1, 301 again and again until
 * LeaveLoop is called. The stack holds positions of open marks, innermost last, and Next jumps
 * back to its top.
 */
#include "engine/SeqScripter.h"

#include <cwctype>

namespace srnd {
namespace {

bool IsLoopStart(std::int32_t code)
{
    return code == kCodeLoopMark || code == kCodeGroupMark;
}

bool IsJumpBack(std::int32_t code)
{
    return code == kCodeLoopBack || code == kCodeGroupBack;
}

bool IsClosing(std::int32_t code)
{
    return code == kCodeLoopBack || code == kCodeGroupBack || code == kCodeLeaveLoop || code == kCodeLeaveGroup;
}

bool IsBracketCode(std::int32_t code)
{
    switch (code) {
    case kCodeLoopMark:
    case kCodeLoopBack:
    case kCodeGroupMark:
    case kCodeGroupBack:
    case kCodeEnterLoop:
    case kCodeLeaveLoop:
    case kCodeEnterGroup:
    case kCodeLeaveGroup:
        return true;
    default:
        return false;
    }
}

bool IsDecimalDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// The value of a token the way the run-time library's _wtoi reads it: the
// leading decimal digits; a token that does not begin with one reads as 0.
std::int32_t TokenValue(const wchar_t* token, std::size_t length)
{
    std::int32_t value = 0;
    // Compile passes at most two characters, so a step is at most 99 and cannot collide with the
    // bracket codes, which start at 100.
    for (std::size_t i = 0; i < length && IsDecimalDigit(token[i]); ++i)
        value = value * 10 + (token[i] - L'0');
    return value;
}

}  // namespace

ResultWord SeqScripter::Load(const wchar_t* text)
{
    Reset();
    if (!text)
        return Result::MissingArgument;
    Compile(text);
    const ResultWord valid = Validate();
    if (!IsSuccess(valid)) {
        Reset();
        return valid;
    }
    // Validate has made sure that a step exists, so Start finds a code to stand on and its answer
    // needs no check.
    Start();
    return Result::Success;
}

void SeqScripter::Compile(const wchar_t* text)
{
    if (!text)
        return;
    for (const wchar_t* p = text; *p;) {
        switch (*p) {
        case L'[':
            codes_.push_back(kCodeLoopMark);
            codes_.push_back(kCodeEnterLoop);
            ++p;
            continue;
        case L']':
            codes_.push_back(kCodeLeaveLoop);
            codes_.push_back(kCodeLoopBack);
            ++p;
            continue;
        case L'(':
            codes_.push_back(kCodeGroupMark);
            codes_.push_back(kCodeEnterGroup);
            ++p;
            continue;
        case L')':
            codes_.push_back(kCodeLeaveGroup);
            codes_.push_back(kCodeGroupBack);
            ++p;
            continue;
        default:
            break;
        }
        // An alphanumeric character starts a two-character token (one at the
        // end of the text); any other character is a token by itself.
        std::size_t length = 1;
        // A one-digit step takes the next character with it: in "[1]" the token is "1]", which
        // reads as 1 and leaves the loop unclosed, so Validate refuses the script. A space is a
        // token too and becomes code 0.
        if (std::iswalnum(static_cast<wint_t>(*p)) && p[1] != L'\0')
            length = 2;
        codes_.push_back(TokenValue(p, length));
        p += length;
    }
}

ResultWord SeqScripter::Validate() const
{
    std::vector<std::int32_t> open;
    bool hasStep = false;
    for (std::size_t i = 0; i < codes_.size(); ++i) {
        const std::int32_t code = codes_[i];
        if (!IsBracketCode(code)) {
            hasStep = true;
            continue;
        }
        // Enter and leave codes need no check because Compile emits them together with their
        // marks. In "(01]" the 101 expects 100 on top of the stack but finds 200, so the script is
        // refused.
        if (IsLoopStart(code)) {
            open.push_back(code);
        } else if (code == kCodeLoopBack || code == kCodeGroupBack) {
            const std::int32_t expected = code == kCodeLoopBack ? kCodeLoopMark : kCodeGroupMark;
            if (open.empty() || open.back() != expected)
                return Result::StepScriptInvalid;
            open.pop_back();
        }
    }
    if (!open.empty() || !hasStep)
        return Result::StepScriptInvalid;
    return Result::Success;
}

bool SeqScripter::Start()
{
    loopStack_.clear();
    std::uint32_t index = 0;
    const std::uint32_t count = GetCount();
    // Next moves forward before it reads a code, so a mark at index 0 has to be pushed here. For
    // "[01]" the stack holds 0 and the walk starts at 1.
    while (index < count && IsLoopStart(codes_[index]))
        loopStack_.push_back(index++);
    if (index == count) {
        loopStack_.clear();
        return false;
    }
    position_ = index;
    return true;
}

bool SeqScripter::Next()
{
    const std::uint32_t count = GetCount();
    while (position_ < count) {
        ++position_;
        if (position_ >= count)
            break;
        const std::int32_t code = codes_[position_];
        if (IsLoopStart(code)) {
            loopStack_.push_back(position_);
            continue;
        }
        // The jump lands on the mark, and the increment at the top of the loop then moves past it
        // to the enter code, so the mark is not pushed twice.
        if (IsJumpBack(code)) {
            // A loop that was left with steps still following inside it has
            // no start to go back to: the walk goes on after its end.
            if (!loopStack_.empty())
                position_ = loopStack_.back();
            continue;
        }
        return true;
    }
    position_ = count;
    return false;
}

bool SeqScripter::LeaveLoop()
{
    if (!loopStack_.empty())
        loopStack_.pop_back();
    const std::uint32_t count = GetCount();
    std::uint32_t last = position_;
    // The position rests on the last closing code because Next moves one further. In "[01]02",
    // leaving from index 2 skips 3 and 4, and Next then reads step 2 at index 5.
    while (last + 1 < count && IsClosing(codes_[last + 1]))
        ++last;
    if (last + 1 >= count) {
        position_ = count;
        return false;
    }
    position_ = last;
    return true;
}

std::int32_t SeqScripter::GetCode() const
{
    return position_ < codes_.size() ? codes_[position_] : kCodeStepZero;
}

void SeqScripter::Reset()
{
    codes_.clear();
    loopStack_.clear();
    position_ = 0;
}

}  // namespace srnd
