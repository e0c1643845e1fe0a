#pragma once
// The entry-name code page the running mode keeps: the flag of the user's
// choice that the commands store, and the code page a choice stands for.

#include <cstdint>

class EntryCodePages {
public:
    // Entry-name code-page flags, as the commands store them.
    enum CodePageFlag : std::uint32_t {
        kCodePageSystem = 1,      // the system code page, chosen explicitly
        kCodePageAutomatic = 2,
        kCodePageOther = 4,       // a code page the user named
        kCodePageOem = 8,
        kCodePageUtf8 = 16,
    };

    EntryCodePages() = default;
    EntryCodePages(const EntryCodePages&) = delete;
    EntryCodePages& operator=(const EntryCodePages&) = delete;
    virtual ~EntryCodePages() = default;

    virtual void SetEntryCodePageFlag(std::uint32_t flag) = 0;
    // The code page a choice (65001, -4 system, -3 OEM, -1 automatic, or a
    // code page) stands for in this mode.
    virtual std::uint32_t GetEffectiveCodePage(std::int32_t choice) const = 0;
};
