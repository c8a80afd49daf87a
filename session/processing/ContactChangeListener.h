#pragma once
// Who wants to hear of a contact the server reports added or deleted: the contact details form that is
// creating it sends the contact's items, numbers, notes and group number once the server has made it. The
// window registers it; until then nobody listens.

#include "core/ServiceRegistry.h"

#include <QString>

class IContactChangeListener {
public:
    static constexpr const char* ServiceName = "IContactChangeListener";
    class TAbsent;
    virtual ~IContactChangeListener() = default;
    // The server reported the contact of that reference added (a record change, state added).
    virtual void ContactAdded(const QString& contactRef) = 0;
    // The server reported the contact of that reference deleted: a form showing it as another contact's
    // assistant or alternate lets it go.
    virtual void ContactDeleted(const QString& /*contactRef*/) {}
};

class IContactChangeListener::TAbsent final : public IContactChangeListener {
public:
    void ContactAdded(const QString&) override {}
};
