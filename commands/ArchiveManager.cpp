/*
 * Owns the engine, the current work space and device, and the worker threads that run commands.
 * Initialize builds them in order of dependence, engine, work space, workers, and Shutdown stops
 * the workers before it deletes what their jobs use. Dispatch gives a command to an idle worker,
 * and AdoptWorkSpace replaces the current work space with another. Stopping waits while serving
 * sent messages, so StopWorkers and StartWorkers must bear being entered again from a message
 * handler. The remaining methods keep two lists of volume names and turn the engine's format
 * collection into lists and file-dialog filters.
 */
#include "commands/ArchiveManager.h"

#include "commands/ArcCmdBase.h"
#include "commands/ArchiveWorker.h"
#include "common/Device.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/MessageWait.h"
#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"

#include <windows.h>

#include <cwctype>

using Base::ResultWord;
namespace Result = Base::Result;
using Common::Helper::FormatInfo;

namespace {

// The formats that take the first places of a format list, each at its
// place only once the list is long enough to have it.
struct PreferredFormat {
    const wchar_t* shortName;
    // Zero-based index in the list that GetFormats builds.
    std::size_t place;
};
constexpr PreferredFormat kPreferredFormats[] = {{L"zip", 0}, {L"kob", 1}, {L"mkt", 2}};

// Ordinal comparison, so the user's locale has no effect on it; null counts as an empty string.
bool EqualsNoCase(const wchar_t* a, const wchar_t* b)
{
    return ::CompareStringOrdinal(a ? a : L"", -1, b ? b : L"", -1, TRUE) == CSTR_EQUAL;
}

// A format's ";"-separated extension list as file-dialog patterns: "zip",
// ".zip" and "*.zip" all give "*.zip".
std::vector<std::wstring> Patterns(const wchar_t* extensions)
{
    std::vector<std::wstring> patterns;
    std::vector<std::wstring> items;
    SplitString(L";", extensions ? extensions : L"", items);
    for (std::wstring item : items) {
        item = NameText::Trim(item);
        std::size_t start = 0;
        // Only the leading run of stars and dots goes, so "*.tar.gz" keeps its inner dot.
        while (start < item.size() && (item[start] == L'*' || item[start] == L'.'))
            ++start;
        // An item with nothing left, such as "*.*" or a blank between two semicolons, gives no
        // pattern.
        if (start < item.size())
            patterns.push_back(L"*." + item.substr(start));
    }
    return patterns;
}

std::wstring Join(const std::vector<std::wstring>& patterns)
{
    std::wstring text;
    for (const auto& pattern : patterns) {
        if (!text.empty())
            text += L';';
        text += pattern;
    }
    return text;
}

} // namespace

ArchiveManager::ArchiveManager(Mediator* owner) : ManagerBase(owner) {}

ArchiveManager::~ArchiveManager()
{
    if (IsInitialised()) {
        Shutdown();
        ClearInitialised();
    }
    // After a Shutdown both calls find nothing to do; they matter for a manager that was not
    // initialised but was given a device.
    StopWorkers();
    SetCurrentArchiveDevice(nullptr);
}

ResultWord ArchiveManager::Restart()
{
    // Set before the base restarts, so that workers started during the restart already use this
    // count.
    workerCount_ = 1;
    return ManagerBase::Restart();
}

void ArchiveManager::Initialize(ResultWord& result)
{
    engine_ = new srnd::Dezodora;
    result = engine_->Initialize();
    if (!Base::IsSuccess(result)) {
        const std::wstring text = Base::LoadResourceText(IDS_ENGINE_START_FAILED);
        const std::wstring caption = Base::LoadResourceText(IDS_APP_TITLE);
        ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
        delete engine_;
        // A null engine_ is what GetFormats and the filter methods test before they use the
        // engine. No work space or worker exists after this return.
        engine_ = nullptr;
        return;
    }
    currentWorkSpace_ = new srnd::WorkSpace(engine_);
    StartWorkers();
}

void ArchiveManager::Shutdown()
{
    // A job may still use the engine and the work spaces: it ends first.
    StopWorkers();
    SetCurrentArchiveDevice(nullptr);
    // Both pointers may name the same object, so the pending one is cleared before the delete
    // leaves it dangling.
    if (pendingWorkSpace_ == currentWorkSpace_)
        pendingWorkSpace_ = nullptr;
    // The work space was built on the engine and therefore goes first.
    delete currentWorkSpace_;
    currentWorkSpace_ = nullptr;
    if (engine_) {
        engine_->Unload();
        delete engine_;
        engine_ = nullptr;
    }
}

