#pragma once
// Writes the open archive again as another one: another format, preset,
// password, volume size or comment. The copy of the open work space that it
// works on becomes the open one after success.

#include "commands/OutputCommandBase.h"

#include <cstdint>
#include <optional>
#include <string>

class CmdConvertBase : public OutputCommandBase {
public:
    struct Request {
        std::wstring targetPath;
        std::int32_t formatIndex = -1;
        std::int32_t presetIndex = -1;
        std::wstring password;
        std::int32_t cryptIndex = -1;   // -1: no encryption
        std::uint64_t splitSize = 0;
        // None keeps the open archive's comment; an empty one drops it.
        std::optional<std::wstring> comment;
        bool writeWithCurrentPassword = false;
    };

    CmdConvertBase();
    ~CmdConvertBase() override;

    Base::ResultWord Start(const Request& request);

    Base::ResultWord OpenOutputVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                      const std::uint32_t* volume) override;

    void GetWorkSpaceNeeds(int& own, int& copyCurrent) override;
    Base::ResultWord Prepare(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;

    const std::wstring& GetComment() const { return comment_; }

private:
    std::wstring comment_;
    bool hasComment_ = false;
};
