#pragma once
// The document of the extraction window. It opens the request's first archive
// once to learn its format, entry count and whether it is solid, and it is
// where the job and the views find the job's callbacks, the thread count and
// how the frame is shown: five interfaces of the program's own, asked for by
// identifier. The interfaces carry no reference count; their pointers live as
// long as the document.
#include "compat/afx/Afx.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/engine/ExtractInterfaces.h"
#include "kestrix/frontend/BrowseCallbacks.h"

class CCallbackNotifier;

// {6ACD1D76-CA5A-4EE7-9700-D9433A4E329C}
inline constexpr GUID IID_IArchiveDoc = {0x6ACD1D76, 0xCA5A, 0x4EE7, {0x97, 0x00, 0xD9, 0x43, 0x3A, 0x4E, 0x32, 0x9C}};
// {279DD4BC-EB69-4B4B-B3FC-D4556DD706E6}
inline constexpr GUID IID_IArchiveOpenDoc = {0x279DD4BC, 0xEB69, 0x4B4B, {0xB3, 0xFC, 0xD4, 0x55, 0x6D, 0xD7, 0x06, 0xE6}};
// {D28EFCF1-5914-46EC-823A-FD8B980FD626}
inline constexpr GUID IID_IArchiveExtractDoc = {0xD28EFCF1, 0x5914, 0x46EC, {0x82, 0x3A, 0xFD, 0x8B, 0x98, 0x0F, 0xD6, 0x26}};
// {43B33F67-7425-4741-98C3-5F1CFB4B6E0E}
inline constexpr GUID IID_IProgressDoc = {0x43B33F67, 0x7425, 0x4741, {0x98, 0xC3, 0x5F, 0x1C, 0xFB, 0x4B, 0x6E, 0x0E}};
// {EB8D2284-568B-4017-AEF8-42D7F06E98AE}
inline constexpr GUID IID_IFrameVisibilityDoc = {0xEB8D2284, 0x568B, 0x4017, {0xAE, 0xF8, 0x42, 0xD7, 0xF0, 0x6E, 0x98, 0xAE}};

// The same lookup as QueryDocInterface, reachable from any facet.
struct TQueryInterface {
    virtual HRESULT QueryInterface(REFIID id, void** facet) = 0;
};

struct IArchiveDoc : TQueryInterface {
    virtual const NKestrix::CFormatInfo* GetArchiveFormat() = 0;
};

struct IArchiveOpenDoc {
    virtual NKestrix::ICryptoGetTextPasswordOfItem* GetOpenPassword() = 0;
};

struct IArchiveExtractDoc {
    virtual NKestrix::ISetTargetInfo* GetSetTargetInfo() = 0;
    virtual NKestrix::IArchiveInfo* GetArchiveInfo() = 0;
    virtual NKestrix::IExtractProgress* GetExtractProgress() = 0;
    virtual NKestrix::ICryptoGetTextPasswordOfItem* GetPasswordOfItem() = 0;
    virtual NKestrix::IGetItemInfo* GetItemInfo() = 0;
    virtual NKestrix::ISetItemText* GetSetItemText() = 0;
    virtual NKestrix::ISetExtractResult* GetSetExtractResult() = 0;
    virtual void ReleaseCallbacks() = 0;
};

struct IProgressDoc {
    virtual unsigned GetThreadCount() = 0;
};

struct IFrameVisibilityDoc {
    virtual int GetShowCommand(int unused) = 0;
};

// Documents that answer for the program's own interfaces.
class IUnknownDocument : public CDocument {
public:
    // S_OK with the document's facet for `id`, else E_NOINTERFACE and null.
    virtual HRESULT QueryDocInterface(REFIID id, void** facet) = 0;
};

template <class... Interfaces>
class TUnknownDocument : public IUnknownDocument, public Interfaces... {
public:
    HRESULT QueryDocInterface(REFIID id, void** facet) override
    {
        if (!facet)
            return E_POINTER;
        *facet = nullptr;
        (void)(Find<Interfaces>(id, facet) || ...);
        return *facet ? S_OK : E_NOINTERFACE;
    }
    HRESULT QueryInterface(REFIID id, void** facet) override { return QueryDocInterface(id, facet); }

private:
    template <class Interface>
    bool Find(REFIID id, void** facet);
};

