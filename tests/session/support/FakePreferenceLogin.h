#pragma once
// The preference store's "is the operator logged in" as a test answers it; unset, not logged in (the
// absent form's answer).

#include "settings/PreferenceServices.h"

#include <functional>

namespace sessiontest {

class FakePreferenceLogin final : public IPreferenceLogin {
public:
    std::function<bool()> LoggedInFn;

    bool LoggedIn() override { return LoggedInFn && LoggedInFn(); }
};

} // namespace sessiontest
