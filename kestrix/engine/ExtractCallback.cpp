#include "kestrix/engine/ExtractCallback.h"

#include <winnls.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "kestrix/engine/FormatRegistry.h"
#include "platform/ProtectedFolder.h"

namespace NKestrix {

namespace {

constexpr HRESULT kInvalidData = HRESULT(0x8007000D);

// Creating a folder chain is serialised across every extractor thread, so two
// threads making the same parents do not trip over each other.
SRWLOCK g_folderLock = SRWLOCK_INIT;

class CFolderLock {
public:
    CFolderLock() { ::AcquireSRWLockExclusive(&g_folderLock); }
    ~CFolderLock() { ::ReleaseSRWLockExclusive(&g_folderLock); }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;
};

class CPropVariant : public PROPVARIANT {
public:
    CPropVariant() { ::PropVariantInit(this); }
    ~CPropVariant() { ::PropVariantClear(this); }
    CPropVariant(const CPropVariant&) = delete;
    CPropVariant& operator=(const CPropVariant&) = delete;
};

// The BSTR's characters up to its first null character.
std::wstring BstrToWString(BSTR text)
{
    if (!text)
        return {};
    const std::wstring whole(text, ::SysStringLen(text));
    return whole.substr(0, whole.find(L'\0'));
}

// Frees a BSTR the front-end handed over.
class CBstr {
public:
    CBstr() = default;
    ~CBstr() { ::SysFreeString(text_); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    BSTR* Out()
    {
        ::SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    std::wstring Text() const { return BstrToWString(text_); }

private:
    BSTR text_ = nullptr;
};

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const std::size_t length = std::wcslen(prefix);
    return text.size() >= length &&
           ::CompareStringOrdinal(text.c_str(), int(length), prefix, int(length), TRUE) == CSTR_EQUAL;
}

// The path without a "\\?\" prefix ("\\?\UNC\server" becomes "\\server");
// false for the device namespaces, which reach past any folder.
bool StripLongPathPrefix(std::wstring& path)
{
    if (StartsWithNoCase(path, L"\\\\.\\") || StartsWithNoCase(path, L"\\??\\") || StartsWithNoCase(path, L"//./") ||
        StartsWithNoCase(path, L"//?/"))
        return false;
    if (StartsWithNoCase(path, L"\\\\?\\UNC\\")) {
        path = L"\\\\" + path.substr(8);
    } else if (StartsWithNoCase(path, L"\\\\?\\")) {
        path = path.substr(4);
        if (IsSeparator(path.empty() ? 0 : path[0]))
            return false;
    }
    return true;
}

bool IsDeviceName(std::wstring name)
{
    // Windows opens the device whatever extension follows its name, and
    // ignores blanks before that extension.
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* device : kDevices) {
        if (::CompareStringOrdinal(name.c_str(), int(name.size()), device, -1, TRUE) == CSTR_EQUAL)
            return true;
    }
    if (name.size() == 4 && (StartsWithNoCase(name, L"COM") || StartsWithNoCase(name, L"LPT"))) {
        const wchar_t digit = name[3];
        return (digit >= L'0' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
    }
    return false;
}

// A part of a path that names a real file or folder in its parent.
bool IsRealName(const std::wstring& name)
{
    std::size_t kept = name.size();
    while (kept > 0 && (name[kept - 1] == L' ' || name[kept - 1] == L'.'))
        --kept;
    // Windows drops trailing dots and blanks, so ". ." or ".. " is a
    // reference to a folder, not a name.
    if (kept == 0)
        return false;
    for (const wchar_t c : name) {
        if (c < 32 || c == L':' || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*')
            return false;
    }
    return !IsDeviceName(name);
}

// Length of the root ("C:\" or "\\server\share\"); 0 when the path has none.
std::size_t RootLength(const std::wstring& path)
{
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && IsSeparator(path[2]))
        return 3;
    if (path.size() < 5 || !IsSeparator(path[0]) || !IsSeparator(path[1]))
        return 0;
    const std::size_t serverEnd = std::find_if(path.begin() + 2, path.end(), IsSeparator) - path.begin();
    if (serverEnd == path.size() || !IsRealName(path.substr(2, serverEnd - 2)))
        return 0;
    const std::size_t shareEnd = std::find_if(path.begin() + serverEnd + 1, path.end(), IsSeparator) - path.begin();
    if (!IsRealName(path.substr(serverEnd + 1, shareEnd - serverEnd - 1)))
        return 0;
    return std::min(shareEnd + 1, path.size());
}

bool FullPath(const std::wstring& path, std::wstring& full)
{
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return false;
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = ::GetFullPathNameW(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size())
        return false;
    full.assign(buffer.data(), length);
    return true;
}

// The archive's file name when it names an existing file; empty otherwise.
std::wstring ArchiveFileName(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The attribute bits a file may be given by SetFileAttributesW; archives also
// carry folder and Unix mode bits.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The partial file never replaces anything: when a file or folder took the
// target's name while the item was written, that stays, and the item fails
// as one whose target exists.
HRESULT AsTargetResult(HRESULT committed)
{
    return committed == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) ? HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) : committed;
}

} // namespace

// ---- Helpers ----

HRESULT GetItemSizeProperty(SevenZip::IInArchive* archive, std::uint32_t index, std::uint64_t* size)
{
    if (!archive || !size)
        return E_INVALIDARG;
    {
        CPropVariant value;
        if (archive->GetProperty(index, SevenZip::kpidSize, &value) == S_OK && value.vt == VT_UI8) {
            *size = value.uhVal.QuadPart;
            return S_OK;
        }
    }
    CPropVariant value;
    const HRESULT result = archive->GetProperty(index, SevenZip::kpidSize, &value);
    if (result != S_OK)
        return FAILED(result) ? result : kInvalidData;
    if (value.vt != VT_UI4)
        return kInvalidData;
    *size = value.ulVal;
    return S_OK;
}

void NormalizeWideString(std::wstring& text, int form)
{
    if (text.empty() || (form != kNormalizationC && form != kNormalizationD))
        return;
    const NORM_FORM normForm = form == kNormalizationC ? NormalizationC : NormalizationD;
    const int length = int(text.size());
    if (::IsNormalizedString(normForm, text.c_str(), length))
        return;
    int estimate = ::NormalizeString(normForm, text.c_str(), length, nullptr, 0);
    // The estimate may fall short; the system then answers a better one.
    for (int attempt = 0; attempt < 4 && estimate > 0; ++attempt) {
        std::vector<wchar_t> buffer(std::size_t(estimate) + 1);
        const int written = ::NormalizeString(normForm, text.c_str(), length, buffer.data(), int(buffer.size()));
        if (written > 0) {
            text.assign(buffer.data(), std::size_t(written));
            return;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return;
        estimate = -written;
    }
}

HRESULT CheckTargetPath(const std::wstring& targetPath, const std::wstring& destinationFolder)
{
    std::wstring path = targetPath;
    if (!StripLongPathPrefix(path))
        return kUnsafeTargetPath;
    const std::size_t root = RootLength(path);
    if (root == 0)
        return kUnsafeTargetPath;
    // A separator may close a folder's path; an empty part anywhere else
    // would be read as a root by some API along the way.
    if (root == path.size())
        return kUnsafeTargetPath;
    for (std::size_t start = root; start < path.size();) {
        const std::size_t end = std::find_if(path.begin() + start, path.end(), IsSeparator) - path.begin();
        if (end == start || !IsRealName(path.substr(start, end - start)))
            return kUnsafeTargetPath;
        start = end + 1;
    }
    if (destinationFolder.empty())
        return S_OK;

    std::wstring destination = destinationFolder;
    std::wstring fullTarget;
    std::wstring fullDestination;
    if (!StripLongPathPrefix(destination) || !FullPath(path, fullTarget) || !FullPath(destination, fullDestination))
        return kUnsafeTargetPath;
    while (fullDestination.size() > RootLength(fullDestination) && IsSeparator(fullDestination.back()))
        fullDestination.pop_back();
    while (fullTarget.size() > RootLength(fullTarget) && IsSeparator(fullTarget.back()))
        fullTarget.pop_back();
    if (!IsSeparator(fullDestination.back()))
        fullDestination += L'\\';
    if (fullTarget.size() <= fullDestination.size() || !StartsWithNoCase(fullTarget, fullDestination.c_str()))
        return kUnsafeTargetPath;
    return S_OK;
}

// ---- CFileItem ----

HRESULT CFileItem::GetPath(BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = nullptr;
    CPropVariant value;
    const HRESULT result = archive_->GetProperty(index_, SevenZip::kpidPath, &value);
    if (result != S_OK)
        return FAILED(result) ? result : kInvalidData;
    if (value.vt != VT_BSTR)
        return kInvalidData;
    *path = value.bstrVal;
    value.vt = VT_EMPTY; // the caller owns the text now
    return S_OK;
}

namespace {

template <class T, class Read>
HRESULT ReadTyped(SevenZip::IInArchive* archive, std::uint32_t index, PROPID id, VARTYPE type, T* out, Read read)
{
    if (!out)
        return E_POINTER;
    CPropVariant value;
    const HRESULT result = archive->GetProperty(index, id, &value);
    if (result != S_OK)
        return FAILED(result) ? result : kInvalidData;
    if (value.vt != type)
        return kInvalidData;
    *out = read(value);
    return S_OK;
}

} // namespace

HRESULT CFileItem::GetPackSize(std::uint64_t* size)
{
    return ReadTyped(archive_.Get(), index_, SevenZip::kpidPackSize, VT_UI8, size,
                     [](const PROPVARIANT& v) { return std::uint64_t(v.uhVal.QuadPart); });
}

HRESULT CFileItem::GetSize(std::uint64_t* size)
{
    if (!size)
        return E_POINTER;
    return GetItemSizeProperty(archive_.Get(), index_, size);
}

HRESULT CFileItem::GetMTime(FILETIME* time)
{
    return ReadTyped(archive_.Get(), index_, SevenZip::kpidMTime, VT_FILETIME, time,
                     [](const PROPVARIANT& v) { return v.filetime; });
}

HRESULT CFileItem::GetAttrib(std::uint32_t* attributes)
{
    return ReadTyped(archive_.Get(), index_, SevenZip::kpidAttrib, VT_UI4, attributes,
                     [](const PROPVARIANT& v) { return std::uint32_t(v.ulVal); });
}

HRESULT CFileItem::IsDir(bool* isDirectory)
{
    if (!isDirectory)
        return E_POINTER;
    CPropVariant value;
    const HRESULT result = archive_->GetProperty(index_, SevenZip::kpidIsDir, &value);
    if (result != S_OK)
        return FAILED(result) ? result : kInvalidData;
    if (value.vt == VT_EMPTY) {
        *isDirectory = false;
        return S_OK;
    }
    if (value.vt != VT_BOOL)
        return kInvalidData;
    *isDirectory = value.boolVal != VARIANT_FALSE;
    return S_OK;
}

// ---- CExtractResult ----

HRESULT CExtractResult::GetCurrentItemPath(BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = nullptr;
    const auto* item = dynamic_cast<const _EXTRACT_CURRENT_ITEM*>(record_.get());
    if (!item)
        return E_POINTER;
    *path = ::SysAllocStringLen(item->targetPath.c_str(), UINT(item->targetPath.size()));
    return *path ? S_OK : E_OUTOFMEMORY;
}

// ---- CExtractCallback ----

CExtractCallback::CExtractCallback(SevenZip::IInArchive* archive, const CArchiveExtractRequest& request,
                                   const CExtractCallbackSet& callbacks)
    : archive_(archive), format_(request.format), archivePath_(request.archivePath), indices_(request.indices),
      bufferSize_(request.bufferSize), minimumAvailablePages_(request.minimumAvailablePages),
      itemList_(request.itemList), destinationFolder_(request.destinationFolder), callbacks_(callbacks)
{
}

CExtractCallback::~CExtractCallback()
{
    // A handler that stopped inside an item leaves no partial file behind.
    DiscardCurrentFile();
}

HRESULT CExtractCallback::SetTotal(std::uint64_t total)
{
    // Every run of the handler counts its progress from 0 again.
    lastCompleted_ = 0;
    return callbacks_.progress ? callbacks_.progress->SetTotal(total) : S_OK;
}

HRESULT CExtractCallback::SetCompleted(const std::uint64_t* value)
{
    if (!value)
        return S_OK;
    const std::uint64_t growth = *value > lastCompleted_ ? *value - lastCompleted_ : 0;
    lastCompleted_ = *value;
    const HRESULT answer = callbacks_.progress ? callbacks_.progress->AddCompleted(growth) : S_OK;
    if (answer != S_OK && current_) {
        current_->result = answer;
        DiscardCurrentFile();
        ReportCurrentItem();
    }
    return answer;
}

HRESULT CExtractCallback::GetStream(std::uint32_t index, SevenZip::ISequentialOutStream** stream,
                                    std::int32_t askExtractMode)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    DiscardCurrentFile();
    current_.reset();
    reached_.insert(index);
    if (askExtractMode == NAskMode::kSkip)
        return S_OK;
    return OpenItem(index, stream);
}

HRESULT CExtractCallback::OpenItem(std::uint32_t index, SevenZip::ISequentialOutStream** stream)
{
    if (!callbacks_.itemInfo)
        return E_POINTER;
    auto item = MakeObject<CFileItem>(archive_.Get(), index);
    currentIndex_ = index;

    std::wstring itemPath;
    std::wstring targetPath;
    bool isDirectory = false;
    HRESULT result = S_OK;
    {
        CBstr text;
        result = callbacks_.itemInfo->GetItemPath(item.Get(), text.Out());
        if (result == S_OK) {
            itemPath = text.Text();
            NormalizeWideString(itemPath, kNormalizationC);
            if (callbacks_.itemText)
                callbacks_.itemText->SetItemText(itemPath.c_str());
        }
    }
    if (result == S_OK)
        result = item->IsDir(&isDirectory);
    if (result == S_OK) {
        CBstr text;
        result = callbacks_.itemInfo->GetNewFilePath(item.Get(), text.Out());
        targetPath = text.Text();
        std::replace(targetPath.begin(), targetPath.end(), L'/', L'\\');
    }
    // Whatever the front-end answered, nothing is created outside the
    // destination, on a device or in a stream of another file.
    if (result == S_OK)
        result = CheckTargetPath(targetPath, destinationFolder_);

    if (result != S_OK) {
        auto record = std::make_shared<_EXTRACT_RESULT_INFO>();
        record->itemPath = std::move(itemPath);
        // S_FALSE is the front-end's skip: not an error of the item, and not
        // an item that was written either.
        record->result = result == S_FALSE ? S_OK : result;
        if (result == S_FALSE)
            record->askExtractMode = NAskMode::kSkip;
        ReportItemResult(record);
        return result == kCancelled ? kCancelled : S_OK;
    }

    auto record = std::make_shared<_EXTRACT_CURRENT_ITEM>();
    record->itemPath = std::move(itemPath);
    record->targetPath = targetPath;
    record->isDirectory = isDirectory;
    if (isDirectory) {
        if (!CreateDirectoryRecursive(targetPath.c_str()))
            record->result = LastErrorResult();
        else if (!IsFolder(targetPath))
            record->result = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    } else {
        std::uint64_t size = 0;
        if (callbacks_.itemInfo->GetItemSize(item.Get(), &size) != S_OK)
            size = 0;
        record->result = CreateParentFolder(targetPath);
        if (record->result == S_OK)
            record->result = OpenOutputStream(targetPath, size);
        if (record->result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) && !knownFolder_.empty()) {
            // The folder went away since an earlier file of it was written.
            knownFolder_.clear();
            record->result = CreateParentFolder(targetPath);
            if (record->result == S_OK)
                record->result = OpenOutputStream(targetPath, size);
        }
    }
    currentHasAttributes_ = item->GetAttrib(&record->attributes) == S_OK;
    if (!currentHasAttributes_)
        record->attributes = 0;
    if (item->GetMTime(&record->modificationTime) != S_OK)
        record->modificationTime = FILETIME{};

