#pragma once
// The login window as the login steps see it, for the benchmarks that log in without one: the operator and
// extension the benchmarks' settings name, closed once the login is through.

#include "session/connection/LoginServices.h"

#include <QString>

namespace bench {

class TBenchLogin final : public ILoginWindow {
public:
    bool Visible() const override { return !Closed; }
    QString LoginName() const override { return QStringLiteral("operator1"); }
    QString Extension() const override { return QStringLiteral("2001"); }
    void EnableFormControls() override {}
    void CloseWithOK() override { Closed = true; }
    bool Closed = false;
};

} // namespace bench
