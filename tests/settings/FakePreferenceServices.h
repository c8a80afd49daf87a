/*
 * Lets a test stand in for the services by assigning std::function members, grouped by port. A
 * call made through a registered port reaches a private TPorts object, which looks up the matching
 * function in its owning fake and either runs it or falls back to a default. The lookup happens on
 * each call, so a test may set or replace an answer after the fake is built. Registration is done
 * by TScopedService members declared after the ports object they point to, and both fakes share
 * this layout.
 */
#pragma once
// Fakes of what the settings and the user-preference records ask of the subsystems above them. Each
// answer is a function a test sets; an unset one answers as the absent form does (false, empty, 0,
// nothing). The fakes are registered for their own lifetime and the previous services come back after.

#include "core/ServiceRegistry.h"
#include "session/model/CustomXMLPreferences.h"
#include "settings/PreferenceServices.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace settingstest {

// Runs the function if one is set and returns the fallback otherwise. R is deduced from both the
// function and the fallback, so their types must match exactly. That is why callers pass QString()
// or QSize() rather than a bare literal.
template <class R, class... A> R Answer(const std::function<R(A...)>& f, R otherwise, A... args) {
    return f ? f(args...) : otherwise;
}

// The IPreference… ports.
class FakePreferenceServices {
public:
    // Each group starts with empty functions. A test assigns only what it needs, for example
    // Login.LoggedIn = [] { return true; }, and the rest keep their defaults.
    struct {
        std::function<bool()> LoggedIn;
    } Login;
    struct {
        std::function<void(int32_t eventType, int32_t delayMS)> AddOfflineEvent;
    } Events;
    struct {
        std::function<QString()> ClientReference;
        std::function<QString()> EventAgentReference;
        std::function<QString(const QString& number)> DialPlanInternal;
    } Operator;
    struct {
        std::function<bool()> CTIServerConnected;
        std::function<int32_t()> CTISessionStatus;
        std::function<void()> OpenRegistration;
        std::function<void()> CloseRegistration;
    } CTI;
    struct {
        std::function<void()> UpdateGlobalPresenceStatus;
        std::function<bool()> IsPresenceAvailable;
    } Presence;
    struct {
        // An unset BrandingBackColour does not answer 0 but the default constant declared by
        // IPreferenceWindow.
        std::function<void()> ForceFontRefresh;
        std::function<bool()> IsClassicDrawingStyle;
        std::function<int32_t()> BrandingBackColour;
    } Window;
    struct {
        // Unset, this gives a default QSize, which Qt makes invalid with width and height -1, not
        // 0 by 0. Code that divides by or scales to the screen size needs a real value set here.
        std::function<QSize()> PrimaryScreenSize;
        std::function<QRect()> PrimaryWorkArea;
    } Screen;
    struct {
        // The column list arrives by non-const reference, so the test's function can edit the
        // caller's own list.
        std::function<void(TMultiLineDisplayColumnList& columns, bool filter, int32_t count,
                           int32_t lastNameIndex, const QStringList& names)>
            ApplyLine2Defaults;
        // When unset, the text comes back unchanged instead of empty.
        std::function<QString(const QString& text)> SplitCamelCaseName;
        std::function<void(TXMLMultiLineColumnsType* element, TMultiLineDisplayColumnList& columns,
                           int32_t listKind)>
            ReadXMLDisplayColumns;
        std::function<void(TMultiLineDisplayColumnList& target, const TMultiLineDisplayColumnList& source)>
            CopyAvailableDisplayColumns;
    } Columns;

private:
    // One object implements all eight ports, so every registration below can point to the same
    // instance. It keeps no answers itself and reads them from the fake.
    class TPorts final : public IPreferenceLogin,
                         public IPreferenceEvents,
                         public IPreferenceOperator,
                         public IPreferenceCTI,
                         public IPreferencePresence,
                         public IPreferenceWindow,
                         public IPreferenceScreen,
                         public IPreferenceColumns {
    public:
        explicit TPorts(FakePreferenceServices& fake) : F(fake) {}
        bool LoggedIn() override { return Answer(F.Login.LoggedIn, false); }
        void AddOfflineEvent(int32_t eventType, int32_t delayMS) override {
            // The check is needed because calling an empty std::function throws
            // std::bad_function_call. The other void ports use the same guard, so an unset one
            // does nothing.
            if (F.Events.AddOfflineEvent) F.Events.AddOfflineEvent(eventType, delayMS);
        }
        QString ClientReference() override { return Answer(F.Operator.ClientReference, QString()); }
        QString EventAgentReference() override { return Answer(F.Operator.EventAgentReference, QString()); }
        QString DialPlanInternal(const QString& number) override {
            // The template arguments are spelled out because deduction would disagree: the
            // function's signature gives const QString&, while the by-value parameter gives plain
            // QString. Naming the reference type also avoids copying the number.
            return Answer<QString, const QString&>(F.Operator.DialPlanInternal, QString(), number);
        }
        bool CTIServerConnected() override { return Answer(F.CTI.CTIServerConnected, false); }
        int32_t CTISessionStatus() override { return Answer(F.CTI.CTISessionStatus, 0); }
        void OpenRegistration() override {
            if (F.CTI.OpenRegistration) F.CTI.OpenRegistration();
        }
        void CloseRegistration() override {
            if (F.CTI.CloseRegistration) F.CTI.CloseRegistration();
        }
        void UpdateGlobalPresenceStatus() override {
            if (F.Presence.UpdateGlobalPresenceStatus) F.Presence.UpdateGlobalPresenceStatus();
        }
        bool IsPresenceAvailable() override { return Answer(F.Presence.IsPresenceAvailable, false); }
        void ForceFontRefresh() override {
            if (F.Window.ForceFontRefresh) F.Window.ForceFontRefresh();
        }
        bool IsClassicDrawingStyle() override { return Answer(F.Window.IsClassicDrawingStyle, false); }
        int32_t BrandingBackColour() override {
            return Answer(F.Window.BrandingBackColour, IPreferenceWindow::DefaultBrandingBackColour);
        }
        QSize PrimaryScreenSize() override { return Answer(F.Screen.PrimaryScreenSize, QSize()); }
        QRect PrimaryWorkArea() override { return Answer(F.Screen.PrimaryWorkArea, QRect()); }
        void ApplyLine2Defaults(TMultiLineDisplayColumnList& columns, bool filter, int32_t count,
                                int32_t lastNameIndex, const QStringList& names) override {
            if (F.Columns.ApplyLine2Defaults)
                F.Columns.ApplyLine2Defaults(columns, filter, count, lastNameIndex, names);
        }
        QString SplitCamelCaseName(const QString& text) override {
            // Answer is not used here, as the fallback is the argument itself.
            return F.Columns.SplitCamelCaseName ? F.Columns.SplitCamelCaseName(text) : text;
        }
        void ReadXMLDisplayColumns(TXMLMultiLineColumnsType* element, TMultiLineDisplayColumnList& columns,
                                   int32_t listKind) override {
            if (F.Columns.ReadXMLDisplayColumns) F.Columns.ReadXMLDisplayColumns(element, columns, listKind);
        }
        void CopyAvailableDisplayColumns(TMultiLineDisplayColumnList& target,
                                         const TMultiLineDisplayColumnList& source) override {
            if (F.Columns.CopyAvailableDisplayColumns) F.Columns.CopyAvailableDisplayColumns(target, source);
        }

    private:
        // Refers to the fake that contains this object, so the fake has to stay at the address
        // where it was built.
        FakePreferenceServices& F;
    };