    current_ = record;
    if (!isDirectory && record->result == S_OK) {
        *stream = currentStream_.Get();
        (*stream)->AddRef();
        return S_OK;
    }
    // A folder, or a file that could not be opened: reported now, and the
    // handler goes on without a stream.
    DiscardCurrentFile();
    ReportCurrentItem();
    return S_OK;
}

HRESULT CExtractCallback::CreateParentFolder(const std::wstring& targetPath)
{
    const std::size_t slash = targetPath.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return E_INVALIDARG;
    if (slash == knownFolder_.size() && targetPath.compare(0, slash, knownFolder_) == 0)
        return S_OK;
    std::wstring parent = targetPath.substr(0, slash);
    CFolderLock lock;
    if (!parent.empty() && parent.back() != L':' && !IsFolder(parent) && !CreateDirectoryRecursive(parent.c_str()))
        return LastErrorResult();
    knownFolder_ = std::move(parent);
    return S_OK;
}

HRESULT CExtractCallback::OpenOutputStream(const std::wstring& targetPath, std::uint64_t size)
{
    // Existing files are never opened: the data goes to a new partial file,
    // which takes the target's name only when nothing has it (see
    // CloseFinishedFile). The front-end looked at the target just before and
    // moved aside a file that is to be replaced, so the target is not asked
    // about a second time here: under Wine each question about a missing
    // name reads its folder.
    HRESULT result = S_OK;
    const bool mapped = IsMappedOutputPreferred(targetPath.c_str(), size);
    // A partial name another process or an earlier run left behind is stepped over.
    std::wstring partial;
    for (int attempt = 0; attempt < 8; ++attempt) {
        partial = MakePartialFilePath(targetPath);
        if (mapped) {
            auto stream = MakeObject<COutMappingFileStream>(bufferSize_, minimumAvailablePages_);
            currentStream_ = stream.Get();
            mappedStream_ = stream;
            result = stream->Open(partial.c_str(), CREATE_NEW, size);
        } else {
            auto plain = MakeObject<COutFileStream>();
            currentStream_ = plain.Get();
            plainStream_ = plain;
            // DELETE: the finished file takes its name through this handle.
            result = plain->Open(partial.c_str(), CREATE_NEW, DELETE);
            if (result == S_OK)
                plain->SetBufferSize(PlainOutputBufferSize(size));
        }
        if (result != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS))
            break;
        plainStream_.Reset();
        mappedStream_.Reset();
        currentStream_.Reset();
    }
    // The name was free a moment ago, so a file there now is ours, also when
    // sizing or mapping it failed after it was created.
    if (result == S_OK || ::GetFileAttributesW(partial.c_str()) != INVALID_FILE_ATTRIBUTES)
        createdFile_ = partial;
    return result;
}