template <class Interface>
struct DocInterfaceId;
template <> struct DocInterfaceId<IArchiveDoc> { static const GUID& Id() { return IID_IArchiveDoc; } };
template <> struct DocInterfaceId<IArchiveOpenDoc> { static const GUID& Id() { return IID_IArchiveOpenDoc; } };
template <> struct DocInterfaceId<IArchiveExtractDoc> { static const GUID& Id() { return IID_IArchiveExtractDoc; } };
template <> struct DocInterfaceId<IProgressDoc> { static const GUID& Id() { return IID_IProgressDoc; } };
template <> struct DocInterfaceId<IFrameVisibilityDoc> { static const GUID& Id() { return IID_IFrameVisibilityDoc; } };

template <class... Interfaces>
template <class Interface>
bool TUnknownDocument<Interfaces...>::Find(REFIID id, void** facet)
{
    if (id != DocInterfaceId<Interface>::Id())
        return false;
    *facet = static_cast<Interface*>(this);
    return true;
}

class CExtractDoc
    : public TUnknownDocument<IArchiveDoc, IArchiveOpenDoc, IArchiveExtractDoc, IProgressDoc, IFrameVisibilityDoc> {
    DECLARE_DYNCREATE(CExtractDoc)
public:
    CExtractDoc() = default;
    ~CExtractDoc() override;

    // The request's files; the path the framework opens is used alone when
    // none were given.
    void SetRequestFiles(std::vector<std::wstring> files) { requestFiles_ = std::move(files); }
    // The window the callbacks report to; by default the application's main window.
    void SetCallbackWindow(HWND window) { callbackWindow_ = window; }

    BOOL OnOpenDocument(const wchar_t* path) override;
    // The result of the last open: 0 or the failure that was shown.
    HRESULT GetOpenResult() const { return openResult_; }

    const NKestrix::CFormatInfo* GetArchiveFormat() override { return format_; }
    NKestrix::ICryptoGetTextPasswordOfItem* GetOpenPassword() override;

    NKestrix::ISetTargetInfo* GetSetTargetInfo() override;
    NKestrix::IArchiveInfo* GetArchiveInfo() override;
    NKestrix::IExtractProgress* GetExtractProgress() override;
    NKestrix::ICryptoGetTextPasswordOfItem* GetPasswordOfItem() override;
    NKestrix::IGetItemInfo* GetItemInfo() override;
    NKestrix::ISetItemText* GetSetItemText() override;
    NKestrix::ISetExtractResult* GetSetExtractResult() override;
    void ReleaseCallbacks() override;

    unsigned GetThreadCount() override;
    int GetShowCommand(int unused) override;

    std::uint32_t GetItemCount() const { return itemCount_; }
    bool MayUseThreads() const { return mayUseThreads_ != 0; }

    // What opening found for each of the request's files: its format (or
    // none) and the look-up's code. The job takes it instead of looking
    // every archive up again; afterwards the document has none.
    using FormatLookups = std::map<std::wstring, std::pair<const NKestrix::CFormatInfo*, HRESULT>>;
    FormatLookups TakeFormatLookups() { return std::exchange(lookups_, {}); }
    // The handler that opened `path` to count its items, still open, for the
    // job to extract with instead of opening the archive again; null for any
    // other path and once taken. The document closes it if nobody takes it.
    NKestrix::TComPtr<SevenZip::IInArchive> TakeOpenedArchive(const std::wstring& path);
    // Closes the handler nobody took: before a question that may keep the
    // archive open for long, and before the 7-Zip library is unloaded.
    void ReleaseOpenedArchive();

protected:
    // The user-facing steps of opening, replaced by tests.
    virtual int AskYesNo(const std::wstring& text);
    virtual void ShowError(const std::wstring& text);
    virtual void ShowSelectFirstFile();

private:
    HWND GetMainWindow(bool mustBeVisible) const;
    CCallbackNotifier* GetNotifier();
    HRESULT OpenArchive(NKestrix::ICryptoGetTextPasswordOfItem* passwords);

    std::uint32_t itemCount_ = 0;
    CCallbackNotifier* notifier_ = nullptr; // one reference while kept
    // Asks for the password while no window shows; what the user gave there
    // goes to the notifier, so that the job does not ask again.
    NKestrix::TComPtr<CGlobalGetTextPassword> openPassword_;
    const NKestrix::CFormatInfo* format_ = nullptr;
    std::int32_t mayUseThreads_ = 1;
    std::wstring archivePath_;
    NKestrix::TComPtr<SevenZip::IInArchive> openedArchive_;
    FormatLookups lookups_;
    std::vector<std::wstring> requestFiles_;
    HWND callbackWindow_ = nullptr;
    HRESULT openResult_ = S_OK;
};

// Fills a callback set from a document's IArchiveExtractDoc: its first seven
// methods' results in order, each referenced. False when the document has none.
bool LoadCallbackSetFromDocument(IUnknownDocument* document, NKestrix::CExtractCallbackSet& set);
