/*
 * Sorts selected files into kinds by extension and gathers what a selection offers.
 * SelectionKindFlags records viewable images and the first installer per item index, while
 * MediaSelectionSummary counts media files whose extension has a default program. The summary
 * reads firstInstallerIndex from the flags, so an entry has to be added to the flags before it is
 * added to the summary. Folders are passed over by both.
 */
#include "platform/SelectionKinds.h"

#include "platform/PathParts.h"
#include "platform/ShellServices.h"

#include <cwchar>

namespace {

// Entries in these lists must be lower-case ASCII without a dot, because SameExtension folds only
// the other operand. No extension stands in two lists, so the order of the tests in GetMediaKind
// does not affect its answer.
constexpr const wchar_t* kImageExtensions[] = {L"bmp", L"dib", L"png", L"gif", L"jpg",
                                               L"jpeg", L"jpe", L"jfif", L"tif", L"tiff"};
constexpr const wchar_t* kVideoExtensions[] = {L"avi", L"mp4", L"asf", L"wmv", L"mkv", L"mov", L"mpeg", L"mpg"};
constexpr const wchar_t* kAudioExtensions[] = {L"mp3", L"ogg", L"wma", L"flac", L"m4a", L"wav"};
constexpr const wchar_t* kDocumentExtensions[] = {L"doc", L"docx", L"ppt", L"pptx", L"xls", L"xlsx",
                                                  L"hwp", L"txt", L"emm", L"odt", L"pdf"};

// _wcsicmp(item, ext) == 0 for an item of the lists below (lower-case
// ASCII). An ASCII character of the extension matches by its A-Z folding, as
// _wcsicmp folds it; an extension with any other character is left to
// _wcsicmp itself. Wine's runtime takes the locale on every _wcsicmp, which
// an open that classifies 65,000 entries against these lists felt.
bool SameExtension(const wchar_t* item, const wchar_t* ext)
{
    for (size_t i = 0;; ++i) {
        wchar_t c = ext[i];
        if (c >= 0x80)
            return _wcsicmp(item, ext) == 0;
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        // The end of either text shows up here as a mismatch: "jp" against "jpg" compares 0 with
        // 'g'. The loop therefore never reads past the shorter one.
        if (c != item[i])
            return false;
        if (c == 0)
            return true;
    }
}

template <size_t N>
bool ListHolds(const wchar_t* const (&list)[N], const wchar_t* ext)
{
    if (!ext)
        return false;
    for (const wchar_t* item : list) {
        if (SameExtension(item, ext))
            return true;
    }
    return false;
}

// The text after the last '.', or null when there is none or it is empty. It
// points into the caller's own text: taking a std::wstring here would let a
// plain character pointer become a temporary that is gone before the answer is read.
const wchar_t* ExtensionAfterDot(const wchar_t* name)
{
    const wchar_t* dot = std::wcsrchr(name, L'.');
    // A name such as "readme." counts as having no extension. If the last dot is in a folder name,
    // as in "a.b\file", the result is "b\file", which matches no list.
    if (!dot || dot[1] == L'\0')
        return nullptr;
    return dot + 1;
}

} // namespace

bool IsImageExtension(const wchar_t* ext)
{
    return ListHolds(kImageExtensions, ext);
}

bool IsImageOrIconExtension(const wchar_t* ext)
{
    // The null test is needed here because SameExtension, unlike ListHolds, reads its argument at
    // once. Icons are kept out of IsImageExtension, so GetMediaKind gives them no kind.
    return IsImageExtension(ext) || (ext && SameExtension(L"ico", ext));
}

bool IsVideoExtension(const wchar_t* ext)
{
    return ListHolds(kVideoExtensions, ext);
}

bool IsAudioExtension(const wchar_t* ext)
{
    return ListHolds(kAudioExtensions, ext);
}

bool IsDocumentExtension(const wchar_t* ext)
{
    return ListHolds(kDocumentExtensions, ext);
}

int GetMediaKind(const wchar_t* name)
{
    if (!name)
        return MediaKindNone;
    const wchar_t* ext = ExtensionAfterDot(name);
    if (!ext)
        return MediaKindNone;
    if (IsImageExtension(ext))
        return MediaKindImage;
    if (IsVideoExtension(ext))
        return MediaKindVideo;
    if (IsAudioExtension(ext))
        return MediaKindAudio;
    if (IsDocumentExtension(ext))
        return MediaKindDocument;
    return MediaKindNone;
}