HRESULT CExtractCallback::PrepareOperation(std::int32_t askExtractMode)
{
    if (current_)
        current_->askExtractMode = askExtractMode;
    return S_OK;
}

HRESULT CExtractCallback::SetOperationResult(std::int32_t operationResult)
{
    if (!current_)
        return S_OK;
    if (operationResult == SevenZip::kResultWrongPassword) {
        DiscardCurrentFile();
        if (current_->result == S_OK) {
            // Not reported: the extractor runs again from this item, and the
            // next GetStream drops this record.
            current_->operationResult = operationResult;
            repeatRequested_ = true;
            return kRepeatAfterWrongPassword;
        }
    } else if (currentStream_) {
        if (operationResult == SevenZip::kResultOk && current_->result == S_OK)
            current_->result = CloseFinishedFile(static_cast<_EXTRACT_CURRENT_ITEM&>(*current_));
        else
            DiscardCurrentFile();
    }
    current_->operationResult = operationResult;
    if (operationResult == SevenZip::kResultDataError || operationResult == SevenZip::kResultCrcError)
        current_->encryptedDataFailed = IsEncryptedItem(currentIndex_);
    ReportCurrentItem();
    return S_OK;
}

bool CExtractCallback::IsEncryptedItem(std::uint32_t index)
{
    CPropVariant value;
    return archive_ && archive_->GetProperty(index, SevenZip::kpidEncrypted, &value) == S_OK && value.vt == VT_BOOL &&
           value.boolVal != VARIANT_FALSE;
}

