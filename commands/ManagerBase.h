#pragma once
// Base of the application's managers (the archive manager, the settings
// manager): each belongs to the mediator, which starts it once and shuts it
// down at exit.

#include "platform/ResultWords.h"

class Mediator;

class ManagerBase {
public:
    explicit ManagerBase(Mediator* owner) : owner_(owner) {}
    virtual ~ManagerBase() = default;

    ManagerBase(const ManagerBase&) = delete;
    ManagerBase& operator=(const ManagerBase&) = delete;

    virtual void Initialize(Base::ResultWord& result) { result = Base::Result::Success; }
    virtual void Shutdown() {}

    // How the mediator starts a manager: shut down first when it runs, then
    // initialise; a successful word marks it initialised.
    Base::ResultWord Restart()
    {
        if (initialised_) {
            Shutdown();
            initialised_ = false;
        }
        Base::ResultWord result = 0;
        Initialize(result);
        if (Base::IsSuccess(result))
            initialised_ = true;
        return result;
    }

    Mediator* GetOwner() const { return owner_; }
    bool IsInitialised() const { return initialised_; }

protected:
    // For derived destructors, which shut down an initialised manager themselves.
    void ClearInitialised() { initialised_ = false; }

private:
    Mediator* owner_;
    bool initialised_ = false;
};
