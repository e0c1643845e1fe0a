// A front-end for extraction tests: implements the seven callback interfaces
// of a job over a destination folder and records every call. Paths are joined
// naively (destination, backslash, item path), the way a careless front-end
// would, so that the engine's own path checks are what the tests see.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestrix/engine/ExtractInterfaces.h"
#include "platform/tests/HarnessHelpers.h"

namespace EngineTest {

struct ItemOutcome {
    std::wstring itemPath;
    std::wstring targetPath; // empty when the item never had one
    HRESULT result = S_OK;
    std::int32_t operationResult = 0;
    bool isDirectory = false;
    bool failed = false;
};

class CTestFrontEnd : public NKestrix::TUnknown<NKestrix::ISetTargetInfo, NKestrix::IArchiveInfo,
                                               NKestrix::IExtractProgress, NKestrix::ICryptoGetTextPasswordOfItem,
                                               NKestrix::IGetItemInfo, NKestrix::ISetItemText,
                                               NKestrix::ISetExtractResult> {
public:
    explicit CTestFrontEnd(std::wstring destination) : destination_(std::move(destination)) {}

    NKestrix::CExtractCallbackSet Callbacks() { return NKestrix::CExtractCallbackSet::FromObject(
        static_cast<NKestrix::IGetItemInfo*>(this)); }

    // ISetTargetInfo
    HRESULT STDMETHODCALLTYPE SetTarget(BOOL, BOOL, const wchar_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetUseTempFolder(BOOL) override { return S_OK; }
    // IArchiveInfo
    HRESULT STDMETHODCALLTYPE SetArchiveCount(std::uint32_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginArchive(std::uint32_t, const wchar_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetArchiveFormat(const NKestrix::CFormatInfo*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PrepareArchive(SevenZip::IInArchive*) override;
    BOOL STDMETHODCALLTYPE ShouldDeleteArchive() override { return FALSE; }
    // IExtractProgress
    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) override;
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResetProgress() override { return S_OK; }
    std::uint64_t STDMETHODCALLTYPE GetTotal() override { return total; }
    std::uint64_t STDMETHODCALLTYPE GetCompleted() override { return completed; }
    HRESULT STDMETHODCALLTYPE AddCompleted(std::uint64_t growth) override;
    // ICryptoGetTextPasswordOfItem
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;
    HRESULT STDMETHODCALLTYPE CryptoGetTextPasswordOfItem(const wchar_t* name, BSTR* password) override;
    HRESULT STDMETHODCALLTYPE SetPasswordWrong() override;
    // IGetItemInfo
    HRESULT STDMETHODCALLTYPE GetItemPath(NKestrix::IFileItem* item, BSTR* path) override;
    HRESULT STDMETHODCALLTYPE GetNewFilePath(NKestrix::IFileItem* item, BSTR* path) override;
    HRESULT STDMETHODCALLTYPE GetItemSize(NKestrix::IFileItem* item, std::uint64_t* size) override;
    // ISetItemText
    HRESULT STDMETHODCALLTYPE SetItemText(const wchar_t* text) override;
    // ISetExtractResult
    HRESULT STDMETHODCALLTYPE OnItemResult(NKestrix::IExtractResult* result) override;
    HRESULT STDMETHODCALLTYPE OnArchiveResult(std::int32_t state) override;

    // Settings.
    // Answers to password requests in turn: a text, or an HRESULT when the
    // entry's text is empty. Requests past the end are cancelled. As the real
    // front-end does, a text answer is held and given again without taking
    // the next answer until it is marked wrong.
    struct PasswordAnswer {
        std::wstring text;
        HRESULT result = S_OK;
    };
    std::vector<PasswordAnswer> passwordAnswers;
    std::set<std::wstring> skipItems;            // GetNewFilePath answers S_FALSE
    std::map<std::wstring, HRESULT> failItems;  // GetNewFilePath fails with this
    bool honourAbsolutePaths = false;            // an absolute item path is the target itself
    std::uint64_t cancelAfterBytes = UINT64_MAX; // AddCompleted cancels past this
    HRESULT totalAnswer = S_OK;                  // SetTotal's answer
    HRESULT prepareAnswer = S_OK;
    std::uint64_t itemSizeOverride = UINT64_MAX; // GetItemSize answers this when set

    // Records, under the object's lock.
    std::vector<ItemOutcome> outcomes;
    std::vector<std::wstring> texts;
    std::vector<std::wstring> passwordNames;
    std::uint32_t passwordWrongCalls = 0;
    std::uint32_t calls = 0; // every callback made
    std::uint64_t total = 0;
    std::uint64_t completed = 0;

    const ItemOutcome* Find(const std::wstring& itemPath) const;
    std::uint32_t CountOf(const std::wstring& itemPath) const;

private:
    class CLock;
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::wstring destination_;
    std::size_t nextPassword_ = 0;
    std::wstring heldPassword_;
    bool heldWrong_ = false;
};

// Whole contents of a file, or nothing when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Every file and folder below `folder`, relative, sorted; folders end in "\".
std::vector<std::wstring> ListTree(const std::wstring& folder);
// Removes a folder tree (clearing read-only files first).
using MektoTest::RemoveTree;

} // namespace EngineTest
