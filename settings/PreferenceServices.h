#pragma once
// What the user preference store uses of the subsystems above the settings: the CT server agent, the
// runtime events, the CTI server link, presence, the main window and the call handling procedures. Each
// subsystem registers the interfaces it implements at start-up (core/ServiceRegistry.h); tests register
// fakes. While none is registered the absent form answers false, empty or 0, as an unassigned hook did.

#include "core/ServiceRegistry.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TMultiLineDisplayColumnList;
class TXMLMultiLineColumnsType;

// CT server agent (G_OperatorOBJ): whether the operator is logged in.
class IPreferenceLogin {
public:
    static constexpr const char* ServiceName = "IPreferenceLogin";
    class TAbsent;
    virtual ~IPreferenceLogin() = default;
    virtual bool LoggedIn() = 0;
};

// Runtime events: queues the event of that type DelayMS from now; the queue keeps at most one pending
// event of each deferred-save type.
class IPreferenceEvents {
public:
    static constexpr const char* ServiceName = "IPreferenceEvents";
    static constexpr int32_t DelayedUserPrefsUpdate = 54;
    static constexpr int32_t DelayedLayoutUpdate = 55;
    class TAbsent;
    virtual ~IPreferenceEvents() = default;
    virtual void AddOfflineEvent(int32_t eventType, int32_t delayMS) = 0;
};

// CT server agent: the operator's client reference, the reference carried by the last reply (the new
// record's key after a record was created), and the number put through the dial plan (GP_ProcessDialPlan,
// inbound, no dial plan) waiting for the reply: its Internal field ("Y" internal, "N" external).
class IPreferenceOperator {
public:
    static constexpr const char* ServiceName = "IPreferenceOperator";
    class TAbsent;
    virtual ~IPreferenceOperator() = default;
    virtual QString ClientReference() = 0;
    virtual QString EventAgentReference() = 0;
    virtual QString DialPlanInternal(const QString& number) = 0;
};

// CTI server link (G_CTIServer): whether it exists and is connected, its session status (2 Active), and
// the registration requests. The link registers itself as this service while it exists (from login to
// logout); the preferences look for it with GP_FindService, its absence meaning there is no link.
class IPreferenceCTI {
public:
    static constexpr const char* ServiceName = "IPreferenceCTI";
    class TAbsent;
    virtual ~IPreferenceCTI() = default;
    virtual bool CTIServerConnected() = 0;
    virtual int32_t CTISessionStatus() = 0;
    virtual void OpenRegistration() = 0;
    virtual void CloseRegistration() = 0;
};

// Presence: GP_UpdateGlobalPresenceStatus, and TPresenceEnvironment.IsPresenceAvailable(False).
class IPreferencePresence {
public:
    static constexpr const char* ServiceName = "IPreferencePresence";
    class TAbsent;
    virtual ~IPreferencePresence() = default;
    virtual void UpdateGlobalPresenceStatus() = 0;
    virtual bool IsPresenceAvailable() = 0;
};

// Main window: sets G_ForceFontRefresh, the drawing style, G_BrandingBackColour.
class IPreferenceWindow {
public:
    static constexpr const char* ServiceName = "IPreferenceWindow";
    static constexpr int32_t DefaultBrandingBackColour = 16119285;
    class TAbsent;
    virtual ~IPreferenceWindow() = default;
    virtual void ForceFontRefresh() = 0;
    virtual bool IsClassicDrawingStyle() = 0;
    virtual int32_t BrandingBackColour() = 0;
};

// The primary screen's size and its work area (the screen less the desktop's panels); the console
// registers them, the settings themselves never ask the window system.
class IPreferenceScreen {
public:
    static constexpr const char* ServiceName = "IPreferenceScreen";
    class TAbsent;
    virtual ~IPreferenceScreen() = default;
    virtual QSize PrimaryScreenSize() = 0;
    virtual QRect PrimaryWorkArea() = 0;
};

