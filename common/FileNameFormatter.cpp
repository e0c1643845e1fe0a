/*
 * Builds the names of numbered files from a source name and a parsed template. SetSourceName comes
 * before SetTemplate: parsing reads the current name to find the number to go on from, and a
 * source set later is not parsed again. Parse leaves literals, width and next number behind, and
 * FormatName joins them with the base name, unless a registered name or the source name itself
 * answers. FormatName and RegisterName share the highest number seen.
 */
#include "common/FileNameFormatter.h"

#include <cwctype>
#include <string>

namespace Common {

namespace {

const std::wstring kEmpty;

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// The part before the last '.' when that '.' comes after the last '\'; else all of it.
std::wstring WithoutExtension(const std::wstring& name)
{
    // In "C:\a.b\set" the last '.' belongs to the folder, so the name stays whole;
    // "C:\a\set.tar.gz" gives "C:\a\set.tar".
    const std::size_t dot = name.rfind(L'.');
    const std::size_t separator = name.rfind(L'\\');
    if (dot != std::wstring::npos && separator != std::wstring::npos && dot > separator)
        return name.substr(0, dot);
    return name;
}

std::wstring Decimal(uint64_t value, uint32_t minimumDigits)
{
    std::wstring digits = std::to_wstring(value);
    if (digits.size() < minimumDigits)
        digits.insert(0, minimumDigits - digits.size(), L'0');
    return digits;
}

// Saturates instead of wrapping: a name with a run of digits longer than any
// counter is still a name, not a reason to produce a wrong small number.
uint64_t DigitsValue(const std::wstring& digits)
{
    uint64_t value = 0;
    for (wchar_t c : digits) {
        const uint64_t digit = static_cast<uint64_t>(c - L'0');
        // The test rearranges value * 10 + digit > UINT64_MAX so that it cannot itself overflow.
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

void FileNameFormatter::SetTemplate(const wchar_t* text)
{
    if (!text)
        return;
    template_ = text;
    valid_ = Parse();
}

void FileNameFormatter::SetSourceName(const wchar_t* text)
{
    if (!text)
        return;
    sourceName_.Set(text);
    currentName_.Set(text);
    // A new source starts the count afresh, so the next registered name becomes the current one
    // whatever its number.
    highestNumber_ = 0;
    baseName_.Set(WithoutExtension(sourceName_.Get()));
}

// Splits the template into the literals around the number group. "<FN1>.<N3,2>" gives the literals
// "." and "", width 3 and start number 2.
uint32_t FileNameFormatter::Parse()
{
    mode_ = kModeNumbered;
    const std::size_t renumber = template_.find(L"<R>");
    if (renumber != std::wstring::npos) {
        mode_ = kModeRenumbered;
        valid_ = 1;
        renumberPrefix_.Set(std::wstring_view(template_).substr(0, renumber));
        return 1;
    }

    baseNameMode_ = 0;
    baseNameFlag_ = 0;
    if (template_.find(L"<FN1>") != std::wstring::npos)
        baseNameMode_ = 1;
    else if (template_.find(L"<FN2>") != std::wstring::npos)
        baseNameMode_ = 2;
    baseNameFlag_ = baseNameMode_ != 0;
    extensionFlag_ = template_.find(L"<EXT>") != std::wstring::npos;

    literals_.clear();
    letter_ = 0;
    startNumber_ = 0;

    // The markers belong at the very start and the very end of the template.
    const std::size_t begin = baseNameFlag_ ? 5 : 0;
    std::size_t end = template_.size();
    if (extensionFlag_)
        end = end >= 5 ? end - 5 : 0;

    std::wstring literal;
    std::size_t i = begin;
    while (i < end) {
        const wchar_t c = template_[i];
        if (c != L'<') {
            literal.push_back(c);
            ++i;
            continue;
        }
        literals_.emplace_back(literal);
        literal.clear();
        ++i;

        // Letters: two in a row name the counting letter, a single one is a label.
        if (i < end && IsLetter(template_[i])) {
            if (i + 1 < end && IsLetter(template_[i + 1])) {
                letter_ = static_cast<wchar_t>(std::towlower(template_[i]));
                i += 2;
            } else {
                ++i;
            }
        }
        uint32_t width = 0;
        while (i < end && template_[i] != L',') {
            if (!IsDigit(template_[i]))
                return 0;
            width = width * 10 + static_cast<uint32_t>(template_[i] - L'0');
            // Checked at each digit, so width never gets past 329 and cannot overflow.
            if (width > 32)
                return 0;  // no volume name needs more digits than that
            ++i;
        }
        if (i >= end)
            return 0;
        ++i;  // the comma
        if (i >= end || !IsDigit(template_[i]))
            return 0;
        startNumber_ = static_cast<uint32_t>(template_[i] - L'0');
        nextNumber_ = startNumber_;
        width_ = width;
        ++i;
        if (i >= end || template_[i] != L'>')
            return 0;
        ++i;
    }
    // The text after the number group, or all of the literal text when there is no group.
    literals_.emplace_back(literal);

    if (mode_ == kModeNumbered)
        AdoptSourceNumber();
    return 1;
}

// Continues from the number in the current name. With "<FN1>.<N3,2>" and "C:\a\set.005" the search
// text is "C:\a\set." and the piece "005", so the width becomes 3 and the next number 6.
// "C:\a\set.001" leaves the next number at the start number 2, since 1 is below it.
void FileNameFormatter::AdoptSourceNumber()
{
    if (baseNameMode_ == 2)
        baseName_.Set(WithoutExtension(baseName_.Get()));

    const std::wstring search = baseName_.Get() + (literals_.empty() ? std::wstring() : Literal(0));
    const std::wstring& current = currentName_.Get();
    const std::size_t found = current.rfind(search);
    if (found == std::wstring::npos)
        return;

    std::wstring piece = current.substr(found + search.size());
    // The text after the number is cut off first, since it may hold digits too: with a second
    // literal ".7z", "01.7z" must give "01", not "017".
    if (baseNameMode_ == 2 && !Literal(1).empty()) {
        const std::size_t after = piece.rfind(Literal(1));
        if (after != std::wstring::npos)
            piece.resize(after);
    }
    std::wstring digits;
    for (wchar_t c : piece) {
        if (IsDigit(c))
            digits.push_back(c);
    }
    if (digits.empty())
        return;
    width_ = static_cast<uint32_t>(digits.size());
    const uint64_t number = DigitsValue(digits);
    // Numbers below UINT32_MAX only, so that number + 1 still fits the 32-bit field.
    if (number >= startNumber_ && number < UINT32_MAX)
        nextNumber_ = static_cast<uint32_t>(number + 1);
}

const std::wstring& FileNameFormatter::Literal(std::size_t index) const
{
    // A template without a number group has fewer parts; a missing one is empty.
    return index < literals_.size() ? literals_[index].Get() : kEmpty;
}

const wchar_t* FileNameFormatter::FormatName(uint32_t n)
{
    // A registered name wins over a computed one, even for number 0 or without a valid template.
    const auto registered = registeredNames_.find(n);
    if (registered != registeredNames_.end()) {
        resultName_.Set(registered->second.Get());
    } else if (!CanFormat() || n == 0) {
        resultName_.Set(sourceName_.Get());
    } else if (mode_ == kModeRenumbered) {
        const std::wstring& source = sourceName_.Get();
        const std::wstring& prefix = renumberPrefix_.Get();
        const std::size_t found = source.rfind(prefix);
        if (found == std::wstring::npos) {
            resultName_.Set(L"");
        } else {
            const std::size_t digitsStart = found + prefix.size();
            std::size_t digitsEnd = digitsStart;
            while (digitsEnd < source.size() && IsDigit(source[digitsEnd]))
                ++digitsEnd;
            const uint32_t digitCount = static_cast<uint32_t>(digitsEnd - digitsStart);
            // The number found in the source is raised by n and keeps its width: prefix
            // "set.part", source "set.part09.rar" and n = 1 give "set.part10.rar". With no digits
            // after the prefix, n itself is inserted there.
            const uint64_t value = DigitsValue(source.substr(digitsStart, digitCount));
            numberText_.Set(Decimal(value + n, digitCount));
            std::wstring name = source.substr(0, digitsStart);
            name += numberText_.Get();
            name.append(source, digitsEnd, std::wstring::npos);
            resultName_.Set(name);
        }
    } else {
        // Number 1 gets nextNumber_ itself. The sum is taken in 64 bits, as two 32-bit operands
        // could wrap.
        const uint64_t x = static_cast<uint64_t>(nextNumber_) + n - 1;
        if (letter_) {
            // The digits keep width_ places and the carry moves the letter: 'r' with width 2 and x
            // = 100 gives 's' and "00".
            const uint64_t power = PowerOfTen();
            std::wstring text(1, static_cast<wchar_t>(letter_ + x / power));
            text += Decimal(x % power, width_);
            numberText_.Set(text);
        } else {
            numberText_.Set(Decimal(x, width_));
        }
        std::wstring name;
        if (baseNameFlag_)
            name = baseName_.Get();
        name += Literal(0);
        name += numberText_.Get();
        name += Literal(1);
        if (extensionFlag_)
            name += extensionPart_.Get();
        resultName_.Set(name);
    }
    if (n > highestNumber_)
        highestNumber_ = n;
    return resultName_.c_str();
}

void FileNameFormatter::RegisterName(uint32_t n, const wchar_t* name)
{
    const wchar_t* text = name ? name : L"";
    // A name below the highest number formatted or registered so far is stored but does not become
    // the current one.
    if (n >= highestNumber_) {
        currentName_.Set(text);
        highestNumber_ = n;
    }
    registeredNames_[n].Set(text);
}

uint32_t FileNameFormatter::CanFormat() const
{
    return valid_ && !template_.empty() && !sourceName_.IsEmpty() ? 1 : 0;
}

uint64_t FileNameFormatter::PowerOfTen() const
{
    uint64_t power = 1;
    // 10^19 is the largest power of ten that fits 64 bits, so wider numbers stop there.
    for (uint32_t i = 0; i < width_ && i < 19; ++i)
        power *= 10;
    return power;
}

}  // namespace Common
