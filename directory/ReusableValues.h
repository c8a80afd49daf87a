#pragma once
// The earlier values of the operator's predefined contact fields (job title, company, room, ...): the
// windows offer them while a contact is typed in and add the values the operator saves. The session
// registers the store; until then no field offers values.
//
// Main thread.

#include "core/ServiceRegistry.h"

#include <QString>
#include <QStringList>

class IReusableValues {
public:
    static constexpr const char* ServiceName = "IReusableValues";
    class TAbsent;
    virtual ~IReusableValues() = default;

    // The field (a contact property name such as "COMPANY_NAME") is one of the operator's predefined fields.
    virtual bool OffersValues(const QString& fieldName) = 0;
    // Its values, sorted; empty for a field that offers none.
    virtual QStringList Values(const QString& fieldName) = 0;
    // A value the operator saved in the field; a blank value or a field that offers none is ignored.
    virtual void AddValue(const QString& fieldName, const QString& value) = 0;
};

class IReusableValues::TAbsent final : public IReusableValues {
public:
    bool OffersValues(const QString&) override { return false; }
    QStringList Values(const QString&) override { return {}; }
    void AddValue(const QString&, const QString&) override {}
};
