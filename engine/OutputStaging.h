#pragma once

// The engine's rule for a failed entry, for devices that write files: a file
// whose place holds a file already is written under a temporary name beside
// it and put there when its item closes cleanly; a file whose place is free
// is made there at once, as a new file only, which saves the rename (the
// most costly step of a small file). An item the job discards (the discard
// notice through the reserved hook, see Extractor.h), or whose close fails,
// is removed instead, so a failed entry leaves nothing behind and a file that
// was at its place before stays as it was.
//
// The helper keeps the staged items by the device's handle; the device
// creates the temporary file itself (through the function it passes) and
// calls Finish after closing a handle.

#include "common/FileDevice.h"
#include "platform/PathString.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace srnd {

class OutputStaging {
public:
    // Creates the file at exactly `path` and returns its device handle; with
    // `onlyNew` a file that is there already makes it fail.
    using CreateFileAt =
        std::function<Base::ResultWord(const Base::PathString& path, bool onlyNew, std::uint32_t* handle)>;
    // Closes a device handle.
    using CloseHandle = std::function<void(std::uint32_t handle)>;

    // A file whose place holds a folder answers AlreadyExists (that entry
    // fails, the job goes on), a place Windows cannot name NameTooLong, and a
    // file at the place that another program holds without sharing
    // SharingViolation, before anything is created.
    Base::ResultWord Create(const std::wstring& finalPath, std::uint32_t* handle, const CreateFileAt& create);
    // The reserved hook's answer: Success for the discard notice of a staged
    // item (which is then dropped at its close), NotHandled for anything else.
    Base::ResultWord Notice(std::uint32_t handle, std::uint32_t second, std::uint32_t third);
    // After the device closed `handle` with `closed`: puts the file in its
    // place, or removes it. A handle that was not staged keeps `closed`.
    // `dropped` (when given) is set when the item was discarded or its close
    // failed.
    Base::ResultWord Finish(std::uint32_t handle, Base::ResultWord closed, bool* dropped = nullptr,
                            std::wstring* finalPath = nullptr);
    // Closes and removes every item still staged: items left open when their
    // device goes were never finished.
    void DropAll(const CloseHandle& close);

    bool IsStaged(std::uint32_t handle) const { return staged_.count(handle) != 0; }

    // What the caller found at `finalPath` a moment ago: GetFileAttributesW's
    // answer and, when it found nothing, the error it gave. The next Create
    // of exactly that path takes it instead of asking again; any other
    // Create forgets it. Under Wine each look-up of a name that is not there
    // reads its whole folder, and a new file is looked up before its
    // creation already. A file that appears meanwhile still makes the
    // new-file creation fail, and the staged way decides as before. An empty
    // path forgets the note.
    void NoteLookup(const std::wstring& finalPath, std::uint32_t attributes, std::uint32_t error)
    {
        noted_ = Lookup{finalPath, attributes, error};
    }

private:
    struct Lookup {
        std::wstring path;  // empty: none noted
        std::uint32_t attributes = 0;
        std::uint32_t error = 0;
    };
    Lookup noted_;
    struct Staged {
        std::wstring finalPath;
        std::wstring tempPath;  // empty: the file was made at its place
        bool discarded = false;
        const std::wstring& WrittenPath() const { return tempPath.empty() ? finalPath : tempPath; }
    };
    void SweepFolderOf(const std::wstring& path);

    std::unordered_map<std::uint32_t, Staged> staged_;
    // Folders whose leftovers of ended processes were removed already.
    std::unordered_set<std::wstring> swept_;
};

// A file device (Common::FileDevice or one of its kinds) whose files are
// staged: Create puts the file the item path names under a temporary name,
// Close puts it in its place, the discard notice drops it. Folders are
// created as they are.
template <class FileDeviceKind>
class StagedFileDevice : public FileDeviceKind {
public:
    // The files an archive holds may have paths of any length Windows takes.
    template <class... Arguments>
    explicit StagedFileDevice(Arguments&&... arguments) : FileDeviceKind(std::forward<Arguments>(arguments)...)
    {
        this->AllowLongPaths();
    }
    ~StagedFileDevice() override
    {
        staging_.DropAll([this](std::uint32_t handle) { FileDeviceKind::Close(handle); });
    }

    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override
    {
        if (!handle || !item)
            return Base::Result::BadArgument;
        if (folderFlag)
            return FileDeviceKind::Create(name, folderFlag, handle, item);
        Base::PathString path(name);
        const Base::ResultWord composed = this->GetItemPath(path, item);
        if (!Base::IsSuccess(composed))
            return composed;
        return CreateStaged(path.Get(), handle, *item);
    }
    Base::ResultWord Close(std::uint32_t handle) override
    {
        return staging_.Finish(handle, FileDeviceKind::Close(handle));
    }
    Base::ResultWord Reserved(std::uint32_t first, std::uint32_t second, std::uint32_t third) override
    {
        return staging_.Notice(first, second, third);
    }

protected:
    // The file of `finalPath`, under its temporary name.
    Base::ResultWord CreateStaged(const std::wstring& finalPath, std::uint32_t* handle, std::uint32_t item)
    {
        return staging_.Create(finalPath, handle, [&](const Base::PathString& path, bool onlyNew, std::uint32_t* slot) {
            return this->CreateItemAt(path, 0, slot, item, onlyNew);
        });
    }
    OutputStaging& Staging() { return staging_; }

public:
    // See OutputStaging::NoteLookup.
    void NoteLookup(const std::wstring& finalPath, std::uint32_t attributes, std::uint32_t error)
    {
        staging_.NoteLookup(finalPath, attributes, error);
    }

private:
    OutputStaging staging_;
};

}  // namespace srnd