    // Must stay above the registrations. Members are built in declaration order and destroyed in
    // reverse, so the ports object exists before the first service points to it and is destroyed
    // only after the last one is withdrawn. The function groups come earlier still and outlive
    // both.
    TPorts FPorts{*this};
    TScopedService<IPreferenceLogin> FLogin{&FPorts};
    TScopedService<IPreferenceEvents> FEvents{&FPorts};
    TScopedService<IPreferenceOperator> FOperator{&FPorts};
    TScopedService<IPreferenceCTI> FCTI{&FPorts};
    TScopedService<IPreferencePresence> FPresence{&FPorts};
    TScopedService<IPreferenceWindow> FWindow{&FPorts};
    TScopedService<IPreferenceScreen> FScreen{&FPorts};
    TScopedService<IPreferenceColumns> FColumns{&FPorts};
};

// The IUserPreferences… ports of the records sent to the server.
class FakeUserPreferencesServices {
public:
    struct {
        std::function<bool()> IsConnectedToPublisher;
        std::function<bool()> GetPublisherDBConnected;
        // The record is passed by non-const reference, so a test can inspect what would be sent or
        // alter it before returning the result.
        std::function<bool(TUserPreferencesInvokeSlot slot, TICDUserPreferencesDetails& record,
                           bool showError)>
            UpdateUserPreferences;
    } Sender;
    struct {
        std::function<bool()> IsSettingsDialogOpen;
        std::function<void(int32_t kind)> ShowToast;
    } Window;

private:
    // Follows the same pattern as the ports class of the other fake, here with two interfaces on
    // one object.
    class TPorts final : public IUserPreferencesSender, public IUserPreferencesWindow {
    public:
        explicit TPorts(FakeUserPreferencesServices& fake) : F(fake) {}
        bool IsConnectedToPublisher() override { return Answer(F.Sender.IsConnectedToPublisher, false); }
        bool GetPublisherDBConnected() override { return Answer(F.Sender.GetPublisherDBConnected, false); }
        bool UpdateUserPreferences(TUserPreferencesInvokeSlot slot, TICDUserPreferencesDetails& record,
                                   bool showError) override {
            // Short-circuits to false when no function is set, so a caller sees the same result as
            // from a function that returns false. A test of the success path must set one that
            // returns true.
            return F.Sender.UpdateUserPreferences && F.Sender.UpdateUserPreferences(slot, record, showError);
        }
        bool IsSettingsDialogOpen() override { return Answer(F.Window.IsSettingsDialogOpen, false); }
        void ShowToast(int32_t kind) override {
            if (F.Window.ShowToast) F.Window.ShowToast(kind);
        }

    private:
        FakeUserPreferencesServices& F;
    };

    // The same order rule applies here: the ports object comes first, so that it outlives both
    // registrations.
    TPorts FPorts{*this};
    TScopedService<IUserPreferencesSender> FSender{&FPorts};
    TScopedService<IUserPreferencesWindow> FWindow{&FPorts};
};

} // namespace settingstest