int ArchiveManager::StartWorkers()
{
    // A start served inside the stop's wait may have made workers already.
    do {
        StopWorkers();
    } while (!workers_.empty());
    // The slots start as null and are filled one by one; Dispatch and StopWorkers skip a null
    // slot.
    workers_.assign(workerCount_, nullptr);
    SYSTEM_INFO system {};
    ::GetSystemInfo(&system);
    for (auto& slot : workers_) {
        slot = new ArchiveWorker;
        slot->StartThread();
        // The UI thread keeps processor 0 to itself.
        if (system.dwNumberOfProcessors > 1 && slot->HasThread())
            ::SetThreadIdealProcessor(slot->GetThreadHandle(), 1);
    }
    return 1;
}

void ArchiveManager::StopWorkers()
{
    // The waits below serve the prompts a job sends to this thread's windows,
    // and a prompt's handler may stop the workers again (a restart, a
    // shutdown). The workers being stopped stay listed until the outermost
    // stop, which alone deletes them, each once its thread has ended; a stop
    // inside it waits for the same threads.
    for (ArchiveWorker* worker : workers_) {
        if (worker)
            stoppingWorkers_.push_back(worker);
    }
    // Emptied before the waits, so a command dispatched by a message handler meanwhile finds no
    // worker and gets AllWorkersBusy.
    workers_.clear();
    ++stopDepth_;
    // Goes by index and reads the size afresh each time, because a stop nested in the wait may
    // append workers and move the vector's storage.
    for (std::size_t index = 0; index < stoppingWorkers_.size(); ++index) {
        ArchiveWorker* worker = stoppingWorkers_[index];
        if (!worker)
            continue;
        if (ArcCmdBase* job = worker->GetJob()) {
            worker->SetStopFlag();
            // Cancelling also sets the command's stop event, which frees a job that waits for an
            // answer; otherwise the wait below might not end.
            job->Cancel();
        }
        // A job already executing is not interrupted: it ends first.
        worker->WaitUntilIdle(Base::MessageService::SentOnly);
        worker->StopThread();
        // At depth 2 or more an outer call still holds this worker pointer in its own loop, so the
        // object must survive. The slot is emptied before the delete so that a stop nested in a
        // later wait skips it.
        if (stopDepth_ == 1) {
            stoppingWorkers_[index] = nullptr;
            delete worker;
        }
    }
    // An outer loop still indexes the list, so only the last call to leave may clear it.
    if (--stopDepth_ == 0)
        stoppingWorkers_.clear();
}

// Success means only that a worker took the command; how the job went is read from the command
// itself. AllWorkersBusy is also the answer when there are no workers at all.
ResultWord ArchiveManager::Dispatch(ArcCmdBase* command)
{
    if (!command)
        return Result::BadArgument;
    for (ArchiveWorker* worker : workers_) {
        if (!worker || worker->IsBusy())
            continue;
        // The first idle worker decides: if it has no thread or no hand-over event, the workers
        // after it are not tried.
        if (!worker->HasThread() || !worker->GetHandOverEvent())
            return Result::NotInitialised;
        if (worker->IsBusy())
            return Result::AllWorkersBusy;
        worker->HandOver(command);
        return Result::Success;
    }
    return Result::AllWorkersBusy;
}

// Takes ownership of the space and deletes the one it replaces, so pointers to the old one are
// invalid afterwards. Null changes nothing.
void ArchiveManager::AdoptWorkSpace(srnd::WorkSpace* space)
{
    if (!space)
        return;
    // Adopting the space that is already current must not delete it; then only the pending pointer
    // is cleared.
    if (currentWorkSpace_ && currentWorkSpace_ != space) {
        currentWorkSpace_->Reset();
        delete currentWorkSpace_;
    }
    currentWorkSpace_ = space;
    pendingWorkSpace_ = nullptr;
}

void ArchiveManager::SetCurrentArchiveDevice(Common::Device* device)
{
    // Takes ownership. Without this test, setting the same device again would delete it and then
    // keep the dead pointer. Null just deletes the current one.
    if (currentDevice_ == device)
        return;
    delete currentDevice_;
    currentDevice_ = device;
}

std::wstring ArchiveManager::GetVolumeName(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= writtenVolumes_.size())
        return {};
    return writtenVolumes_[static_cast<std::size_t>(index)];
}

namespace {

// Index -1 appends, a valid index replaces, and others are ignored. With two names, 1 replaces the
// second, -1 adds a third, and 2 does nothing.
void SetName(std::vector<std::wstring>& names, std::int32_t index, const std::wstring& name)
{
    if (index == -1)
        names.push_back(name);
    else if (index >= 0 && static_cast<std::size_t>(index) < names.size())
        names[static_cast<std::size_t>(index)] = name;
}

} // namespace