// Call handling procedures.
class IPreferenceColumns {
public:
    static constexpr const char* ServiceName = "IPreferenceColumns";
    class TAbsent;
    virtual ~IPreferenceColumns() = default;
    // GP_ApplyLine2Defaults (columns, capability filter, text-column count, last-name index, names).
    virtual void ApplyLine2Defaults(TMultiLineDisplayColumnList& columns, bool filter, int32_t count,
                                    int32_t lastNameIndex, const QStringList& names) = 0;
    // GP_SplitCamelCaseName; the absent form leaves the text as it is.
    virtual QString SplitCamelCaseName(const QString& text) = 0;
    // GP_ReadXMLDisplayColumns (element, columns, list kind), without a directory frame.
    virtual void ReadXMLDisplayColumns(TXMLMultiLineColumnsType* element,
                                       TMultiLineDisplayColumnList& columns, int32_t listKind) = 0;
    // GP_CopyAvailableDisplayColumns (target, source).
    virtual void CopyAvailableDisplayColumns(TMultiLineDisplayColumnList& target,
                                             const TMultiLineDisplayColumnList& source) = 0;
};

class IPreferenceLogin::TAbsent final : public IPreferenceLogin {
public:
    bool LoggedIn() override { return false; }
};

class IPreferenceEvents::TAbsent final : public IPreferenceEvents {
public:
    // Nothing while the runtime events thread does not exist.
    void AddOfflineEvent(int32_t, int32_t) override {}
};

class IPreferenceOperator::TAbsent final : public IPreferenceOperator {
public:
    QString ClientReference() override { return QString(); }
    QString EventAgentReference() override { return QString(); }
    QString DialPlanInternal(const QString&) override { return QString(); }
};

class IPreferenceCTI::TAbsent final : public IPreferenceCTI {
public:
    bool CTIServerConnected() override { return false; }
    int32_t CTISessionStatus() override { return 0; }
    void OpenRegistration() override {}
    void CloseRegistration() override {}
};

class IPreferencePresence::TAbsent final : public IPreferencePresence {
public:
    void UpdateGlobalPresenceStatus() override {}
    bool IsPresenceAvailable() override { return false; }
};

class IPreferenceWindow::TAbsent final : public IPreferenceWindow {
public:
    void ForceFontRefresh() override {}
    bool IsClassicDrawingStyle() override { return false; }
    int32_t BrandingBackColour() override { return DefaultBrandingBackColour; }
};

class IPreferenceScreen::TAbsent final : public IPreferenceScreen {
public:
    QSize PrimaryScreenSize() override { return QSize(); }
    QRect PrimaryWorkArea() override { return QRect(); }
};

class IPreferenceColumns::TAbsent final : public IPreferenceColumns {
public:
    void ApplyLine2Defaults(TMultiLineDisplayColumnList&, bool, int32_t, int32_t,
                            const QStringList&) override {}
    QString SplitCamelCaseName(const QString& text) override { return text; }
    void ReadXMLDisplayColumns(TXMLMultiLineColumnsType*, TMultiLineDisplayColumnList&, int32_t) override {}
    void CopyAvailableDisplayColumns(TMultiLineDisplayColumnList&,
                                     const TMultiLineDisplayColumnList&) override {}
};

// The CT server agent through IPreferenceLogin and IPreferenceOperator: false or empty while none is
// registered.
bool GP_OperatorLoggedIn();
QString GP_OperatorClientReference();
QString GP_OperatorEventAgentReference();
// Per-operator records go to the CT server only while the operator is logged in and the directory search
// runs against the database; otherwise their owners stay modified and try again at the next save.
bool GP_CanSendOperatorRecords();

// GP_QueueDelayedUserPrefsUpdate: the deferred save of the user preferences, 5000 ms from now.
void GP_QueueDelayedUserPrefsUpdate();

class TDisplayColumnList;
class TSecondarySortList;

// The main window's column catalogues (it owns them; nullptr until it has built them, and again before it
// frees them) and the default column names it fills in the current language: 12 first-line, 2
// second-line and 9 number-order names.
extern TDisplayColumnList* G_FieldColumns;
extern TDisplayColumnList* G_NumberColumns;
extern TSecondarySortList* G_SecondarySortList;
extern QStringList G_DefaultAlternateFirstLine;
extern QStringList G_DefaultAlternateSecondLine;
extern QStringList G_DefaultNumbersOrder;

// The default number priorities: number-type codes 1 extension, 2 home, 3 mobile, 4 business 1,
// 5 business 2, 6 fax, 7 pager.
constexpr uint8_t kDefaultInternalNumberPriority[7] = {1, 4, 5, 3, 2, 7, 6};
constexpr uint8_t kDefaultExternalNumberPriority[6] = {4, 5, 3, 2, 7, 6};
// The message-table caption of a number-type code 1 to 7 in the current language; empty otherwise.
QString NumberTypeCaption(int32_t code);
// The code whose caption is exactly the text; 0 when none.
uint8_t NumberTypeOfCaption(const QString& caption);
