// The callback an archive handler talks to while it extracts: it asks the
// front-end where each item goes, creates folders, opens the output stream,
// passes progress and password requests on and reports each item's outcome.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestrix/engine/ArchiveExtractor.h"
#include "kestrix/engine/ExtractInterfaces.h"
#include "kestrix/engine/OutputStreams.h"

namespace NKestrix {

// One item of an opened handler, as the front-end's IGetItemInfo sees it.
class CFileItem : public TUnknown<IFileItem> {
public:
    CFileItem(SevenZip::IInArchive* archive, std::uint32_t index) : archive_(archive), index_(index) {}

    HRESULT STDMETHODCALLTYPE GetPath(BSTR* path) override;
    HRESULT STDMETHODCALLTYPE GetPackSize(std::uint64_t* size) override;
    HRESULT STDMETHODCALLTYPE GetSize(std::uint64_t* size) override;
    HRESULT STDMETHODCALLTYPE GetMTime(FILETIME* time) override;
    HRESULT STDMETHODCALLTYPE GetAttrib(std::uint32_t* attributes) override;
    HRESULT STDMETHODCALLTYPE IsDir(bool* isDirectory) override;

private:
    TComPtr<SevenZip::IInArchive> archive_;
    std::uint32_t index_;
};

// Hands one shared result record to the front-end.
class CExtractResult : public TUnknown<IExtractResult> {
public:
    explicit CExtractResult(std::shared_ptr<_EXTRACT_RESULT_INFO> record) : record_(std::move(record)) {}

    std::shared_ptr<_EXTRACT_RESULT_INFO> STDMETHODCALLTYPE GetResultInfo() override { return record_; }
    HRESULT STDMETHODCALLTYPE GetCurrentItemPath(BSTR* path) override;

private:
    std::shared_ptr<_EXTRACT_RESULT_INFO> record_;
};

class CExtractCallback : public TUnknown<SevenZip::IArchiveExtractCallback, SevenZip::ICryptoGetTextPassword> {
public:
    CExtractCallback(SevenZip::IInArchive* archive, const CArchiveExtractRequest& request,
                     const CExtractCallbackSet& callbacks);

    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) override;
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* value) override;
    HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, SevenZip::ISequentialOutStream** stream,
                                        std::int32_t askExtractMode) override;
    HRESULT STDMETHODCALLTYPE PrepareOperation(std::int32_t askExtractMode) override;
    HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t operationResult) override;
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

    // Called by the extractor once the handler returned for good: an item the
    // handler left unfinished loses its partial file and, when the handler
    // failed, is reported with that failure. After a cancel, every item of the
    // list the handler never reached is reported as cancelled too.
    void FinishExtraction(HRESULT result);

    // True once after SetOperationResult asked for the extraction to run
    // again from the current item because its password was wrong.
    bool TakeRepeatRequest() { return std::exchange(repeatRequested_, false); }

    std::uint32_t ProcessedCount() const { return processed_; }
    std::uint32_t SucceededCount() const { return succeeded_; }
    std::uint32_t FailedCount() const { return failed_; }

protected:
    ~CExtractCallback() override;

private:
    HRESULT OpenItem(std::uint32_t index, SevenZip::ISequentialOutStream** stream);
    HRESULT CreateParentFolder(const std::wstring& targetPath);
    HRESULT OpenOutputStream(const std::wstring& targetPath, std::uint64_t size);
    // Closes the complete file and gives it its target's name, time and
    // attributes; a failure leaves no file and is the item's.
    HRESULT CloseFinishedFile(_EXTRACT_CURRENT_ITEM& item);
    // Closes the current stream and deletes the file it was writing, if this
    // callback created it. A handler may still hold the stream (a cancel
    // answered inside an item); the file is then deleted once it lets go.
    void DiscardCurrentFile();
    void DeletePendingFiles();
    void ReportItemResult(const std::shared_ptr<_EXTRACT_RESULT_INFO>& record);
    void ReportCurrentItem();
    bool IsEncryptedItem(std::uint32_t index);
    void ReportUnreachedItems(HRESULT result);

    TComPtr<SevenZip::IInArchive> archive_;
    std::uint32_t currentIndex_ = 0; // the handler's index of the current item
    const CFormatInfo* format_;
    std::wstring archivePath_;
    std::shared_ptr<const ItemIndexList> indices_;
    std::uint32_t bufferSize_;
    std::uint32_t minimumAvailablePages_;
    TComPtr<IFileArray> itemList_;
    std::wstring destinationFolder_;
    CExtractCallbackSet callbacks_;

    std::shared_ptr<_EXTRACT_RESULT_INFO> current_;
    TComPtr<SevenZip::ISequentialOutStream> currentStream_;
    // Set while currentStream_ writes a file this callback created: its
    // partial name, which becomes the target's once the item is complete.
    std::wstring createdFile_;
    std::vector<std::wstring> pendingDeletes_;
    // The plain stream, when that is the current one: its file gets the
    // item's time through the handle.
    TComPtr<COutFileStream> plainStream_;
    TComPtr<COutMappingFileStream> mappedStream_;
    bool currentHasAttributes_ = false;
    bool repeatRequested_ = false;
    // The folder the last file went into, known to exist then: the next file
    // of the same folder does not ask again.
    std::wstring knownFolder_;

    // The handler's indices this callback was asked a stream for.
    std::unordered_set<std::uint32_t> reached_;

    std::uint32_t processed_ = 0;
    std::uint32_t succeeded_ = 0;
    std::uint32_t failed_ = 0;
    std::uint64_t lastCompleted_ = 0;
};

// The item's unpacked size: kpidSize as VT_UI8, or failing that as VT_UI4.
// 0x8007000D when the value has another type.
HRESULT GetItemSizeProperty(SevenZip::IInArchive* archive, std::uint32_t index, std::uint64_t* size);

// Unicode normalization in place: form 1 is NFC, form 2 NFD. The text stays as
// it was when the system cannot normalize it.
enum : int { kNormalizationC = 1, kNormalizationD = 2 };
void NormalizeWideString(std::wstring& text, int form);

// S_OK when a file or folder may be created at `targetPath`: a full local or
// UNC path whose parts are real names (no empty, "." or ".." part, none that
// Windows trims to one, no device name such as CON or COM1, no ':' past the
// drive), and, when `destinationFolder` is not empty, a place strictly
// inside that folder. kUnsafeTargetPath otherwise.
HRESULT CheckTargetPath(const std::wstring& targetPath, const std::wstring& destinationFolder);

} // namespace NKestrix
