/*
 * Supplies the bytes and file names that archive handlers ask for while an archive is opened and
 * read. A path given to the open callback is split into folder and name, and a later bare volume
 * name is joined to the remembered folder before the file stream opens it. The joined stream
 * presents several such streams as one, keeping a joined position and a current part that must
 * agree with where that part's own stream stands. Failures travel as HRESULTs, mostly made from
 * the thread's last error right after the failing Windows call.
 */
#include "kestrix/engine/InputStreams.h"

#include <algorithm>
#include <cwchar>

#include "kestrix/engine/ReaderFramework.h"

namespace NKestrix {

namespace {

// Must run directly after the failing call, before anything else can change the last error. A last
// error of 0 becomes E_FAIL, because HRESULT_FROM_WIN32(0) is S_OK and the failure would read as
// success.
HRESULT LastErrorResult()
{
    const DWORD error = ::GetLastError();
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

const HRESULT kNegativeSeek = HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);

} // namespace

void FormatStringV(std::wstring& out, const wchar_t* format, va_list arguments)
{
    if (!format || !*format) {
        out.clear();
        return;
    }
    // String and character conversions always take wide arguments.
    std::wstring wide;
    // Only the format is rewritten here: "%s" becomes "%ls" and "%c" becomes "%lc". A "%%" pair is
    // copied whole, so its second sign is not taken for the start of a conversion and "%%s" stays
    // as it is.
    for (const wchar_t* p = format; *p; ++p) {
        wide += *p;
        if (*p == L'%' && (p[1] == L's' || p[1] == L'c'))
            wide += L'l';
        else if (*p == L'%' && p[1] == L'%')
            wide += *++p;
    }
    // The buffer starts at twice the format's length but at least 16 characters, and doubles until
    // the result fits. For "%s\\%s" it is 16, which takes results of up to 14 characters; a path
    // of 20 needs the second round with 32.
    std::vector<wchar_t> buffer(std::max<std::size_t>(2 * std::wcslen(format), 16));
    for (;;) {
        // Formatting uses up a va_list, so each round works on its own copy and the original stays
        // fresh for the next one.
        va_list copy;
        va_copy(copy, arguments);
        const int written = _vsnwprintf(buffer.data(), buffer.size() - 1, wide.c_str(), copy);
        va_end(copy);
        if (written >= 0 && std::size_t(written) < buffer.size() - 1) {
            out.assign(buffer.data(), std::size_t(written));
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
}

void FormatString(std::wstring& out, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatStringV(out, format, arguments);
    va_end(arguments);
}

// ---------------------------------------------------------------- file stream

bool CInFileStream::Open(const wchar_t* path)
{
    file_ = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
}

CInFileStream::~CInFileStream()
{
    if (file_ != INVALID_HANDLE_VALUE)
        ::CloseHandle(file_);
}

// A request of 10 MiB is read as 4, 4 and 2 MiB. The end of the file is no error: the call
// succeeds with a smaller count. After a failed read the count still tells how many bytes arrived
// before it.
HRESULT CInFileStream::Read(void* data, std::uint32_t size, std::uint32_t* processed)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::uint32_t done = 0;
    HRESULT result = S_OK;
    // One ReadFile is kept to 4 MiB; a longer request loops until it is
    // filled or the file ends, so the caller never gets less without reason.
    while (done < size) {
        DWORD got = 0;
        if (!::ReadFile(file_, bytes + done, std::min(size - done, kMaxChunk), &got, nullptr)) {
            result = LastErrorResult();
            break;
        }
        // ReadFile succeeding with no bytes marks the end of the file; without this exit the loop
        // would never finish.
        if (got == 0)
            break;
        done += got;
    }
    if (processed)
        *processed = done;
    return result;
}

HRESULT CInFileStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position)
{
    // The origin goes to SetFilePointerEx unchanged, so values beyond the three known ones are
    // refused first.
    if (origin > SevenZip::SeekEnd)
        return STG_E_INVALIDFUNCTION;
    if (origin == SevenZip::SeekSet && offset < 0)
        return kNegativeSeek;
    LARGE_INTEGER move;
    move.QuadPart = offset;
    LARGE_INTEGER moved;
    if (!::SetFilePointerEx(file_, move, &moved, origin))
        return LastErrorResult();
    if (position)
        *position = std::uint64_t(moved.QuadPart);
    return S_OK;
}

HRESULT CInFileStream::GetSize(std::uint64_t* size)
{
    LARGE_INTEGER length;
    if (!::GetFileSizeEx(file_, &length))
        return LastErrorResult();
    if (size)
        *size = std::uint64_t(length.QuadPart);
    return S_OK;
}

HRESULT CInFileStream::GetProps(std::uint64_t* size, FILETIME* creationTime, FILETIME* accessTime,
                                FILETIME* writeTime, std::uint32_t* attributes)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file_, &info))
        return HRESULT(::GetLastError());
    // Each output is optional. The high half is widened to 64 bits before the shift, since
    // shifting it as a 32-bit value would lose it: high 1 and low 5 give 4294967301.
    if (size)
        *size = std::uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    if (creationTime)
        *creationTime = info.ftCreationTime;
    if (accessTime)
        *accessTime = info.ftLastAccessTime;
    if (writeTime)
        *writeTime = info.ftLastWriteTime;
    if (attributes)
        *attributes = info.dwFileAttributes;
    return S_OK;
}

