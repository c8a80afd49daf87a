#pragma once
// The contact side bar's new contact that is not saved yet, as leaving the console (closing it or logging
// out) asks about it. The window's side bar registers itself for its lifetime; the headless console has no
// side bar, and nothing of it asks.

#include "core/ServiceRegistry.h"

#include <cstdint>

class IUnsavedContact {
public:
    static constexpr const char* ServiceName = "IUnsavedContact";
    class TAbsent;
    virtual ~IUnsavedContact() = default;

    // A new contact holds changes not saved yet; main thread.
    virtual bool HasUnsavedContact() const = 0;
    // Brings the unsaved contact into view: the side bar shown, its add-contact page active.
    virtual void ShowUnsavedContact() = 0;
};

class IUnsavedContact::TAbsent final : public IUnsavedContact {
public:
    bool HasUnsavedContact() const override { return false; }
    void ShowUnsavedContact() override {}
};

// Whether the operator lets an unsaved new contact go: 0 when none is pending (nothing is asked); else the
// answer to the question (6 Yes, 7 No, 2 Cancel), worded for going on (continuing) or for exiting. Any
// answer but Yes brings the contact into view.
int32_t GP_IgnorePendingChanges(bool continuing);
