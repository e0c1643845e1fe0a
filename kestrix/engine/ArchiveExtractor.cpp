/*
 * Carries out one extraction job through a 7-Zip style archive handler and sums it up as an
 * HRESULT and a final state. Extract resets the job's state and counters and calls Run, which
 * takes the archive already opened in the request or has OpenArchive open it. Run then lets the
 * handler push items into a callback, starting again after a wrong password when the callback asks
 * for it. Damage flags are read both before and after extraction, so S_OK from the handler can
 * still end as a failure.
 */
#include "kestrix/engine/ArchiveExtractor.h"

#include <algorithm>

#include "kestrix/engine/ExtractCallback.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"

namespace NKestrix {

namespace {

// Handlers look for an archive start within the first 8 MiB.
constexpr std::uint64_t kMaxStartPosition = 0x800000;

// Only these bits count as damage when they arrive as warnings; other warning bits are dropped,
// whereas error flags are taken unmasked.
constexpr std::uint32_t kDamageWarnings = kErrorFlagHeaders | kErrorFlagEncryptedHeaders | kErrorFlagUnavailableStart |
                                          kErrorFlagUnexpectedEnd | kErrorFlagDataAfterEnd | kErrorFlagData |
                                          kErrorFlagCrc;

// Gives 0 when the property can't be read or isn't VT_UI4, so callers can combine results without
// a separate error path.
std::uint32_t ReadFlags(SevenZip::IInArchive* archive, PROPID id)
{
    PROPVARIANT value;
    ::PropVariantInit(&value);
    std::uint32_t flags = 0;
    if (archive->GetArchiveProperty(id, &value) == S_OK && value.vt == VT_UI4)
        flags = value.ulVal;
    ::PropVariantClear(&value);
    return flags;
}

bool HasErrorText(SevenZip::IInArchive* archive)
{
    PROPVARIANT value;
    ::PropVariantInit(&value);
    // The answer is worked out before PropVariantClear, which frees the string.
    const bool has = archive->GetArchiveProperty(kpidError, &value) == S_OK && value.vt == VT_BSTR &&
                     value.bstrVal && ::SysStringLen(value.bstrVal) != 0;
    ::PropVariantClear(&value);
    return has;
}

} // namespace

CArchiveExtractRequest::CArchiveExtractRequest(std::wstring archivePath_, std::shared_ptr<const ItemIndexList> indices_,
                                               std::uint32_t bufferSize_, std::uint32_t minimumAvailablePages_)
    : archivePath(std::move(archivePath_)), indices(std::move(indices_)), bufferSize(bufferSize_),
      minimumAvailablePages(minimumAvailablePages_)
{
}

CArchiveExtractRequest CArchiveExtractRequest::WithIndices(std::shared_ptr<const ItemIndexList> otherIndices) const
{
    CArchiveExtractRequest request(archivePath, std::move(otherIndices), bufferSize, minimumAvailablePages);
    request.format = format;
    request.itemList = itemList;
    request.destinationFolder = destinationFolder;
    request.archiveStream = archiveStream;
    return request;
}

// Reports a single code, so the order of the tests is the priority: flags holding both
// kErrorFlagUnexpectedEnd and kErrorFlagHeaders give kArchiveUnexpectedEnd. A null archive counts
// as undamaged.
HRESULT ReadArchiveDamage(SevenZip::IInArchive* archive)
{
    if (!archive)
        return S_OK;
    const std::uint32_t flags =
        ReadFlags(archive, kpidErrorFlags) | (ReadFlags(archive, kpidWarningFlags) & kDamageWarnings);
    if (flags & kErrorFlagUnexpectedEnd)
        return kArchiveUnexpectedEnd;
    if (flags & (kErrorFlagHeaders | kErrorFlagEncryptedHeaders | kErrorFlagUnavailableStart))
        return kArchiveHeadersDamaged;
    if (flags & kErrorFlagDataAfterEnd)
        return kArchiveDataAfterEnd;
    // Catches the bits without a code of their own, such as kErrorFlagCrc, and handlers that
    // describe the problem only as text.
    if (flags != 0 || HasErrorText(archive))
        return kArchiveDamaged;
    return S_OK;
}

ExtractState FinalExtractState(HRESULT result, bool anySucceeded, bool anyFailed)
{
    // A failed result outweighs the counts: five extracted items with kArchiveDamaged still give
    // kStateFailed, not kStatePartlyFailed.
    if (result != S_OK)
        return result == kCancelled ? kStateCancelled : kStateFailed;
    if (anySucceeded)
        return anyFailed ? kStatePartlyFailed : kStateAllExtracted;
    return anyFailed ? kStateFailed : kStateNothingExtracted;
}

HRESULT CArchiveExtractor::Extract(const CArchiveExtractRequest& request)
{
    state = kStateRunning;
    format = request.format;
    // Run stores the counts only near its end, so after an early return or an exception these
    // zeros are what remains.
    succeeded_ = 0;
    failed_ = 0;
    HRESULT result = E_FAIL;
    try {
        result = Run(request);
    } catch (...) {
        // Nothing thrown inside a handler or callback may end the job in the
        // running state.
        result = E_FAIL;
    }
    state = FinalExtractState(result, succeeded_ != 0, failed_ != 0);
    return result;
}

HRESULT CArchiveExtractor::OpenArchive(const CArchiveExtractRequest& request, TComPtr<SevenZip::IInArchive>& archive)
{
    HRESULT result = CreateInArchiveForFormat(request.format, archive.Out());
    if (result != S_OK)
        return FAILED(result) ? result : E_FAIL;

    // Handlers without this interface are simply skipped; the others get the item list before Open
    // is called.
    TComPtr<IFileArrayOwner> owner;
    if (archive.QueryInterface(owner) == S_OK)
        owner->SetFileArray(request.itemList.Get());

    auto openCallback = MakeObject<COpenCallback>(callbacks_.passwords.Get());
    TComPtr<SevenZip::IInStream> stream(request.archiveStream);
    ::SetLastError(ERROR_SUCCESS);
    // A stream given for the archive's file (a self-extractor's archive
    // behind its program) still has its further volumes beside that file.
    if (!stream)
        result = openCallback->GetStream(request.archivePath.c_str(), stream.Out());
    else
        openCallback->SetArchivePath(request.archivePath.c_str());
    if (result != S_OK || !stream) {
        // A missing or locked archive is a failure, never the success code
        // S_FALSE that callers testing for failure would miss.
        const DWORD error = ::GetLastError();
        // With S_FALSE and a last error of 2, this returns 0x80070002. The last error was cleared
        // beforehand so that a stale code isn't reported here.
        return FAILED(result) ? result : HRESULT_FROM_WIN32(error ? error : ERROR_OPEN_FAILED);
    }

    const std::uint64_t maxStart = kMaxStartPosition;
    result = archive->Open(stream.Get(), &maxStart, openCallback.Get());
    // Open can answer S_FALSE for data it doesn't recognise, which must become a real failure
    // code.
    if (result != S_OK)
        return FAILED(result) ? result : kBadFormat;
    return S_OK;
}

HRESULT CArchiveExtractor::Run(const CArchiveExtractRequest& request)
{
    if (!request.indices || !callbacks_.progress || !callbacks_.passwords || !callbacks_.itemInfo ||
        !callbacks_.itemText || !callbacks_.results)
        return E_INVALIDARG;

    TComPtr<SevenZip::IInArchive> archive(request.openedArchive);
    HRESULT result = S_OK;
    if (!archive) {
        result = OpenArchive(request, archive);
        if (result != S_OK)
            return result;
    }

    const HRESULT openDamage = ReadArchiveDamage(archive.Get());

    const ItemIndexList& indices = *request.indices;
    const std::uint32_t count = std::uint32_t(indices.size());
    auto callback = MakeObject<CExtractCallback>(archive.Get(), request, callbacks_);
    for (;;) {
        // A repeated pass resumes after the items already processed: with 10 indices and 4
        // processed, it passes the address of the fifth and a count of 6. The clamp keeps the
        // unsigned subtraction from wrapping.
        const std::uint32_t processed = std::min(callback->ProcessedCount(), count);
        const std::uint32_t remaining = count - processed;
        result = archive->Extract(remaining ? indices.data() + processed : nullptr, remaining, 0, callback.Get());
        // Only a repetition the callback asked for runs again, so a handler
        // answering this code by itself cannot loop for ever.
        if (result == kRepeatAfterWrongPassword && callback->TakeRepeatRequest()) {
            callbacks_.passwords->SetPasswordWrong();
            continue;
        }
        break;
    }
    // Receives the handler's own result, before archive damage is merged in, and runs before the
    // counts are read.
    callback->FinishExtraction(result);
    succeeded_ = callback->SucceededCount();
    failed_ = callback->FailedCount();
    callback.Reset();
    // What the handler found wrong with the archive, opening it or on the
    // way through its data, fails the archive even when every item it could
    // reach came out.
    if (result == S_OK)
        result = openDamage != S_OK ? openDamage : ReadArchiveDamage(archive.Get());
    // Closes an archive supplied by the caller too, and must follow the last damage check, which
    // reads its properties.
    archive->Close();
    return result;
}

} // namespace NKestrix
