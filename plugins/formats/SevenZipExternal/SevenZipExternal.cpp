/*
 * Lets the engine read archives through the handlers of the 7-Zip library, turning the library's
 * COM-style interfaces into the engine's device, event and result-word conventions. A description
 * names the handlers wanted; the shared library object resolves them to class ids, signatures and
 * probe rules, which both detection and opening use to pick candidates. An opened archive is then
 * listed into the engine's file list or extracted on a thread of its own, where the library calls
 * back and items are written to the output device. Callbacks reach the engine through one relay,
 * and the password they obtain is kept under a lock and shared by opening and extraction. Closing
 * waits for the thread before it releases the archive, an order the callbacks depend on.
 */
#include "plugins/formats/SevenZipExternal/SevenZipExternal.h"

#include "common/DeviceHelper.h"
#include "common/EngineEvents.h"
#include "common/FileInfo.h"
#include "common/InStream7z.h"
#include "common/OutStream7z.h"
#include "common/UnknownT.h"
#include "platform/FileAttributes.h"
#include "platform/FileTime.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>

namespace Plugins::Formats::SevenZipExternal {

namespace {

// Result words carry success in bit 0. The failure words here are even, so they fail the `& 1`
// tests used throughout.
constexpr Base::ResultWord kFormatNotSupported = 0x2000E00;
constexpr Base::ResultWord kHeaderDamaged = 0x2000200;
constexpr Base::ResultWord kIntegrityFailed = 0x2000000;
constexpr Base::ResultWord kCryptTypeUnsupported = 0x2000600;
constexpr Base::ResultWord kStopped = 0xF00;
constexpr Base::ResultWord kReadFailed = 0x1000A00;
// Passed to the output device's Close in place of an item handle, once per extraction, after the
// last item has been closed.
constexpr std::uint32_t kEndOfExtraction = 0xFFFFFFFFu;
// Limits the opens for each handler, not for the whole archive.
constexpr std::uint32_t kPasswordAttempts = 3;
// The crypt type entries the library decrypts are listed with: one the
// engine's own coders never take, so it never tries to decrypt them itself.
constexpr std::int32_t kLibraryCryptType = 0x7A00;

// Item properties and handler properties of the library beyond the shared
// declarations, and the extraction mode that asks for nothing.
constexpr PROPID kpidCTime = 10;
constexpr PROPID kpidATime = 11;
constexpr PROPID kpidCRC = 19;
constexpr PROPID kpidMethod = 22;
constexpr PROPID kHandlerName = 0;
constexpr PROPID kHandlerClassId = 1;
constexpr PROPID kHandlerExtension = 2;
constexpr PROPID kHandlerSignature = 6;
constexpr PROPID kHandlerMultiSignature = 7;
constexpr PROPID kHandlerSignatureOffset = 8;
constexpr std::int32_t kExtractModeSkip = 2;

// Guards g_path, which SetPath writes and the Library constructor reads.
std::mutex g_pathLock;
std::wstring g_path;

// Owns one property value and frees whatever the library put in it. Use a fresh one for each
// query: a second query into the same object would overwrite a string without freeing it. Copying
// is disabled because two copies would free the same string.
struct Variant {
    PROPVARIANT value;
    Variant() { ::PropVariantInit(&value); }
    ~Variant() { ::PropVariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// Finds the library relative to the module that contains this code, which need not be the running
// executable, by looking up the module that holds this function's own address. Returns an empty
// path on failure, and the Library constructor then loads nothing.
std::wstring LibraryPathBesideThisModule()
{
    HMODULE self = nullptr;
    // The reference count is left unchanged, so the handle needs no matching FreeLibrary.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&LibraryPathBesideThisModule), &self))
        return {};
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and reported with the full buffer size as its length, so a
    // length equal to the size is a failure too.
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    // <program>\Formats\7z.dll -> <program>\7za.dll
    for (int up = 0; up < 2; ++up) {
        const std::size_t slash = path.find_last_of(L"\\/");
        if (slash == std::wstring::npos)
            return {};
        path.resize(slash);
    }
    return path + L"\\7za.dll";
}

// Ordinal comparison that ignores case, so the outcome does not depend on the user's locale.
bool SameName(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// Widens the integer types to 64 bits and gives 0 for anything else, including a property the
// handler did not supply. Signed values are sign-extended: a VT_I4 of -1 becomes
// 0xFFFFFFFFFFFFFFFF.
std::uint64_t NumberOf(const PROPVARIANT& value)
{
    switch (value.vt) {
    case VT_UI1: return value.bVal;
    case VT_UI2: return value.uiVal;
    case VT_UI4: return value.ulVal;
    case VT_UI8: return value.uhVal.QuadPart;
    case VT_I4: return static_cast<std::uint64_t>(value.lVal);
    case VT_I8: return static_cast<std::uint64_t>(value.hVal.QuadPart);
    default: return 0;
    }
}

std::wstring LeafOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(::towlower(c));
    return text;
}

// Gives the lower-case text after the last dot, so "X.7Z.001" gives "001", and nothing when there
// is no dot. Expects a name without its folder, since a dot in a folder name would count as well.
std::wstring ExtensionOf(const std::wstring& name)
{
    const std::size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? std::wstring() : Lower(name.substr(dot + 1));
}

// Whether the device has the item; its file name (without folder) when so.
bool ItemName(const Common::DeviceCallbackTable& table, std::uint32_t item, std::wstring& name)
{
    // On failure `name` is left as it was. ListVolumes takes a failure here as the end of the
    // volume set.
    Common::DeviceHelper device(table);
    std::uint32_t handle = 0;
    if (!(device.Open(item, 1, &handle) & 1))
        return false;
    const Common::DeviceItemInfo info = device.QueryItemInfo(handle);
    device.Close(handle);
    name = LeafOf(info.name.Get());
    return true;
}

// The volumes of a split set as one stream: each part in turn, sized once.
class JoinedStream final : public Common::UnknownT<SevenZip::IInStream> {
public:
    // Takes the references of the parts.
    static SevenZip::IInStream* Make(std::vector<SevenZip::IInStream*> parts)
    {
        // The parts' references belong to this function from the moment it is called, so they are
        // released here even when the joined stream cannot be created. The caller never releases
        // them.
        auto* joined = new (std::nothrow) JoinedStream;
        if (!joined) {
            for (SevenZip::IInStream* part : parts)
                part->Release();
            return nullptr;
        }
        for (SevenZip::IInStream* part : parts) {
            std::uint64_t size = 0;
            if (part->Seek(0, SevenZip::SeekEnd, &size) != S_OK)
                size = 0;
            // Each part starts where the previous one ends: sizes 100, 100 and 40 give starts 0,
            // 100 and 200 and a total of 240.
            joined->parts_.push_back(Part{part, joined->total_, size});
            joined->total_ += size;
        }
        return joined;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (id == IID_IUnknown || id == SevenZip::IID_ISequentialInStream || id == SevenZip::IID_IInStream) {
            *object = static_cast<SevenZip::IInStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // Serves one call from a single part and may return fewer bytes than asked, which the stream
    // contract allows. With 100-byte parts, a read of 50 at position 95 returns 5 bytes, and the
    // next call goes on at offset 0 of the second part. At or past the end no part matches, and
    // the call succeeds with 0 bytes.
    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processedSize) override
    {
        if (processedSize)
            *processedSize = 0;
        for (const Part& part : parts_) {
            if (position_ >= part.start + part.size)
                continue;
            // Cannot underflow: the parts are contiguous and the earlier ones were skipped because
            // the position lies at or past their end.
            const std::uint64_t inPart = position_ - part.start;
            std::uint64_t at = 0;
            if (part.stream->Seek(static_cast<std::int64_t>(inPart), SevenZip::SeekSet, &at) != S_OK ||
                at != inPart)
                return E_FAIL;
            const std::uint32_t ask = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, part.size - inPart));
            std::uint32_t done = 0;
            const HRESULT result = part.stream->Read(data, ask, &done);
            position_ += done;
            if (processedSize)
                *processedSize = done;
            return result;
        }
        return S_OK;
    }

    // Only moves the position; the parts themselves are positioned by Read. With a total of 240,
    // an offset of -40 from the end gives 200. A position past the end is accepted and reads as
    // end of data, while one before the start is refused and leaves the position unchanged.
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override
    {
        std::int64_t base = 0;
        if (origin == SevenZip::SeekCurrent)
            base = static_cast<std::int64_t>(position_);
        else if (origin == SevenZip::SeekEnd)
            base = static_cast<std::int64_t>(total_);
        else if (origin != SevenZip::SeekSet)
            return STG_E_INVALIDFUNCTION;
        if (offset < 0 && base < -offset)
            return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
        position_ = static_cast<std::uint64_t>(base + offset);
        if (newPosition)
            *newPosition = position_;
        return S_OK;
    }

private:
    // One volume: an owned stream reference, its first byte's offset in the joined data, and its
    // length.
    struct Part {
        SevenZip::IInStream* stream;
        std::uint64_t start;
        std::uint64_t size;
    };
    JoinedStream() = default;
    ~JoinedStream() override
    {
        for (const Part& part : parts_)
            part.stream->Release();
    }

    std::vector<Part> parts_;
    std::uint64_t total_ = 0;
    std::uint64_t position_ = 0;
};

// The library's calls back during an open: progress is ignored, passwords
// for encrypted headers are the engine's password events, and the volumes
// after the first are the device's items of the names asked for.
class OpenCallback final : public Common::UnknownT<SevenZip::IArchiveOpenCallback>,
                           public SevenZip::ICryptoGetTextPassword,
                           public SevenZip::IArchiveOpenVolumeCallback {
public:
    explicit OpenCallback(ExternalArchive* owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Without an owner the password and volume interfaces are denied, so the library cannot
        // reach the methods below that use the owner pointer.
        if (id == IID_IUnknown || id == SevenZip::IID_IArchiveOpenCallback)
            *object = static_cast<SevenZip::IArchiveOpenCallback*>(this);
        else if (id == SevenZip::IID_ICryptoGetTextPassword && owner_)
            *object = static_cast<SevenZip::ICryptoGetTextPassword*>(this);
        else if (id == SevenZip::IID_IArchiveOpenVolumeCallback && owner_)
            *object = static_cast<SevenZip::IArchiveOpenVolumeCallback*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // Several bases bring their own AddRef and Release. These overrides send them all to the one
    // count in UnknownT, so the object lives until the last reference through any interface is
    // gone.
    ULONG STDMETHODCALLTYPE AddRef() override { return UnknownT::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return UnknownT::Release(); }
    HRESULT STDMETHODCALLTYPE SetTotal(const std::uint64_t*, const std::uint64_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override
    {
        // Noted even if the request is then refused. ExternalArchive::Open uses it to tell a wrong
        // password from damaged headers.
        asked = true;
        return owner_->AskPassword(0, password);
    }

    // Answers only the archive's name, from which a handler can work out the names of further
    // volumes that it then requests through GetStream. Any other property, or an unknown name,
    // succeeds with an empty value.
    HRESULT STDMETHODCALLTYPE GetProperty(PROPID id, PROPVARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        ::PropVariantInit(value);
        if (id != SevenZip::kpidName || owner_->ArchiveName().empty())
            return S_OK;
        const std::wstring& name = owner_->ArchiveName();
        value->bstrVal = ::SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
        if (!value->bstrVal)
            return E_OUTOFMEMORY;
        // The type is set only once the string exists, so a failed allocation leaves a valid empty
        // value for the caller to clear.
        value->vt = VT_BSTR;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStream(const wchar_t* name, SevenZip::IInStream** stream) override
    {
        return owner_->OpenVolume(name, stream);
    }

    bool asked = false;

private:
    ExternalArchive* owner_;  // null while detecting: no password is asked
};

// The library's calls back during an extraction, on the extraction thread:
// each item is created on the engine's event device, its data written there
// and the item closed; a failed item is reported as the engine's events.
class ExtractCallback final : public Common::UnknownT<SevenZip::IArchiveExtractCallback>,
                              public SevenZip::ICryptoGetTextPassword {
public:
    ExtractCallback(ExternalArchive& owner, SevenZip::IInArchive* archive, const Common::DeviceCallbackTable& output)
        : owner_(owner), archive_(archive), output_(output)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (id == IID_IUnknown || id == SevenZip::IID_IProgress || id == SevenZip::IID_IArchiveExtractCallback)
            *object = static_cast<SevenZip::IArchiveExtractCallback*>(this);
        else if (id == SevenZip::IID_ICryptoGetTextPassword)
            *object = static_cast<SevenZip::ICryptoGetTextPassword*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return UnknownT::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return UnknownT::Release(); }

    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) override
    {
        // Kept because the later progress calls bring only the completed amount, while the
        // engine's record needs both.
        total_ = total;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* completed) override
    {
        if (!completed)
            return S_OK;
        // Both 64-bit amounts travel as low and high halves: 0x120000000 is sent as 0x20000000 and
        // 1.
        srnd::ProgressRecord record{srnd::kProgressSevenZip,
                                    0,
                                    static_cast<std::uint32_t>(total_),
                                    static_cast<std::uint32_t>(total_ >> 32),
                                    static_cast<std::uint32_t>(*completed),
                                    static_cast<std::uint32_t>(*completed >> 32)};
        // Only the stop word ends the extraction; any other answer lets it go on. The flag is kept
        // besides the returned error so that RunExtraction reports a stop whatever code Extract
        // itself comes back with.
        if (owner_.Relay(srnd::kEventProgress, &record) == kStopped) {
            stopped = true;
            return E_ABORT;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, SevenZip::ISequentialOutStream** stream,
                                        std::int32_t mode) override
    {
        if (!stream)
            return E_POINTER;
        *stream = nullptr;
        // Items of a block whose decoding failed come in test mode: they
        // are created all the same, so their failure reaches the engine as
        // the failure of an item it knows and no file of them is kept.
        if (mode == kExtractModeSkip)
            return S_OK;
        // An item whose folder property is missing or of another type is treated as a file.
        Variant isDir;
        folder_ = SUCCEEDED(archive_->GetProperty(index, SevenZip::kpidIsDir, &isDir.value)) &&
                  isDir.value.vt == VT_BOOL && isDir.value.boolVal != VARIANT_FALSE;
        Variant path;
        std::wstring name;
        if (SUCCEEDED(archive_->GetProperty(index, SevenZip::kpidPath, &path.value)) && path.value.vt == VT_BSTR &&
            path.value.bstrVal)
            name.assign(path.value.bstrVal, ::SysStringLen(path.value.bstrVal));
        handle_ = 0;
        // Create receives the address of item_, so later failure events and password requests use
        // the number as Create left it, not necessarily the library's index.
        item_ = index;
        const Base::ResultWord created = output_.Create(name.c_str(), folder_ ? 1u : 0u, &handle_, &item_);
        if (!(created & 1)) {
            // The engine has ended the extraction.
            stopped = true;
            return E_ABORT;
        }
        // Set only after Create succeeded. SetOperationResult and CloseItem rely on it to know
        // that handle_ needs closing.
        open_ = true;
        // A folder gets no stream, but it stays open until SetOperationResult closes it.
        if (folder_)
            return S_OK;
        SevenZip::IOutStream* out = nullptr;
        // If this fails the item is still open, and RunExtraction's final CloseItem reports and
        // closes it.
        if (!(Common::OutStream7z::Create(&output_, &out, handle_) & 1))
            return E_OUTOFMEMORY;
        *stream = out;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE PrepareOperation(std::int32_t) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t result) override
    {
        // Skipped items were never created on the device, so there is nothing to report or close
        // for them.
        if (!open_)
            return S_OK;
        if (result != SevenZip::kResultOk) {
            const Base::ResultWord word = ExternalArchive::WordOfOperationResult(result);
            // Reported before the item is closed, so the engine knows of the failure when it
            // decides whether to keep the file.
            ReportFailure(word);
            // Only the first failure becomes the result of the whole extraction. Success is still
            // returned to the library, so it carries on with the next items.
            if (firstFailure == 0)
                firstFailure = word;
        }
        CloseItem();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override
    {
        // A refused password counts as a stop of the extraction, not as a failure of this item.
        const HRESULT answer = owner_.AskPassword(item_, password);
        if (answer == E_ABORT)
            stopped = true;
        return answer;
    }

    // Closes an item the library left open. An item cut short by a stop or
    // a failed extraction is reported failed first, so the engine keeps no
    // partial file of it.
    void CloseItem(Base::ResultWord unfinished = 0)
    {
        // With the default of 0 the item is simply closed. Calling this again does nothing,
        // because open_ is cleared; RunExtraction can therefore call it whether or not an item is
        // pending. Folders are closed without a failure, having no data to be partial.
        if (open_ && unfinished != 0 && !folder_)
            ReportFailure(unfinished);
        if (open_)
            output_.Close(handle_);
        open_ = false;
    }

    bool stopped = false;
    Base::ResultWord firstFailure = 0;

private:
    // Sends the begin, error and end events for one item, with the same failure word in the last
    // two. The answers are not used, so they cannot stop the extraction.
    void ReportFailure(Base::ResultWord word)
    {
        srnd::ItemBeginRecord begin{item_, srnd::kItemExtract};
        owner_.Relay(srnd::kEventItemBegin, &begin);
        srnd::ErrorRecord error{item_, srnd::kErrorEntry, word, 0, 0, 0};
        owner_.Relay(srnd::kEventError, &error);
        srnd::ItemEndRecord end{item_, srnd::kItemExtract, word};
        owner_.Relay(srnd::kEventItemEnd, &end);
    }

    ExternalArchive& owner_;
    // Not counted: the owner holds the archive and waits for the extraction thread before
    // releasing it.
    SevenZip::IInArchive* archive_;
    Common::DeviceHelper output_;
    std::uint64_t total_ = 0;
    std::uint32_t item_ = 0;
    std::uint32_t handle_ = 0;
    bool folder_ = false;
    bool open_ = false;
};

// Reads up to `count` bytes from the start of the device's first item.
std::string HeadOf(const Common::DeviceCallbackTable& table, std::size_t count)
{
    Common::DeviceHelper device(table);
    std::uint32_t handle = 0;
    if (!(device.Open(0, 1, &handle) & 1))
        return {};
    std::string head(count, '\0');
    std::size_t have = 0;
    std::uint64_t at = 0;
    if (device.Seek(handle, 0, 0, &at) & 1) {
        // A read may deliver less than asked, so this goes on until the count is reached, a read
        // fails or no data is left. Each request is at most 64 KiB.
        while (have < count) {
            std::uint32_t done = 0;
            const std::uint32_t ask = static_cast<std::uint32_t>(std::min<std::size_t>(count - have, 1u << 16));
            if (!(device.Read(handle, head.data() + have, ask, &done) & 1) || done == 0)
                break;
            have += done;
        }
    }
    device.Close(handle);
    // A short archive gives a short string, and SignatureAt checks the length before comparing.
    head.resize(have);
    return head;
}

// Whether a handler without a signature is tried on an archive of this name.
bool Probed(const Handler& handler, const std::wstring& archiveName)
{
    if (!handler.probe)
        return false;
    // An empty list means any name will do, while a filled one restricts probing to those
    // extensions. With only "lzma" listed, "data.lzma" is probed and "data.bin" is not. HandlersOf
    // makes sure that a handler probed by extension never arrives here with an empty list.
    if (handler.probeExtensions.empty())
        return true;
    const std::wstring extension = ExtensionOf(archiveName);
    return std::find(handler.probeExtensions.begin(), handler.probeExtensions.end(), extension) !=
           handler.probeExtensions.end();
}

bool SignatureAt(const std::string& head, const Handler& handler)
{
    // One matching signature is enough, and all share the handler's offset. An empty signature is
    // passed over because it would match any data. The length check also keeps compare from
    // throwing on an offset beyond a short head.
    for (const std::string& signature : handler.signatures) {
        if (!signature.empty() && head.size() >= handler.signatureOffset + signature.size() &&
            head.compare(handler.signatureOffset, signature.size(), signature) == 0)
            return true;
    }
    return false;
}

std::size_t HeadSizeFor(const std::vector<Handler>& handlers)
{
    // Makes the head long enough for the signature that ends furthest in: offset 257 with 5 bytes
    // needs 262. At least 64 bytes are read in any case.
    std::size_t size = 64;
    for (const Handler& handler : handlers)
        for (const std::string& signature : handler.signatures)
            size = std::max(size, handler.signatureOffset + signature.size());
    return size;
}

// Opens `stream` with the handler; S_OK with the archive on success.
HRESULT OpenWith(const Handler& handler, SevenZip::IInStream* stream, OpenCallback* callback,
                 SevenZip::IInArchive** archive)
{
    *archive = nullptr;
    SevenZip::IInArchive* candidate = nullptr;
    // Each try gets a new handler object, so nothing carries over from a failed one.
    HRESULT result = Library::Get().CreateInArchive(handler.classId, &candidate);
    if (FAILED(result) || !candidate)
        return FAILED(result) ? result : E_FAIL;
    std::uint64_t at = 0;
    // An earlier handler or password attempt may have left the stream anywhere, so it is rewound
    // first.
    stream->Seek(0, SevenZip::SeekSet, &at);
    // Lets the handler look for its signature within the first 64 KiB instead of only at the very
    // start.
    const std::uint64_t maxCheck = 1 << 16;
    result = candidate->Open(stream, &maxCheck, callback);
    // S_FALSE is how a handler says the data is not its format, and FAILED would take that for
    // success. It becomes E_FAIL, while other codes pass through unchanged, which matters for
    // E_ABORT because Open treats it as a stop.
    if (result != S_OK) {
        candidate->Close();
        candidate->Release();
        return result == S_OK ? E_FAIL : (result == S_FALSE ? E_FAIL : result);
    }
    *archive = candidate;
    return S_OK;
}

}  // namespace

// ---- Library ----

void Library::SetPath(const std::wstring& path)
{
    // Has an effect only before the first call of Get, since the path is read once, when the
    // library object is constructed.
    std::lock_guard<std::mutex> guard(g_pathLock);
    g_path = path;
}

Library& Library::Get()
{
    // A function-local static is constructed once even when several threads arrive together, so
    // all users share one loaded library.
    static Library library;
    return library;
}

Library::Library()
{
    std::wstring path;
    {
        // Held only while the path is chosen, so loading the module does not block SetPath.
        std::lock_guard<std::mutex> guard(g_pathLock);
        path = g_path.empty() ? LibraryPathBesideThisModule() : g_path;
    }
    if (path.empty())
        return;
    module_ = ::LoadLibraryW(path.c_str());
    if (!module_)
        return;
    createObject_ = reinterpret_cast<CreateObjectFunc>(reinterpret_cast<void*>(::GetProcAddress(module_, "CreateObject")));
    numberOfFormats_ =
        reinterpret_cast<GetNumberOfFormatsFunc>(reinterpret_cast<void*>(::GetProcAddress(module_, "GetNumberOfFormats")));
    handlerProperty_ = reinterpret_cast<GetHandlerProperty2Func>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "GetHandlerProperty2")));
    // The handlers cannot be listed without the other two exports. Clearing this pointer makes
    // CreateInArchive refuse as well, so a partly usable library counts as none.
    if (!numberOfFormats_ || !handlerProperty_)
        createObject_ = nullptr;
}

HRESULT Library::CreateInArchive(const GUID& classId, SevenZip::IInArchive** archive) const
{
    if (!createObject_)
        return E_NOINTERFACE;
    return createObject_(&classId, &SevenZip::IID_IInArchive, reinterpret_cast<void**>(archive));
}

// Works in two passes: first it collects every handler the library offers, then it picks those the
// description names, in the description's order, which is the order in which they are tried. The
// list is built anew on each call and is empty when the library is not loaded.
std::vector<Handler> Library::HandlersOf(const Description& description) const
{
    std::vector<Handler> found;
    if (!Loaded())
        return found;
    UINT32 count = 0;
    if (FAILED(numberOfFormats_(&count)))
        return found;
    std::vector<Handler> offered;
    for (UINT32 i = 0; i < count; ++i) {
        Handler handler;
        Variant name;
        if (FAILED(handlerProperty_(i, kHandlerName, &name.value)) || name.value.vt != VT_BSTR ||
            !name.value.bstrVal)
            continue;
        handler.name.assign(name.value.bstrVal, ::SysStringLen(name.value.bstrVal));
        Variant classId;
        // The class id comes as raw GUID bytes inside a string value, so its byte length must be
        // exactly that of a GUID before it is copied. A null string has length 0 and is rejected
        // here too.
        if (FAILED(handlerProperty_(i, kHandlerClassId, &classId.value)) || classId.value.vt != VT_BSTR ||
            ::SysStringByteLen(classId.value.bstrVal) != sizeof(GUID))
            continue;
        std::memcpy(&handler.classId, classId.value.bstrVal, sizeof(GUID));
        Variant signature;
        if (SUCCEEDED(handlerProperty_(i, kHandlerSignature, &signature.value)) &&
            signature.value.vt == VT_BSTR && signature.value.bstrVal) {
            const char* bytes = reinterpret_cast<const char*>(signature.value.bstrVal);
            // Taken by byte length because a signature may contain zero bytes.
            handler.signatures.emplace_back(bytes, ::SysStringByteLen(signature.value.bstrVal));
        }
        Variant multi;
        if (SUCCEEDED(handlerProperty_(i, kHandlerMultiSignature, &multi.value)) &&
            multi.value.vt == VT_BSTR && multi.value.bstrVal) {
            // Each signature is preceded by its length byte.
            const auto* bytes = reinterpret_cast<const unsigned char*>(multi.value.bstrVal);
            const std::size_t size = ::SysStringByteLen(multi.value.bstrVal);
            // The bytes 02 'A' 'B' 03 'C' 'D' 'E' give "AB" and "CDE". A zero length, or one that
            // runs past the end, stops the walk and keeps the signatures already read.
            for (std::size_t at = 0; at < size;) {
                const std::size_t length = bytes[at++];
                if (length == 0 || at + length > size)
                    break;
                handler.signatures.emplace_back(reinterpret_cast<const char*>(bytes + at), length);
                at += length;
            }
        }
        Variant offset;
        if (SUCCEEDED(handlerProperty_(i, kHandlerSignatureOffset, &offset.value)))
            handler.signatureOffset = static_cast<std::uint32_t>(NumberOf(offset.value));
        Variant extensions;
        if (SUCCEEDED(handlerProperty_(i, kHandlerExtension, &extensions.value)) &&
            extensions.value.vt == VT_BSTR && extensions.value.bstrVal) {
            // Space-separated: "lzma" or "xz txz".
            std::wstring list(extensions.value.bstrVal, ::SysStringLen(extensions.value.bstrVal));
            // For "xz txz" the first end is 2, which gives "xz"; the scan resumes at 3 and takes
            // "txz" up to the end. Repeated spaces give empty pieces, which are dropped. The list
            // is provisional and is cleared below for handlers not probed by extension.
            for (std::size_t at = 0; at < list.size();) {
                const std::size_t end = std::min(list.find(L' ', at), list.size());
                if (end > at)
                    handler.probeExtensions.push_back(Lower(list.substr(at, end - at)));
                at = end + 1;
            }
        }
        offered.push_back(std::move(handler));
    }
    for (const std::wstring& wanted : description.handlers) {
        for (Handler& handler : offered) {
            if (!SameName(handler.name, wanted))
                continue;
            bool byExtension = false;
            for (const std::wstring& probe : description.probeByExtension)
                byExtension = byExtension || SameName(probe, wanted);
            for (const std::wstring& probe : description.probeWithoutSignature)
                handler.probe = handler.probe || SameName(probe, wanted);
            // Probed reads an empty list as "any name", so a handler to be probed by extension is
            // switched off when the library gives it no extensions. For a handler named in both
            // probe lists, the extension rule wins.
            if (!byExtension)
                handler.probeExtensions.clear();
            else
                handler.probe = !handler.probeExtensions.empty();
            // A handler with neither a signature nor a probe rule could never be selected, so it
            // is left out.
            if (!handler.signatures.empty() || handler.probe)
                found.push_back(handler);
        }
    }
    return found;
}

// ---- ExternalArchive ----

ExternalArchive::ExternalArchive(const Description& description) : description_(description)
{
    using Common::Helper::FormatInfo;
    info_.Create();
    info_.SetString(FormatInfo::kName, description.title);
    info_.SetString(FormatInfo::kDisplayName, description.title);
    info_.SetString(FormatInfo::kExtensions, description.extensions);
    info_.SetInt(FormatInfo::kKind, 1);
    info_.SetInt(FormatInfo::kCapabilities, FormatInfo::kUnicodeNames);
    info_.SetOrder(FormatInfo::kOrder, 0x200);
}

ExternalArchive::~ExternalArchive()
{
    // The extraction thread works through this object and its archive, so it has to end before
    // either goes away.
    AsyncExtract(nullptr);
    Close();
}

Base::ResultWord ExternalArchive::WordOfOperationResult(std::int32_t result)
{
    // Turns the library's per-item result into an engine word. It is called by the extraction
    // callback for failures only, so the success case serves other callers.
    switch (result) {
    case SevenZip::kResultOk:
        return 1;
    case SevenZip::kResultUnsupportedMethod:
        return kCryptTypeUnsupported;
    default:
        // Data, CRC and password failures, truncated data.
        return kIntegrityFailed;
    }
}

Base::ResultWord ExternalArchive::Relay(std::uint32_t code, void* record) const
{
    // Without a relay the answer is 1: progress goes on, and a password request comes back without
    // text, which AskPassword takes as a refusal.
    return relay_ ? relay_(code, record, owner_) : 1;
}

// Asks the engine only while no password is known and then reuses it for later requests, so one
// given for the headers also serves the extraction. A refusal is remembered as well and is
// answered with E_ABORT, without another prompt, until Open resets the state.
HRESULT ExternalArchive::AskPassword(std::uint32_t item, BSTR* password)
{
    if (!password)
        return E_POINTER;
    *password = nullptr;
    // Held during the relay call so that two threads cannot prompt at once. The engine's handler
    // must therefore not come back into this method on the same thread, as the mutex is not
    // recursive.
    std::lock_guard<std::mutex> guard(passwordLock_);
    if (!hasPassword_) {
        if (passwordRefused_)
            return E_ABORT;
        // The attempt number starts at 1 after Open and grows with each prompt, so the engine can
        // tell a repeated request from the first one.
        srnd::TextRequestRecord record{item, srnd::kTextEntryPassword, ++passwordAttempt_, nullptr};
        const Base::ResultWord answer = Relay(srnd::kEventTextRequest, &record);
        // A success word without any text is a refusal too.
        if (!(answer & 1) || !record.text) {
            passwordRefused_ = true;
            return E_ABORT;
        }
        password_ = record.text;
        hasPassword_ = true;
    }
    *password = ::SysAllocStringLen(password_.data(), static_cast<UINT>(password_.size()));
    return *password ? S_OK : E_OUTOFMEMORY;
}

// Decides whether the format fits without keeping anything open. A signature is accepted on its
// own; only when none matches are the probed handlers made to open the archive for real.
Base::ResultWord ExternalArchive::CheckHeader(const Common::DeviceCallbackTable* device, std::uint32_t, std::uint32_t)
{
    if (!device || !device->open)
        return Base::Result::BadArgument;
    const std::vector<Handler> handlers = Library::Get().HandlersOf(description_);
    if (handlers.empty())
        return kFormatNotSupported;
    const std::string head = HeadOf(*device, HeadSizeFor(handlers));
    for (const Handler& handler : handlers) {
        if (SignatureAt(head, handler))
            return 1;
    }
    // If the name cannot be read it stays empty, and then only handlers that may be probed under
    // any name remain.
    std::wstring name;
    ItemName(*device, 0, name);
    bool probe = false;
    // Checked ahead of time so that no stream is opened when no handler would be probed.
    for (const Handler& handler : handlers)
        probe = probe || Probed(handler, name);
    if (!probe)
        return kFormatNotSupported;
    SevenZip::IInStream* stream = nullptr;
    if (!(Common::InStream7z::Open(device, 0, &stream) & 1))
        return kFormatNotSupported;
    bool found = false;
    for (const Handler& handler : handlers) {
        if (!Probed(handler, name))
            continue;
        // Created without an owner, so detection never prompts for a password or asks for further
        // volumes.
        auto* callback = new (std::nothrow) OpenCallback(nullptr);
        SevenZip::IInArchive* archive = nullptr;
        if (callback && OpenWith(handler, stream, callback, &archive) == S_OK) {
            archive->Close();
            archive->Release();
            found = true;
        }
        if (callback)
            callback->Release();
        if (found)
            break;
    }
    stream->Release();
    return found ? 1 : kFormatNotSupported;
}

Base::ResultWord ExternalArchive::Open(Common::RawHandle archive, Common::Format::OpenBlock* block)
{
    if (!archive || !block || !block->device)
        return Base::Result::BadArgument;
    // Comes before the fields below are replaced, because a running extraction still uses the old
    // device and relay.
    Close();
    archiveDevice_ = *block->device;
    volumeItem_ = block->volumeItem ? *block->volumeItem : 0;
    relay_ = block->relay;
    owner_ = block->owner;
    {
        // A password or refusal belongs to one archive and must not carry over to the next.
        std::lock_guard<std::mutex> guard(passwordLock_);
        hasPassword_ = passwordRefused_ = false;
        passwordAttempt_ = 0;
        password_.clear();
    }
    if (!Library::Get().Loaded())
        return Base::Result::BadArgument;
    const std::vector<Handler> handlers = Library::Get().HandlersOf(description_);
    const std::string head = HeadOf(archiveDevice_, HeadSizeFor(handlers));

    SevenZip::IInStream* stream = nullptr;
    const Base::ResultWord opened = OpenArchiveStream(&stream);
    if (!(opened & 1))
        return opened;
    Base::ResultWord result = kFormatNotSupported;
    for (const Handler& handler : handlers) {
        if (!SignatureAt(head, handler) && !Probed(handler, archiveName_))
            continue;
        // A wrong password for encrypted headers is asked again a few times.
        for (std::uint32_t attempt = 0; attempt < kPasswordAttempts; ++attempt) {
            // A new callback for each attempt starts with `asked` false, so the flag speaks of
            // this attempt alone.
            auto* callback = new (std::nothrow) OpenCallback(this);
            if (!callback) {
                result = Base::Result::OutOfMemory;
                break;
            }
            const HRESULT answer = OpenWith(handler, stream, callback, &archive_);
            // Read before the release below, which may destroy the callback.
            const bool asked = callback->asked;
            callback->Release();
            if (answer == S_OK) {
                result = 1;
                break;
            }
            // Taken only after OpenWith has returned: AskPassword locks the same mutex from inside
            // that call, so holding it any earlier would deadlock.
            std::lock_guard<std::mutex> guard(passwordLock_);
            // The user's refusal ends the whole open; the remaining handlers are not tried.
            if (passwordRefused_ || answer == E_ABORT) {
                result = kStopped;
                break;
            }
            // No password was involved, so another attempt would fail the same way. With a
            // matching signature the archive is taken as damaged; a merely probed handler just did
            // not fit.
            if (!asked) {
                result = SignatureAt(head, handler) ? kHeaderDamaged : kFormatNotSupported;
                break;
            }
            // The password did not open the headers.
            hasPassword_ = false;
            // With the stored password gone, the next attempt makes AskPassword prompt again.
            // After the last attempt the integrity failure stands unless a later handler changes
            // it.
            password_.clear();
            result = kIntegrityFailed;
        }
        // Any other failure lets the next candidate try, so the word returned is that of the last
        // handler tried.
        if (result == 1 || result == kStopped)
            break;
    }
    // Drops only this method's reference; an open archive holds its own.
    stream->Release();
    if (result != 1)
        return result;
    archiveInfo_.Attach(archive);
    return 1;
}

// Supplies the stream the handlers read: the first volume alone, or the joined parts for a name
// ending in ".001". It also resets the archive name and volume list, which the open callback uses
// afterwards, so it has to run before any handler is opened.
Base::ResultWord ExternalArchive::OpenArchiveStream(SevenZip::IInStream** stream)
{
    *stream = nullptr;
    archiveName_.clear();
    volumes_.clear();
    volumesListed_ = false;
    ItemName(archiveDevice_, volumeItem_, archiveName_);
    SevenZip::IInStream* first = nullptr;
    const Base::ResultWord opened = Common::InStream7z::Open(&archiveDevice_, volumeItem_, &first);
    if (!(opened & 1))
        return opened;
    // "x.7z.001", "x.7z.002" ... are one archive cut in pieces: the handler
    // reads them joined. Volumes of formats that know them (RAR) are asked
    // for by name through the open callback instead.
    const bool split = ExtensionOf(archiveName_) == L"001";
    if (split)
        ListVolumes();
    // A ".001" file with no further items on the device is read as an ordinary single archive.
    if (!split || volumes_.empty()) {
        *stream = first;
        return opened;
    }
    std::vector<SevenZip::IInStream*> parts{first};
    // Joining stops at the first volume that does not open, since the data after a gap would land
    // at the wrong offset.
    for (const auto& [item, name] : volumes_) {
        SevenZip::IInStream* part = nullptr;
        if (!(Common::InStream7z::Open(&archiveDevice_, item, &part) & 1))
            break;
        parts.push_back(part);
    }
    *stream = JoinedStream::Make(std::move(parts));
    return *stream ? opened : Base::Result::OutOfMemory;
}

// Fills the list once per opened archive; the flag is set before the scan, so an empty result is
// not scanned for again. Starting after the first volume's item, it stops at the first item the
// device lacks, after 9999 volumes, or when the item number wraps to 0.
void ExternalArchive::ListVolumes()
{
    if (volumesListed_)
        return;
    volumesListed_ = true;
    // The items after the first are the archive's other volumes, as many as
    // the device has.
    for (std::uint32_t item = volumeItem_ + 1; item != 0 && item - volumeItem_ < 10000; ++item) {
        std::wstring name;
        if (!ItemName(archiveDevice_, item, name))
            break;
        volumes_.emplace_back(item, name);
    }
}

// Finds a volume by its file name alone, ignoring folder and case. S_FALSE tells the library that
// there is no such volume, as opposed to an error. The first volume is not in the list, so a
// request for its name is not met here. On success the caller owns the stream.
HRESULT ExternalArchive::OpenVolume(const wchar_t* name, SevenZip::IInStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    if (!name)
        return S_FALSE;
    ListVolumes();
    const std::wstring wanted = LeafOf(name);
    for (const auto& [item, itemName] : volumes_) {
        if (!SameName(itemName, wanted))
            continue;
        SevenZip::IInStream* volume = nullptr;
        if (!(Common::InStream7z::Open(&archiveDevice_, item, &volume) & 1))
            return S_FALSE;
        *stream = volume;
        return S_OK;
    }
    return S_FALSE;
}

// Names an item whose handler gives no path, as with formats that hold a single compressed stream.
// "notes.txt.xz" gives "notes.txt" and "logs.txz" gives "logs.tar"; a name whose only dot comes
// first, such as ".xz", is kept whole, and an empty one becomes "data".
std::wstring ExternalArchive::NameWithoutExtension(const std::wstring& archiveName)
{
    std::wstring name = LeafOf(archiveName);
    const std::size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return name.empty() ? std::wstring(L"data") : name;
    const std::wstring extension = Lower(name.substr(dot + 1));
    name.resize(dot);
    // The short forms of compressed tar archives.
    for (const wchar_t* tar : {L"txz", L"tlz", L"taz", L"tz", L"tpz"})
        if (extension == tar)
            return name + L".tar";
    return name;
}

// May be called repeatedly and with nothing open. The thread is waited for first because it is
// still inside the archive's Extract.
Base::ResultWord ExternalArchive::Close()
{
    if (thread_)
        AsyncExtract(nullptr);
    if (archive_) {
        archive_->Close();
        archive_->Release();
        archive_ = nullptr;
    }
    archiveInfo_.Reset();
    return 1;
}

// Adds one entry with a single block for each item of the open archive, in the library's order.
// Failing to get the item count is treated as a damaged header.
Base::ResultWord ExternalArchive::ScanArchiveInfo()
{
    using Common::Helper::BlockInfo;
    using Common::Helper::FileInfo;
    if (!archive_)
        return 0xE00;
    std::uint32_t count = 0;
    if (FAILED(archive_->GetNumberOfItems(&count)))
        return kHeaderDamaged;
    Common::Helper::FileInfoList list = archiveInfo_.GetFileList();
    for (std::uint32_t i = 0; i < count; ++i) {
        // Declared inside the loop so that each item starts with empty values. A property the
        // handler lacks then stays empty, and the type checks below skip it or use a default.
        Variant path, isDir, size, packed, attributes, mtime, ctime, atime, encrypted, crc, method;
        archive_->GetProperty(i, SevenZip::kpidPath, &path.value);
        archive_->GetProperty(i, SevenZip::kpidIsDir, &isDir.value);
        archive_->GetProperty(i, SevenZip::kpidSize, &size.value);
        archive_->GetProperty(i, SevenZip::kpidPackSize, &packed.value);
        archive_->GetProperty(i, SevenZip::kpidAttrib, &attributes.value);
        archive_->GetProperty(i, SevenZip::kpidMTime, &mtime.value);
        archive_->GetProperty(i, kpidCTime, &ctime.value);
        archive_->GetProperty(i, kpidATime, &atime.value);
        archive_->GetProperty(i, SevenZip::kpidEncrypted, &encrypted.value);
        archive_->GetProperty(i, kpidCRC, &crc.value);
        archive_->GetProperty(i, kpidMethod, &method.value);

        FileInfo entry;
        entry.Create();
        std::wstring name;
        if (path.value.vt == VT_BSTR && path.value.bstrVal)
            name.assign(path.value.bstrVal, ::SysStringLen(path.value.bstrVal));
        if (name.empty())
            name = NameWithoutExtension(archiveName_);
        entry.SetPath(name.c_str());
        const bool folder = isDir.value.vt == VT_BOOL && isDir.value.boolVal != VARIANT_FALSE;
        // The high word may hold a Unix mode; the low word is Windows'.
        std::uint32_t windows = attributes.value.vt == VT_UI4 ? (attributes.value.ulVal & 0xFFFFu) : 0;
        // An attribute value of 0x81A48020 has the low word 0x8020, of which the mask keeps 0x20,
        // the archive bit.
        windows &= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                   FILE_ATTRIBUTE_ARCHIVE;
        // The library's folder property decides, whatever the directory bit of the attributes
        // says.
        if (folder)
            windows |= FILE_ATTRIBUTE_DIRECTORY;
        else
            windows &= ~static_cast<std::uint32_t>(FILE_ATTRIBUTE_DIRECTORY);
        // A file without any usable attribute is listed with the archive bit instead of none.
        if (!folder && windows == 0)
            windows = FILE_ATTRIBUTE_ARCHIVE;
        entry.SetAttributes(Base::FromWindowsAttributes(windows));
        if (mtime.value.vt == VT_FILETIME)
            entry.SetWriteTime(Base::FileTimeToSeconds(mtime.value.filetime));
        if (ctime.value.vt == VT_FILETIME)
            entry.SetCreationTime(Base::FileTimeToSeconds(ctime.value.filetime));
        if (atime.value.vt == VT_FILETIME)
            entry.SetAccessTime(Base::FileTimeToSeconds(atime.value.filetime));
        if (method.value.vt == VT_BSTR && method.value.bstrVal)
            entry.SetMethodName(method.value.bstrVal);
        if (encrypted.value.vt == VT_BOOL && encrypted.value.boolVal != VARIANT_FALSE)
            entry.SetCryptType(kLibraryCryptType);
        // This is the library's own index, the same number GetStream receives during extraction.
        entry.SetEntryIndex(i);
        BlockInfo block;
        block.Create();
        block.SetOriginalSize(static_cast<std::int64_t>(NumberOf(size.value)));
        block.SetPackedSize(static_cast<std::int64_t>(NumberOf(packed.value)));
        // Set only when the handler gives one, so that a missing checksum is not listed as a
        // checksum of 0.
        if (crc.value.vt == VT_UI4)
            block.SetChecksum(crc.value.ulVal);
        entry.GetBlockList().Add(block);
        list.Add(entry);
    }
    return 1;
}

// Has two roles: with a device it starts the extraction and returns at once; with null it waits
// for the thread and returns the extraction's result. A second start is refused until the first
// has been waited for.
Base::ResultWord ExternalArchive::AsyncExtract(const Common::DeviceCallbackTable* device)
{
    if (device) {
        if (thread_)
            return 0xE00;
        if (!archive_)
            return 0xE00;
        // Stored before the thread is created, because the thread reads it as soon as it runs.
        output_ = *device;
        result_ = 1;
        thread_ = ::CreateThread(nullptr, 0, &ExternalArchive::ExtractThread, this, 0, nullptr);
        return thread_ ? 1 : Base::Result::OutOfMemory;
    }
    if (!thread_)
        return 1;
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
    // Allows a new extraction to start. Another wait now returns 1 at once, so the result is
    // handed out only by the wait that ends the thread.
    thread_ = nullptr;
    return result_;
}

DWORD WINAPI ExternalArchive::ExtractThread(void* context)
{
    auto* self = static_cast<ExternalArchive*>(context);
    // Written on the extraction thread and read by AsyncExtract only after waiting for that
    // thread, so no lock is needed.
    self->result_ = self->RunExtraction();
    return 0;
}

Base::ResultWord ExternalArchive::RunExtraction()
{
    Common::DeviceHelper output(output_);
    auto* callback = new (std::nothrow) ExtractCallback(*this, archive_, output_);
    if (!callback) {
        // The end is signalled on this path too, so the output device always learns that nothing
        // more will come.
        output.Close(kEndOfExtraction);
        return Base::Result::OutOfMemory;
    }
    // A null index list with this count means all items, and the 0 asks for real extraction
    // instead of a test. The call returns only when the library has finished with every item or
    // given up.
    const HRESULT answer = archive_->Extract(nullptr, 0xFFFFFFFFu, 0, callback);
    Base::ResultWord result = 1;
    // A stop outranks an item failure, which outranks the library's own code. The item failures
    // have to be looked at separately because Extract can succeed even though an item's CRC was
    // wrong.
    if (callback->stopped || answer == E_ABORT)
        result = kStopped;
    else if (callback->firstFailure != 0)
        result = callback->firstFailure;
    else if (FAILED(answer))
        result = answer == E_OUTOFMEMORY ? Base::Result::OutOfMemory : kReadFailed;
    // Deals with an item the library left open. It needs a failure word even when the result is
    // success, because its data was never confirmed; the result itself does not change.
    callback->CloseItem(result == 1 ? kIntegrityFailed : result);
    callback->Release();
    // Comes last, after any pending item has been closed and the callback released, so no item
    // calls follow the end signal.
    output.Close(kEndOfExtraction);
    return result;
}

}  // namespace Plugins::Formats::SevenZipExternal