void ArchiveManager::SetVolumeName(std::int32_t index, const std::wstring& name)
{
    SetName(writtenVolumes_, index, name);
}

// Exact match, case included; the first one found wins. The -1 for a missing name makes
// SetVolumeName append when it is passed on as the index.
std::int32_t ArchiveManager::FindVolumeName(const std::wstring& name) const
{
    for (std::size_t index = 0; index < writtenVolumes_.size(); ++index) {
        if (writtenVolumes_[index] == name)
            return static_cast<std::int32_t>(index);
    }
    return -1;
}

// Follows the index rules of SetVolumeName but writes to placedVolumes_, which GetVolumeName and
// FindVolumeName do not read.
void ArchiveManager::SetVolumeNameAt(std::int32_t index, const std::wstring& name)
{
    SetName(placedVolumes_, index, name);
}

void ArchiveManager::ClearVolumeNames()
{
    writtenVolumes_.clear();
    placedVolumes_.clear();
}

void ArchiveManager::GetFormats(std::uint32_t mask, std::vector<FormatEntry>& list)
{
    list.clear();
    if (!engine_)
        return;
    Common::Format::Collection& formats = engine_->GetFormats();
    const std::uint32_t count = formats.GetCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        FormatEntry entry;
        entry.info = formats.GetFormatInfo(static_cast<std::int32_t>(index));
        // The position in the engine's collection is kept with the entry, since the reordering
        // below makes the list position differ from it.
        entry.index = static_cast<std::int32_t>(index);
        // All bits of the mask must be present; a mask of 0 lets every format through.
        if ((entry.info.GetCapabilities() & mask) != mask)
            continue;
        bool placed = false;
        for (const auto& preferred : kPreferredFormats) {
            if (!EqualsNoCase(entry.info.GetDisplayName(), preferred.shortName))
                continue;
            // With formats A and B listed, an arriving zip gives zip, B, A. When the list is
            // exactly as long as the place number, the plain append below already puts the format
            // there.
            if (list.size() > preferred.place) {
                // The format takes its place; the one it displaces goes last.
                FormatEntry displaced = list[preferred.place];
                list[preferred.place] = entry;
                list.push_back(displaced);
                placed = true;
            }
            break;
        }
        if (!placed)
            list.push_back(entry);
    }
}

std::wstring ArchiveManager::GetOpenFileFilter()
{
    if (!engine_ || !engine_->IsLoaded())
        return {};
    std::wstring filter = Base::LoadResourceText(IDS_FILTER_ALL_ARCHIVES) + L"|";
    Common::Format::Collection& formats = engine_->GetFormats();
    const std::uint32_t count = formats.GetCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        for (const auto& pattern : Patterns(formats.GetFormatInfo(static_cast<std::int32_t>(index)).GetExtensions()))
            filter += pattern + L";";
    }
    // Removes the separator after the last pattern. If no format gave a pattern, the text ends in
    // a bar and stays as it is.
    if (!filter.empty() && filter.back() == L';')
        filter.pop_back();
    // Captions and patterns alternate between bars, and the double bar ends the filter.
    filter += L"|" + Base::LoadResourceText(IDS_FILTER_ALL_FILES) + L"|*.*||";
    return filter;
}

std::wstring ArchiveManager::GetSaveFileFilter(std::uint32_t mask)
{
    if (!engine_ || !engine_->IsLoaded())
        return {};
    std::vector<FormatEntry> list;
    GetFormats(mask, list);
    const std::wstring file = Base::LoadResourceText(IDS_FILTER_FILE);
    std::wstring filter;
    for (const auto& entry : list) {
        // GetFormats has already applied a nonzero mask, so the first test matters for mask 0: it
        // drops all entries and leaves a lone bar. Formats with the hidden bit are left out here,
        // though the open filter lists them.
        if ((entry.info.GetCapabilities() & mask) == 0 || (entry.info.GetOrder() & FormatInfo::kHiddenOrderBit))
            continue;
        const std::wstring patterns = Join(Patterns(entry.info.GetExtensions()));
        const wchar_t* shortName = entry.info.GetDisplayName();
        const std::wstring name = NameText::Upper(shortName ? shortName : L"");
        // With "File" as the resource text, zip gives "ZIP File (*.zip)|*.zip|".
        filter += name + L" " + file + L" (" + patterns + L")|" + patterns + L"|";
    }
    // Follows the bar that closes the last entry and so forms the ending double bar.
    filter += L"|";
    return filter;
}