HRESULT CExtractCallback::CloseFinishedFile(_EXTRACT_CURRENT_ITEM& item)
{
    const FILETIME& time = item.modificationTime;
    const bool hasTime = time.dwLowDateTime != 0 || time.dwHighDateTime != 0;
    if (plainStream_) {
        // The data's tail may still wait in the stream's buffer: a failure to
        // write it is the item's, as any other write failure.
        const HRESULT flushed = plainStream_->Flush();
        if (flushed != S_OK) {
            DiscardCurrentFile();
            item.writtenSize = 0;
            return flushed;
        }
        if (!createdFile_.empty()) {
            // Name, time and attributes through the open handle: no second
            // opening of the file by its path.
            const HRESULT renamed =
                AsTargetResult(CommitPartialFile(plainStream_->Handle(), createdFile_, item.targetPath));
            if (renamed != S_OK) {
                DiscardCurrentFile();
                item.writtenSize = 0;
                return renamed;
            }
            createdFile_.clear();
            const DWORD attributes = currentHasAttributes_ ? (item.attributes & kSettableAttributes) : 0;
            SetFileTimeAndAttributes(plainStream_->Handle(), hasTime ? &time : nullptr,
                                     currentHasAttributes_ ? (attributes ? attributes : FILE_ATTRIBUTE_NORMAL) : 0);
            item.writtenSize = plainStream_->BytesWritten();
            plainStream_.Reset();
            currentStream_.Reset(); // closes the file, unless the handler still holds it
            return S_OK;
        }
    }
    TComPtr<ISetModifiedTime> timeSetter;
    if (hasTime && currentStream_.QueryInterface(timeSetter) == S_OK)
        timeSetter->SetModifiedTime(&time);
    else if (hasTime && plainStream_)
        ::SetFileTime(plainStream_->Handle(), nullptr, nullptr, &time);
    timeSetter.Reset();
    item.writtenSize = mappedStream_ ? mappedStream_->BytesWritten() : plainStream_ ? plainStream_->BytesWritten() : 0;
    plainStream_.Reset();
    mappedStream_.Reset();
    currentStream_.Reset(); // closes the file, unless the handler still holds it
    if (!createdFile_.empty()) {
        const HRESULT renamed = AsTargetResult(CommitPartialFile(createdFile_, item.targetPath));
        if (renamed != S_OK) {
            DiscardCurrentFile();
            item.writtenSize = 0;
            return renamed;
        }
        createdFile_.clear();
    }
    if (currentHasAttributes_)
        ::SetFileAttributesW(item.targetPath.c_str(), item.attributes & kSettableAttributes);
    return S_OK;
}

