#pragma once
// Removes the sources of a move into an archive once the job stored them:
// deletes or recycles each path in order, telling its window how far it got.
// A folder that still holds anything stays: whatever is in it was not
// stored, and neither the user's file nor the folder around it may go.

#include "commands/ThreadBase.h"
#include "resources/StringIds.h"

#include <string>
#include <vector>

class FileEraser : public ThreadBase {
public:
    struct Item {
        std::wstring path;
        std::int32_t deletePermanently = 0;
    };
    struct Request {
        JobReportWindow window;
        std::vector<Item> items;
    };
    // Posted with each item removed; the receiver deletes it.
    struct Progress {
        UINT textId;          // the text the receiver shows with the count
        std::int32_t count;   // items taken so far, missing ones included
    };

    static constexpr UINT kProgressText = IDS_ERASING_SOURCES;

    FileEraser() = default;
    ~FileEraser() override;

    std::uint32_t Run() override;
    void SetRequest(const void* request) override;

private:
    Base::ResultWord RemoveItem(const Item& item);

    Request request_;
};