HRESULT CInFileStream::GetProps2(SevenZip::CStreamFileProps* properties)
{
    if (!properties)
        return E_INVALIDARG;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file_, &info))
        return LastErrorResult();
    properties->size = std::uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    properties->volumeId = info.dwVolumeSerialNumber;
    properties->fileIdLow = info.nFileIndexLow;
    properties->fileIdHigh = info.nFileIndexHigh;
    properties->numberOfLinks = 1;
    properties->attributes = info.dwFileAttributes;
    properties->creationTime = info.ftCreationTime;
    properties->accessTime = info.ftLastAccessTime;
    properties->writeTime = info.ftLastWriteTime;
    return S_OK;
}

// ---------------------------------------------------------------- joined stream

void CInMultipleStream::AddPart(SevenZip::IInStream* stream, std::uint64_t start, std::uint64_t end)
{
    // Parts must be added in joined order, each starting where the one before ends, because
    // Total() takes the last part's end and Seek searches from the front.
    parts_.push_back({TComPtr<SevenZip::IInStream>(stream), start, end});
}

// No stream is moved here, so the first part's stream must already stand at this position.
void CInMultipleStream::Begin(std::uint64_t position)
{
    current_ = 0;
    position_ = position;
}

// With parts [0, 100) and [100, 150), a read of 30 at position 90 takes 10 bytes from the first
// part, rewinds the second and takes 20 from it, leaving the position at 120.
HRESULT CInMultipleStream::Read(void* data, std::uint32_t size, std::uint32_t* processed)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::uint32_t done = 0;
    HRESULT result = S_OK;
    while (size != 0 && current_ < parts_.size()) {
        Part& part = parts_[current_];
        // A part never gives more than its share of the joined data.
        const std::uint64_t left = part.end > position_ ? part.end - position_ : 0;
        const auto ask = std::uint32_t(std::min<std::uint64_t>(size, left));
        std::uint32_t got = 0;
        if (ask != 0) {
            result = part.stream->Read(bytes + done, ask, &got);
            if (FAILED(result))
                break;
            got = std::min(got, ask);
        }
        // Getting less than was wanted means this part is used up. When a read ends exactly at a
        // part's end the part stays current; the next read then finds nothing left in it, asks for
        // nothing and moves on.
        if (got < size) {
            ++current_;
            if (current_ < parts_.size()) {
                // The next part may have been left anywhere by earlier reads, so it is rewound
                // before it is used.
                result = parts_[current_].stream->Seek(0, SevenZip::SeekSet, nullptr);
                if (FAILED(result)) {
                    // The bytes of the finished part are already in the caller's buffer, so they
                    // are counted even though the call fails.
                    done += got;
                    position_ += got;
                    break;
                }
            }
        }
        position_ += got;
        done += got;
        size -= got;
        if (got == 0 && ask != 0 && current_ >= parts_.size())
            break;
    }
    if (processed)
        *processed = done;
    // Success codes other than S_OK from a part are not passed on.
    return FAILED(result) ? result : S_OK;
}