void CExtractCallback::DiscardCurrentFile()
{
    plainStream_.Reset();
    mappedStream_.Reset();
    currentStream_.Reset();
    if (!createdFile_.empty()) {
        pendingDeletes_.push_back(std::move(createdFile_));
        createdFile_.clear();
    }
    DeletePendingFiles();
}

void CExtractCallback::DeletePendingFiles()
{
    pendingDeletes_.erase(std::remove_if(pendingDeletes_.begin(), pendingDeletes_.end(),
                                         [](const std::wstring& path) {
                                             return ::DeleteFileW(path.c_str()) ||
                                                    ::GetLastError() == ERROR_FILE_NOT_FOUND;
                                         }),
                          pendingDeletes_.end());
}

HRESULT CExtractCallback::CryptoGetTextPassword(BSTR* password)
{
    if (!password)
        return E_POINTER;
    *password = nullptr;
    if (!callbacks_.passwords)
        return E_NOINTERFACE;
    const std::wstring name = current_ ? current_->itemPath : ArchiveFileName(archivePath_);
    const HRESULT answer = callbacks_.passwords->CryptoGetTextPasswordOfItem(name.c_str(), password);
    if (answer == S_OK)
        return S_OK;
    if (*password) {
        ::SysFreeString(*password);
        *password = nullptr;
    }
    if (current_) {
        current_->result = answer;
        if (answer == kCancelled) {
            DiscardCurrentFile();
            ReportCurrentItem();
            return kCancelled;
        }
    }
    // A decision the front-end already took: the handler goes on without a
    // password and fails the item by itself.
    if (answer & kCustomerBit)
        return S_OK;
    return answer;
}

