#pragma once

// Numbered file names from a source name and a name template: the volumes of a
// split archive and renumbered outputs.
//
// Template grammar: "<FN1>" at the start stands for the source name without its
// extension, "<FN2>" for it without two; "<EXT>" at the end for the extension
// part; one number group "<[letters]width,start>" such as "<N3,2>" (three
// digits, first number 2) or "<rN2,0>" (a letter that counts on: r00 ... r99,
// s00); "<R>" makes the template a renumbering prefix ("set.part<R>" turns
// set.part1.rar into set.part2.rar ...). Volume 0 is always the source itself.

#include "platform/PathString.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Common {

class FileNameFormatter {
public:
    // The template of a split archive whose extension is "001".
    static constexpr const wchar_t* kNumberedExtensionTemplate = L"<FN1>.<N3,2>";

    enum Mode : uint32_t { kModeNumbered = 1, kModeRenumbered = 2 };

    FileNameFormatter() = default;
    virtual ~FileNameFormatter() = default;

    // Parses the template; adopts the current name's number. 1, or 0 for a malformed number group.
    virtual uint32_t Parse();

    void SetTemplate(const wchar_t* text);
    void SetSourceName(const wchar_t* text);
    // The name for number n; valid until the next call.
    const wchar_t* FormatName(uint32_t n);
    void RegisterName(uint32_t n, const wchar_t* name);
    uint32_t CanFormat() const;
    const wchar_t* GetSourceName() const { return sourceName_.c_str(); }
    uint64_t PowerOfTen() const;

    uint32_t IsValid() const { return valid_; }
    uint32_t GetWidth() const { return width_; }
    uint32_t GetNextNumber() const { return nextNumber_; }

private:
    void AdoptSourceNumber();
    const std::wstring& Literal(std::size_t index) const;

    std::wstring template_;
    uint32_t valid_ = 0;
    uint32_t mode_ = kModeNumbered;
    uint32_t baseNameMode_ = 0;  // 1 for <FN1>, 2 for <FN2>
    uint32_t baseNameFlag_ = 0;
    uint32_t extensionFlag_ = 0;
    wchar_t letter_ = 0;
    uint32_t startNumber_ = 0;
    uint32_t nextNumber_ = 0;
    uint32_t width_ = 0;
    Base::PathString sourceName_;
    Base::PathString currentName_;
    Base::PathString baseName_;
    Base::PathString extensionPart_;
    Base::PathString numberText_;
    Base::PathString resultName_;
    Base::PathString renumberPrefix_;
    std::vector<Base::PathString> literals_;
    std::map<uint32_t, Base::PathString> registeredNames_;
    uint32_t highestNumber_ = 0;
};

}  // namespace Common