HRESULT CInMultipleStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position)
{
    const std::uint64_t total = Total();
    std::int64_t target;
    switch (origin) {
    case SevenZip::SeekSet:
        if (offset < 0)
            return kNegativeSeek;
        target = offset;
        break;
    case SevenZip::SeekCurrent:
        target = std::int64_t(position_) + offset;
        break;
    case SevenZip::SeekEnd:
        target = std::int64_t(total) - (offset < 0 ? -offset : offset);
        break;
    default:
        return E_INVALIDARG;
    }
    if (target < 0)
        target = 0;
    if (std::uint64_t(target) > total)
        target = std::int64_t(total);
    // A target equal to the present position leaves the current part and its stream untouched.
    if (std::uint64_t(target) != position_) {
        position_ = std::uint64_t(target);
        std::size_t index = 0;
        // Picks the first part whose end is not before the position. With parts [0, 100) and [100,
        // 150), 120 selects the second part at offset 20, while 100 stays at the end of the first
        // and the next read steps over. The bound on the index keeps the last part selected at the
        // very end.
        while (index + 1 < parts_.size() && parts_[index].end < position_)
            ++index;
        current_ = index;
        if (index < parts_.size()) {
            const HRESULT result = parts_[index].stream->Seek(std::int64_t(position_ - parts_[index].start),
                                                              SevenZip::SeekSet, nullptr);
            if (FAILED(result))
                return result;
        }
    }
    if (position)
        *position = position_;
    return S_OK;
}

// ---------------------------------------------------------------- open callback

HRESULT COpenCallback::CryptoGetTextPassword(BSTR* password)
{
    // Without a password source the request is not recorded, so PasswordAsked() stays false.
    if (!passwords_)
        return E_NOTIMPL;
    passwordAsked_ = true;
    // The question names the archive being opened: the user must know which
    // file's password is meant.
    passwordAnswer_ = passwords_->CryptoGetTextPasswordOfItem(archiveName_.c_str(), password);
    return passwordAnswer_;
}

HRESULT COpenCallback::GetProperty(PROPID id, PROPVARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    if (id == SevenZip::kpidPath) {
        std::wstring path;
        FormatString(path, L"%s\\%s", folder_.c_str(), name_.c_str());
        SetBstrProperty(value, path);
        return S_OK;
    }
    if (id == SevenZip::kpidName) {
        SetBstrProperty(value, name_);
        return S_OK;
    }
    return E_INVALIDARG;
}

// After "C:\\a\\x.001" the folder is "C:\\a" and the name "x.001". A following bare "x.002"
// changes only the name, and the password question still shows "x.001". A null path counts as an
// empty name.
void COpenCallback::SetArchivePath(const wchar_t* path)
{
    const std::wstring text(path ? path : L"");
    const std::size_t slash = text.rfind(L'\\');
    if (slash != std::wstring::npos) {
        folder_ = text.substr(0, slash);
        name_ = text.substr(slash + 1);
    } else {
        name_ = text;
    }
    // The first name is the archive's; later ones are its further volumes.
    if (archiveName_.empty())
        archiveName_ = name_;
}

HRESULT COpenCallback::GetStream(const wchar_t* name, SevenZip::IInStream** stream)
{
    if (!name || !stream)
        return E_INVALIDARG;
    *stream = nullptr;
    // Splitting and joining again lets a bare volume name be found in the folder of the path set
    // before it.
    SetArchivePath(name);
    std::wstring path;
    FormatString(path, L"%s\\%s", folder_.c_str(), name_.c_str());
    auto file = MakeObject<CInFileStream>();
    if (!file->Open(path.c_str()))
        return S_FALSE;
    *stream = file.Detach();
    return S_OK;
}

} // namespace NKestrix