void CExtractCallback::FinishExtraction(HRESULT result)
{
    // The handler has let go of every stream by now.
    DeletePendingFiles();
    if (current_) {
        DiscardCurrentFile();
        if (current_->result == S_OK && current_->operationResult == 0)
            current_->result = FAILED(result) ? result : E_FAIL;
        ReportCurrentItem();
    }
    if (result == kCancelled)
        ReportUnreachedItems(result);
}

void CExtractCallback::ReportUnreachedItems(HRESULT result)
{
    // Without these the items a cancel kept the handler from would vanish
    // from the results, and a cancel can reach a worker before its first
    // item (another worker's password prompt was cancelled while this one
    // started): how many rows the archive got would depend on how fast each
    // worker started. The one item of a single-stream archive is the archive
    // itself, whose own row says so.
    if (!indices_ || IsSingleStreamFormat(format_))
        return;
    for (const std::uint32_t index : *indices_) {
        if (!reached_.insert(index).second)
            continue;
        auto item = MakeObject<CFileItem>(archive_.Get(), index);
        CBstr text;
        if (item->GetPath(text.Out()) != S_OK)
            continue;
        std::wstring itemPath = text.Text();
        if (itemPath.empty())
            continue;
        NormalizeWideString(itemPath, kNormalizationC);
        auto record = std::make_shared<_EXTRACT_RESULT_INFO>();
        record->itemPath = std::move(itemPath);
        record->result = result;
        ReportItemResult(record);
    }
}

void CExtractCallback::ReportCurrentItem()
{
    auto record = std::move(current_);
    current_.reset();
    ReportItemResult(record);
}

void CExtractCallback::ReportItemResult(const std::shared_ptr<_EXTRACT_RESULT_INFO>& record)
{
    ++processed_;
    if (record->Failed())
        ++failed_;
    else
        ++succeeded_;
    if (!callbacks_.results)
        return;
    auto wrapper = MakeObject<CExtractResult>(record);
    callbacks_.results->OnItemResult(wrapper.Get());
}

} // namespace NKestrix
