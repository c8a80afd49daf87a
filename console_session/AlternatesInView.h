#pragma once
// The alternate numbers a front end shows for one contact while a window of that contact is open (the
// presence window): told when the contact's assistant or alternates change on the server. Registered by
// the front end for its lifetime; main thread.

#include "core/ServiceRegistry.h"

#include <QString>

class IAlternatesInView {
public:
    static constexpr const char* ServiceName = "IAlternatesInView";
    virtual ~IAlternatesInView() = default;
    // The contact's alternates are shown again.
    virtual void ShowAlternates(const QString& contactRef) = 0;
    // The owner's assistant or alternate with that item reference goes (it may be gone already).
    virtual void RemoveAlternateRow(const QString& ownerRef, const QString& itemRef) = 0;
};