uint16_t ClassifySelectedFile(const SelectionKindFlags& flags, const SelectedEntry& entry)
{
    const wchar_t* ext = ExtensionAfterDot(entry.path.c_str());
    if (!ext)
        return 0;
    // An encrypted image cannot be shown without asking for the password.
    if (IsImageOrIconExtension(ext))
        return entry.cryptType == 0 ? SelectionKindFlags::kItemViewableImage : 0;
    // Once an installer is recorded, later ones get no flag. Images are tested first, so they are
    // still recognised after that point.
    if (flags.summary & SelectionKindFlags::kHasInstaller)
        return 0;
    if (EndsWithFileName(entry.path.c_str(), L"setup.exe") || EndsWithFileName(entry.path.c_str(), L"install.exe"))
        return SelectionKindFlags::kItemInstaller;
    return 0;
}

void SelectionKindFlags::Clear()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint16_t>().swap(itemFlags);
    summary = 0;
    firstInstallerIndex = -1;
}

void SelectionKindFlags::AddItem(const SelectedEntry* entry)
{
    // Flags are stored by index, so an entry without one has no place to go.
    if (!entry || entry->IsFolder() || !entry->index)
        return;
    SetItemFlags(*entry->index, ClassifySelectedFile(*this, *entry));
}

void SelectionKindFlags::SetItemFlags(int32_t index, uint16_t flags)
{
    if (index < 0)
        return;
    itemFlags.resize(static_cast<size_t>(index) + 1, 0);
    itemFlags[static_cast<size_t>(index)] = flags;
    if (flags & kItemViewableImage)
        summary |= kHasViewableImage;
    if (flags & kItemInstaller) {
        // Only the first installer sets the index. The summary bits just accumulate; Clear is what
        // resets them.
        if (!(summary & kHasInstaller))
            firstInstallerIndex = index;
        summary |= kHasInstaller;
    }
}

MediaSelectionSummary::MediaSelectionSummary() : lookupDefaultProgram(GetDefaultProgram) {}

void MediaSelectionSummary::AddItem(const SelectionKindFlags& flags, const SelectedEntry* entry)
{
    if (!entry || entry->IsFolder())
        return;
    const int kind = GetMediaKind(entry->path.c_str());
    const int32_t index = entry->index.value_or(-1);

    // A file without a media kind can only matter as the installer. It is taken when its index is
    // the one the flags recorded, and is never counted.
    if (kind == MediaKindNone) {
        if (installerIndex == -1 && index == flags.firstInstallerIndex)
            installerIndex = index;
        return;
    }

    // A kind other than none implies a dot with text after it, so rfind cannot fail. For
    // "Clip.MP4" the lookup gets ".MP4" and the cache key is "mp4".
    const size_t dot = entry->path.rfind(L'.');
    const std::wstring association = entry->path.substr(dot);
    const std::wstring ext = NameText::Lower(association.substr(1));
    const bool focused = index == focusedIndex;

    // The cache remembers only whether a program was found, failures included, so a large
    // selection asks about each extension once unless the focused file needs the name.
    const auto cached = programCache.find(ext);
    if (cached == programCache.end()) {
        std::wstring program;
        const bool found = lookupDefaultProgram && lookupDefaultProgram(association.c_str(), program);
        // The kind's program comes from its first counted file until the focused one replaces it:
        // with an .avi first and an unfocused .mp4 next, the .avi program stays.
        if (found && (firstIndexes[kind] == -1 || focused))
            programs[kind] = program;
        programCache.emplace(ext, found);
        if (!found)
            return;
    } else if (!cached->second) {
        // Files without a default program are neither counted nor listed.
        return;
    } else if (focused) {
        // The name was not cached, so it is looked up again for the focused file.
        std::wstring program;
        if (lookupDefaultProgram && lookupDefaultProgram(association.c_str(), program))
            programs[kind] = program;
    }

    ++counts[kind];
    if (firstIndexes[kind] == -1 || focused)
        firstIndexes[kind] = index;

    // Only video and audio have lists, and a list that was not provided is simply not filled.
    std::vector<int32_t>* list = kind == MediaKindVideo ? videoList.get() : kind == MediaKindAudio ? audioList.get() : nullptr;
    if (!list)
        return;
    // The focused file goes to the front and the former front moves to the end: {3, 5, 8} with 9
    // focused becomes {9, 5, 8, 3}.
    if (focused && !list->empty()) {
        list->push_back(list->front());
        list->front() = index;
    } else {
        list->push_back(index);
    }
}
