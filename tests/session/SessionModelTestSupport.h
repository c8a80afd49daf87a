#pragma once

#include "TestSupport.h"
#include "core/StringConstants.h"
#include "session/model/CustomXMLPreferences.h"
#include "session/model/DisplayColumn.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sessiontest {

// Fills the message texts in English for the lifetime of a test.
class MessageTableTest : public ::testing::Test {
protected:
    void SetUp() override { FForm = std::make_unique<TStringConstantsForm>(nullptr); }

private:
    std::unique_ptr<TStringConstantsForm> FForm;
};

// The session features and the directory's properties as the display columns ask for them, registered
// for the fake's lifetime. Unset answers are the absent ones: no session, every feature available, no
// property.
class FakeDisplayColumnServices final : public IDisplayColumnFeatures, public IContactPropertySource {
public:
    std::function<bool()> Session, DefaultPresence, Paging, Calendar, Alternates;
    std::function<IContactProperty*(const QString& name)> Property;

    bool SessionExists() override { return Session && Session(); }
    bool IsDefaultPresenceAvailable() override { return !DefaultPresence || DefaultPresence(); }
    bool IsPagingAvailable() override { return !Paging || Paging(); }
    bool IsCalendarAvailable() override { return !Calendar || Calendar(); }
    bool IsAlternatesAvailable() override { return !Alternates || Alternates(); }
    IContactProperty* FindContactProperty(const QString& name) override {
        return Property ? Property(name) : nullptr;
    }

private:
    TScopedService<IDisplayColumnFeatures> FFeatures{this};
    TScopedService<IContactPropertySource> FProperties{this};
};

// The sending of user-preference records, registered for the fake's lifetime. Unset answers are the
// absent ones: not connected, not sent, nothing shown.
class FakeUserPreferencesServices final : public IUserPreferencesSender, public IUserPreferencesWindow {
public:
    std::function<bool()> Publisher, PublisherDB, SettingsDialogOpen;
    std::function<bool(TUserPreferencesInvokeSlot slot, TICDUserPreferencesDetails& record, bool showError)>
        Send;
    std::function<void(int32_t kind)> Toast;

    bool IsConnectedToPublisher() override { return Publisher && Publisher(); }
    bool GetPublisherDBConnected() override { return PublisherDB && PublisherDB(); }
    bool UpdateUserPreferences(TUserPreferencesInvokeSlot slot, TICDUserPreferencesDetails& record,
                               bool showError) override {
        return Send && Send(slot, record, showError);
    }
    bool IsSettingsDialogOpen() override { return SettingsDialogOpen && SettingsDialogOpen(); }
    void ShowToast(int32_t kind) override {
        if (Toast) Toast(kind);
    }

private:
    TScopedService<IUserPreferencesSender> FSender{this};
    TScopedService<IUserPreferencesWindow> FWindow{this};
};

} // namespace sessiontest
