#pragma once
// The document of the browse window: one archive opened read-only and kept as
// a tree of folders holding copies of the item properties. The archive reader
// is released as soon as the tree is built. It answers the same five
// interfaces as the extraction document, over the browse-mode callback
// objects, which it makes on first demand and keeps one reference to each.
#include "compat/afx/Afx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "kestrix/engine/ItemTree.h"
#include "kestrix/frontend/ExtractDoc.h"

class CCOMExtractProgress;
class CGlobalGetTextPassword;
class CGetNewFilePath;
class CGlobalExtractResult;

class CArchiveDoc
    : public TUnknownDocument<IArchiveDoc, IArchiveOpenDoc, IArchiveExtractDoc, IProgressDoc, IFrameVisibilityDoc> {
    DECLARE_DYNCREATE(CArchiveDoc)
public:
    CArchiveDoc() = default;
    ~CArchiveDoc() override;

    // An empty ZIP document whose root is named with the document's title.
    BOOL OnNewDocument() override;
    // Opens the archive and replaces the tree; on failure the error text
    // with its code is shown and the tree the document had stays.
    BOOL OnOpenDocument(const wchar_t* path) override;
    // This window only reads: nothing is ever written to the archive.
    BOOL OnSaveDocument(const wchar_t* path) override;
    void DeleteContents() override;

    // The result of the last open: S_OK or the failure that was shown.
    HRESULT GetOpenResult() const { return openResult_; }

    const std::shared_ptr<NKestrix::CZipItemFolder>& GetRootFolder() const { return root_; }
    // A folder by its path in the tree ("a.zip\a\b"): a path without a
    // backslash is the root; otherwise the part after the first backslash is
    // looked up from the root. None when there is no such folder.
    NKestrix::CZipItemFolder* FindFolderByPath(const std::wstring& path) const;
    // True for a folder of the current tree. Folder pointers travel in posted
    // messages; one from a tree that was replaced in between is refused.
    bool IsCurrentFolder(const NKestrix::CZipItemFolder* folder) const;

    const NKestrix::CFormatInfo* GetArchiveFormat() override { return format_; }
    NKestrix::ICryptoGetTextPasswordOfItem* GetOpenPassword() override;

    NKestrix::ISetTargetInfo* GetSetTargetInfo() override { return nullptr; }
    NKestrix::IArchiveInfo* GetArchiveInfo() override { return nullptr; }
    NKestrix::IExtractProgress* GetExtractProgress() override;
    NKestrix::ICryptoGetTextPasswordOfItem* GetPasswordOfItem() override { return GetOpenPassword(); }
    NKestrix::IGetItemInfo* GetItemInfo() override;
    NKestrix::ISetItemText* GetSetItemText() override;
    NKestrix::ISetExtractResult* GetSetExtractResult() override;
    void ReleaseCallbacks() override;

    unsigned GetThreadCount() override;
    int GetShowCommand(int unused) override;

    bool IsNotSolid() const { return notSolid_ != 0; }

protected:
    // Shows a failure to open; a message box with the error icon.
    virtual void ShowError(const std::wstring& text);

    afx_msg void OnUpdateDisabled(CCmdUI* state);
    afx_msg void OnNothing() {}
    DECLARE_MESSAGE_MAP()

private:
    void ReleasePassword();
    HRESULT OpenArchive(const wchar_t* path, const NKestrix::CFormatInfo* format,
                        NKestrix::ICryptoGetTextPasswordOfItem* passwords);
    void SetRoot(std::shared_ptr<NKestrix::CZipItemFolder> root);

    const NKestrix::CFormatInfo* format_ = nullptr;
    std::int32_t notSolid_ = 1;
    std::shared_ptr<NKestrix::CZipItemFolder> root_;
    std::unordered_set<const NKestrix::CZipItemFolder*> folders_;
    HRESULT openResult_ = S_OK;

    CGlobalGetTextPassword* password_ = nullptr;
    CCOMExtractProgress* progress_ = nullptr;
    CGetNewFilePath* newPath_ = nullptr;
    NKestrix::ISetItemText* itemText_ = nullptr;
    CGlobalExtractResult* result_ = nullptr;
};

// The 7-Zip library's ZIP format, looked up once and kept for the process;
// none when the library does not load.
const NKestrix::CFormatInfo* GetSevenZipZipFormat();
