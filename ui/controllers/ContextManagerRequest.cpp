// The request section of the shell-command mode: read once, checked against
// the digest of an elevated start, and turned into the sources, the base
// directory and the command kind.

#include "ui/controllers/ContextManager.h"

#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/VySTS.h"
#include "platform/RequestDigest.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <cwctype>

namespace Context {

namespace {

struct CommandWord {
    const wchar_t* word;
    CommandKind one;    // the kind with exactly one source
    CommandKind many;   // the kind with any other count
};

// Tried in this order; the first equal word wins.
constexpr CommandWord kCommandWords[] = {
    {L"extractmekto", kShellExtractMekto, kShellExtractMektoMany},
    {L"extract", kShellExtract, kShellExtractMany},
    {L"extractprotection", kShellExtractProtection, kShellExtractProtection},
    {L"convertgeneralfolder", kShellConvertGeneralFolder, kShellConvertGeneralFolder},
    {L"extractsmart", kShellExtractSmart, kShellExtractSmart},
    {L"extracteach", kShellExtractEach, kShellExtractEach},
    {L"makesfx", kShellMakeSfx, kShellMakeSfx},
    {L"compressmekto", kShellCompressMekto, kShellCompressMekto},
    {L"compress", kShellCompress, kShellCompress},
    {L"compresseach", kShellCompressEach, kShellCompressEach},
    {L"mail", kShellMail, kShellMail},
    {L"addmail", kShellAddMail, kShellAddMail},
    {L"add", kShellAdd, kShellAdd},
    {L"test", kShellTest, kShellTest},
    {L"repair", kShellRepair, kShellRepair},
    {L"mountimage", kShellMountImage, kShellMountImage},
};

const Base::RequestValue* Find(const std::vector<Base::RequestValue>& values, const wchar_t* name)
{
    for (const Base::RequestValue& value : values)
        if (::CompareStringOrdinal(value.name.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL)
            return &value;
    return nullptr;
}

// A REG_SZ or REG_EXPAND_SZ value's text, whether its writer stored the
// terminating null or not; empty for any other type.
std::wstring TextOf(const Base::RequestValue* value)
{
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        return {};
    std::wstring text(reinterpret_cast<const wchar_t*>(value->data.data()), value->data.size() / sizeof(wchar_t));
    const std::size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    return text;
}

bool DwordOf(const Base::RequestValue* value, DWORD& out)
{
    if (!value || value->data.size() < sizeof(DWORD) || (value->type != REG_DWORD && value->type != REG_BINARY))
        return false;
    std::memcpy(&out, value->data.data(), sizeof(DWORD));
    return true;
}

// The texts of a REG_MULTI_SZ value, each trimmed of spaces, empty ones dropped.
std::vector<std::wstring> TextsOf(const Base::RequestValue* value)
{
    std::vector<std::wstring> texts;
    if (!value || value->type != REG_MULTI_SZ)
        return texts;
    const auto* begin = reinterpret_cast<const wchar_t*>(value->data.data());
    const std::size_t count = value->data.size() / sizeof(wchar_t);
    std::wstring current;
    auto flush = [&] {
        const std::size_t first = current.find_first_not_of(L' ');
        if (first != std::wstring::npos)
            texts.push_back(current.substr(first, current.find_last_not_of(L' ') - first + 1));
        current.clear();
    };
    for (std::size_t index = 0; index < count; ++index) {
        if (begin[index] == L'\0')
            flush();
        else
            current += begin[index];
    }
    flush();
    return texts;
}

// Whether a writer of the suite puts a value of this name into a section.
bool IsWrittenName(const std::wstring& name)
{
    static const wchar_t* const kNames[] = {L"Command", L"SourceCount", L"BaseDirectory", L"Statistics",
                                            L"OutputMethod", L"MousePosition"};
    for (const wchar_t* known : kNames)
        if (::CompareStringOrdinal(name.c_str(), -1, known, -1, TRUE) == CSTR_EQUAL)
            return true;
    if (name.size() <= 6 || ::CompareStringOrdinal(name.c_str(), 6, L"Source", 6, TRUE) != CSTR_EQUAL)
        return false;
    for (std::size_t index = 6; index < name.size(); ++index)
        if (!std::iswdigit(name[index]))
            return false;
    return true;
}

} // namespace

CommandKind KindOfCommandWord(const std::wstring& word, std::size_t sourceCount)
{
    if (word.empty())
        return kCommandNone;
    for (const CommandWord& entry : kCommandWords)
        if (::CompareStringOrdinal(word.c_str(), -1, entry.word, -1, TRUE) == CSTR_EQUAL)
            return sourceCount == 1 ? entry.one : entry.many;
    return kCommandNone;
}

POINT PointOfMousePosition(std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    POINT point;
    point.x = static_cast<LONG>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
    point.y = static_cast<LONG>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu)));
    return point;
}

