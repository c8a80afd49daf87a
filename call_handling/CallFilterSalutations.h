#pragma once
// The greeting a queue call's filter gives the operator to say when the call alerts at her phone. Registered
// by the session from the downloaded call filters; without one no greeting is shown.

#include <QString>

class ICallFilterSalutations {
public:
    static constexpr const char* ServiceName = "ICallFilterSalutations";
    class TAbsent;
    virtual ~ICallFilterSalutations() = default;

    // The salutation of the call filter of that reference; empty for an unknown filter or one without.
    virtual QString Salutation(const QString& filterRef) const = 0;
};

class ICallFilterSalutations::TAbsent final : public ICallFilterSalutations {
public:
    QString Salutation(const QString&) const override { return {}; }
};
