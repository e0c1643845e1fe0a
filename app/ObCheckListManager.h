#pragma once
// The antivirus hand-over: after an extraction it gives the extracted files
// to the virus scanner the user chose. So far only the mediator's object.

class ObCheckListManager {
public:
    ObCheckListManager() = default;
    virtual ~ObCheckListManager() = default;
    ObCheckListManager(const ObCheckListManager&) = delete;
    ObCheckListManager& operator=(const ObCheckListManager&) = delete;
};
