#pragma once
// Asked by a writing command for the password of the entry it works on,
// when the mode wants to choose it per entry.

#include "platform/ResultWords.h"

class ArcCmdBase;

class WritePasswordCallback {
public:
    WritePasswordCallback() = default;
    WritePasswordCallback(const WritePasswordCallback&) = delete;
    WritePasswordCallback& operator=(const WritePasswordCallback&) = delete;
    virtual ~WritePasswordCallback() = default;

    // 1 with the password in `password` (owned by the callback and valid
    // until the engine used it), 257 to take the command's default password.
    virtual Base::ResultWord GetPassword(ArcCmdBase* command, const wchar_t** password) = 0;
};
