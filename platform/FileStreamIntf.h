#pragma once

#include "platform/FileStreamInfo.h"
#include "platform/StreamIntf.h"

namespace Base {

// A stream over a file: adds the exchange of file facts.
class FileStreamIntf : public StreamIntf {
public:
    static constexpr std::uint32_t kKind = 1;

    // Fills the fields the mask asks for and leaves the others untouched.
    virtual ResultWord GetInfo(FileStreamInfo& info) = 0;
    // Applies the fields the mask gives; attributes wait until the file is closed.
    virtual ResultWord SetInfo(const FileStreamInfo& info) = 0;
};

} // namespace Base
