#pragma once
// What the user preference store uses of the subsystems above the settings: the CT server agent, the
// runtime events, the CTI server link, presence, the main window and the call handling procedures. Each
// subsystem fills in its hooks at start-up; tests fill them with fakes. An unassigned hook is skipped and
// reads as false, empty or 0.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TMultiLineDisplayColumnList;
class TXMLMultiLineColumnsType;

struct TPreferenceServices {
    // CT server agent (G_OperatorOBJ).
    std::function<bool()> LoggedIn;
    std::function<QString()> ClientReference;
    // The reference carried by the last reply: the new record's key after a record was created.
    std::function<QString()> EventAgentReference;
    // The number put through the dial plan (GP_ProcessDialPlan, inbound, no dial plan), waiting for the
    // reply; returns the reply's Internal field ("Y" internal, "N" external).
    std::function<QString(const QString& number)> DialPlanInternal;

    // Runtime events: queues the event of that type DelayMS from now; the queue keeps at most one pending
    // event of each deferred-save type.
    static constexpr int32_t DelayedUserPrefsUpdate = 54;
    static constexpr int32_t DelayedLayoutUpdate = 55;
    std::function<void(int32_t eventType, int32_t delayMS)> AddOfflineEvent;

    // CTI server link (G_CTIServer): whether it exists and is connected, its session status (2 Active),
    // and the registration requests.
    std::function<bool()> CTIServerConnected;
    std::function<int32_t()> CTISessionStatus;
    std::function<void()> OpenRegistration;
    std::function<void()> CloseRegistration;

    // Presence: GP_UpdateGlobalPresenceStatus, and TPresenceEnvironment.IsPresenceAvailable(False).
    std::function<void()> UpdateGlobalPresenceStatus;
    std::function<bool()> IsPresenceAvailable;

    // Main window.
    std::function<void()> ForceFontRefresh; // sets G_ForceFontRefresh
    std::function<bool()> IsClassicDrawingStyle;
    // The primary screen's size and its work area (the screen less the desktop's panels); the console
    // fills them in, the settings themselves never ask the window system.
    std::function<QSize()> PrimaryScreenSize;
    std::function<QRect()> PrimaryWorkArea;

    // Call handling procedures.
    // GP_ApplyLine2Defaults (columns, capability filter, text-column count, last-name index, names).
    std::function<void(TMultiLineDisplayColumnList& columns, bool filter, int32_t count,
                       int32_t lastNameIndex, const QStringList& names)>
        ApplyLine2Defaults;
    // GP_SplitCamelCaseName.
    std::function<QString(const QString& text)> SplitCamelCaseName;
    // GP_ReadXMLDisplayColumns (element, columns, list kind), without a directory frame.
    std::function<void(TXMLMultiLineColumnsType* element, TMultiLineDisplayColumnList& columns,
                       int32_t listKind)>
        ReadXMLDisplayColumns;
    // GP_CopyAvailableDisplayColumns (target, source).
    std::function<void(TMultiLineDisplayColumnList& target, const TMultiLineDisplayColumnList& source)>
        CopyAvailableDisplayColumns;
    // G_BrandingBackColour.
    std::function<int32_t()> BrandingBackColour;
};

TPreferenceServices& GP_PreferenceServices();

// The CT server agent through the hooks: false or empty while a hook is unassigned.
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
