#pragma once
// The callback objects of an extraction started from the browse window, where
// there is no extraction window: progress in the shell's progress dialog, the
// password asked with the password dialog itself, each item written under a
// free name, and item results accepted without a window to show them.
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "kestrix/engine/ExtractInterfaces.h"

class CCOMExtractProgress : public NKestrix::TUnknown<NKestrix::IExtractProgress, NKestrix::ISetItemText> {
public:
    // Shows the shell's progress dialog, owned by `owner` when that window is
    // visible. When the dialog cannot be created, reports are dropped and the
    // extraction goes on.
    explicit CCOMExtractProgress(HWND owner = nullptr);

    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) override;
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* completed) override;
    HRESULT STDMETHODCALLTYPE ResetProgress() override;
    std::uint64_t STDMETHODCALLTYPE GetTotal() override { return total_; }
    std::uint64_t STDMETHODCALLTYPE GetCompleted() override { return completed_; }
    HRESULT STDMETHODCALLTYPE AddCompleted(std::uint64_t growth) override;

    HRESULT STDMETHODCALLTYPE SetItemText(const wchar_t* text) override;

    bool HasDialog() const { return dialog_ != nullptr; }

protected:
    ~CCOMExtractProgress() override;

private:
    IProgressDialog* dialog_ = nullptr;
    std::atomic<std::uint64_t> total_{0};
    std::atomic<std::uint64_t> completed_{0};
};

class CGlobalGetTextPassword : public NKestrix::TUnknown<NKestrix::ICryptoGetTextPasswordOfItem> {
public:
    explicit CGlobalGetTextPassword(HWND owner = nullptr) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;
    HRESULT STDMETHODCALLTYPE CryptoGetTextPasswordOfItem(const wchar_t* itemName, BSTR* password) override;
    HRESULT STDMETHODCALLTYPE SetPasswordWrong() override;

    // The password the user gave, when there is one.
    bool GetGivenPassword(std::wstring& password);

protected:
    // Shows the password dialog for the item; true with the password on OK.
    virtual bool AskPassword(const wchar_t* itemName, std::wstring& password);

private:
    BOOL cancelled_ = FALSE;
    BOOL havePassword_ = FALSE;
    std::mutex lock_;
    std::wstring password_;
    HWND owner_;
};

class CGetNewFilePath : public NKestrix::TUnknown<NKestrix::IGetItemInfo> {
public:
    CGetNewFilePath() = default;

    HRESULT STDMETHODCALLTYPE GetItemPath(NKestrix::IFileItem*, BSTR*) override { return E_NOTIMPL; }
    // The item's path cleaned into a plain relative path and made unique:
    // "a (2).txt", "a (3).txt" ... where the name is taken.
    HRESULT STDMETHODCALLTYPE GetNewFilePath(NKestrix::IFileItem* item, BSTR* path) override;
    HRESULT STDMETHODCALLTYPE GetItemSize(NKestrix::IFileItem*, std::uint64_t*) override { return E_NOTIMPL; }
};

class CGlobalExtractResult : public NKestrix::TUnknown<NKestrix::ISetExtractResult> {
public:
    CGlobalExtractResult() = default;

    HRESULT STDMETHODCALLTYPE OnItemResult(NKestrix::IExtractResult*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnArchiveResult(std::int32_t) override { return S_OK; }
};