RECT FrameRectForWorkArea(const RECT& area)
{
    RECT placed;
    placed.left = area.left + (area.right - area.left) / 2;
    placed.top = area.top;
    placed.right = placed.left;
    placed.bottom = area.bottom;
    return placed;
}

Base::ResultWord Manager::ReadRequest()
{
    commandKind_ = kCommandNone;
    requestRefused_ = false;
    hasMousePosition_ = false;
    mousePosition_ = 0;

    std::vector<Base::RequestValue> values;
    bool readable = false;
    // Only one key directly below Context names a request: an empty name
    // would be Context itself.
    if (IsContextSectionName(sectionName_)) {
        HKEY section = nullptr;
        const std::wstring path = std::wstring(kContextKey) + L"\\" + sectionName_;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &section) == ERROR_SUCCESS) {
            readable = Base::ReadRequestValues(section, values) == ERROR_SUCCESS;
            ::RegCloseKey(section);
        }
    }

    // An elevated start, or one that names a digest, acts only on what its
    // starter wrote: the section may have been changed by any process of the
    // user's own rights since.
    if (readable && (!requestDigest_.empty() || Base::IsElevatedStart())) {
        bool foreign = false;
        for (const Base::RequestValue& value : values)
            foreign = foreign || !IsWrittenName(value.name);
        if (foreign || requestDigest_.empty() || !Base::RequestDigestMatches(requestDigest_, sectionName_, values)) {
            requestRefused_ = true;
            readable = false;
        }
    }

    const Base::RequestValue* command = readable ? Find(values, L"Command") : nullptr;
    const Base::RequestValue* count = readable ? Find(values, L"SourceCount") : nullptr;
    const Base::RequestValue* base = readable ? Find(values, L"BaseDirectory") : nullptr;
    if (command && count && base) {
        if (const Base::RequestValue* statistics = Find(values, L"Statistics")) {
            const std::vector<std::wstring> actions = TextsOf(statistics);
            if (!actions.empty()) {
                if (Mediator* mediator = Mediator::GetInstance()) {
                                for (const std::wstring& action : actions)
                        mediator->GetVySTS().ExecuteAction(action.c_str());
                }
            }
        }
        const std::wstring word = TextOf(command);
        DWORD sourceCount = 1;
        if (!DwordOf(count, sourceCount))
            sourceCount = 1;
        // The count says how many to look for, but no further than the
        // section holds values: a huge count costs nothing.
        sources_.clear();
        DWORD held = 0;
        for (const Base::RequestValue& value : values)
            if (IsWrittenName(value.name) && value.name.size() > 6 &&
                ::CompareStringOrdinal(value.name.c_str(), 6, L"Source", 6, TRUE) == CSTR_EQUAL) {
                const unsigned long index = std::wcstoul(value.name.c_str() + 6, nullptr, 10);
                if (index < 0xFFFFFFFFul && index + 1 > held)
                    held = static_cast<DWORD>(index + 1);
            }
        for (DWORD index = 0; index < sourceCount && index < held; ++index) {
            wchar_t name[32] {};
            std::swprintf(name, 32, L"Source%lu", static_cast<unsigned long>(index));
            const std::wstring text = TextOf(Find(values, name));
            if (!text.empty())
                sources_.push_back(text);
        }
        baseDirectory_ = TextOf(base);
        commandKind_ = KindOfCommandWord(word, sources_.size());
        if ((commandKind_ >= kShellExtractMekto && commandKind_ <= kShellExtractProtection) ||
            commandKind_ == kShellExtractEach) {
            if (!baseDirectory_.empty() && baseDirectory_.back() != L'\\')
                baseDirectory_ += L'\\';
        }
        DWORD method = 0;
        if (DwordOf(Find(values, L"OutputMethod"), method))
            shellOutputMethod = method;
        if (const Base::RequestValue* position = Find(values, L"MousePosition")) {
            if (position->data.size() >= sizeof(std::int64_t)) {
                std::memcpy(&mousePosition_, position->data.data(), sizeof(std::int64_t));
                hasMousePosition_ = true;
            }
        }
    }
    PushCommandKind(commandKind_);
    return commandKind_ == kCommandNone ? Base::Result::BadArgument : Base::Result::Success;
}

} // namespace Context
