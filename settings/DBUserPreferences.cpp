/*
 * Holds the operator's preferences as plain fields, with one Modified flag that tells whether
 * something changed. The constructor connects the lists to that store and fills in the defaults,
 * which do not count as a change. The setters compare before they write and raise the flag on a
 * difference; the indexed ones find their field by its position in a table. Window properties
 * write through to an XML element and leave marking and saving to overridable methods. Many
 * getters combine the stored wish with what the session allows, so they can answer false while the
 * field is true.
 */
#include "settings/DBUserPreferences.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "settings/DBUserPreferencesParts.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <algorithm>

std::unique_ptr<TDBUserPreferences> G_DBUserPreferences;

using dbuserprefs::Session;
using dbuserprefs::Trace;

namespace {

bool IsClassicDrawingStyle() {
    return GP_Service<IPreferenceWindow>().IsClassicDrawingStyle();
}

// The nine default alternate-number columns, by caption.
QList<const QString*> DefaultAlternateNumberCaptions() {
    // The order matters: FillDefaultAlternateNumbersOrder adds the columns in this sequence.
    return {&strBUSINESS1_TEXT, &strBUSINESS2_TEXT, &strHOME_TEXT,      &strMOBILE_TEXT, &strFAX_TEXT,
            &strPAGER_TEXT,     &strASSISTANT_TEXT, &strALTERNATE_TEXT, &strEXT_NO_TEXT};
}

} // namespace

using namespace userprefsdefaults;

// TXMLUserPreferences

TXMLUserPreferences::TXMLUserPreferences() {
    // A new document is bound from the start, so FRoot can be used before a record is loaded.
    auto bound = NewUserPreferences();
    FRoot = bound.Root;
    SetDocument(bound.Document, bound.Root);
}

void TXMLUserPreferences::InitialiseXML() {
    try {
        // If the text cannot be parsed, neither of the next two lines runs, and FRoot and its
        // document stay together as they were.
        auto bound = LoadUserPreferencesXML(Data_Value);
        FRoot = bound.Root;
        SetDocument(bound.Document, bound.Root);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TXMLUserPreferences.InitialiseXML"));
    }
}

// Options

void TDBUserPreferences::TDBBooleanOption::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    // An option without an owner just holds its value.
    if (Owner) Owner->Modified = true;
}

void TDBUserPreferences::TDBDelayOption::SetDelay(int32_t value) {
    if (value == FDelayMS) return;
    FDelayMS = value;
    if (Owner) Owner->Modified = true;
}

// Window properties

TDBUserPreferences::TCustomWindowProperties::TCustomWindowProperties() {
    // Each window starts with a document of its own, so the setters have an element to write to
    // before a stored one is bound.
    auto bound = NewWindowDocument();
    Bind(bound.Document, bound.Root);
}

// Keeps the document beside the plain node pointer, so that the element lives as long as it is
// used here. No values are copied; SetupFromNode, for one, does that after binding.
void TDBUserPreferences::TCustomWindowProperties::Bind(std::shared_ptr<TXMLDocument> document,
                                                       TXMLWindowType* node) {
    FDocument = std::move(document);
    FNode = node;
}

void TDBUserPreferences::TCustomWindowProperties::EndUpdate() {
    // Pairs may be nested: the save comes with the outermost end, and a surplus call does not take
    // the count below 0.
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0 && GetModified()) SaveIfNeeded();
}

void TDBUserPreferences::TCustomWindowProperties::SetBounds(int32_t left, int32_t top, int32_t height,
                                                            int32_t width) {
    try {
        // The four values are compared together, so a move with a resize is one change and
        // unchanged bounds are none.
        if (left == FLeft && top == FTop && height == FHeight && width == FWidth) return;
        FLeft = left;
        FTop = top;
        FHeight = height;
        FWidth = width;
        if (FNode) {
            FNode->SetHeight(height);
            FNode->SetWidth(width);
            FNode->SetLeft(left);
            FNode->SetTop(top);
        }
        // Comes last, so that a save started by it finds the new bounds in the fields and in the
        // element.
        Changed();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.TCustomWindowProperties.SetBounds"));
    }
}

void TDBUserPreferences::TCustomWindowProperties::SaveIfNeeded() {
    // Save is overridden: a layout's windows queue the layout event, static windows the update of
    // the preferences.
    if (GetModified() && FUpdateCount == 0) Save();
}

bool TDBUserPreferences::TCustomStaticWindowProperties::GetModified() const {
    // The flag is the whole store's, so a change to any other preference makes this true as well.
    return Owner && Owner->Modified;
}

void TDBUserPreferences::TCustomStaticWindowProperties::Changed() {
    // Values set while loading do not mark the store, but the base class is told of them all the
    // same.
    if (!Loading && Owner) Owner->Modified = true;
    TCustomWindowProperties::Changed();
}

void TDBUserPreferences::TCustomStaticWindowProperties::Save() {
    if (!Loading) GP_QueueDelayedUserPrefsUpdate();
}

// The store

TDBUserPreferences::TDBUserPreferences()
    : XMLPreferences(std::make_unique<TXMLUserPreferences>()),
      AlternateNumbersOrder(std::make_unique<TDisplayColumnList>()),
      AvailableAlternateColumns(std::make_unique<TMultiLineDisplayColumnList>()),
      AlternateNumbersColumns(std::make_unique<TMultiLineDisplayColumnList>()),
      PreDefinedContentFields(std::make_unique<TNotifyChangeList>()),
      LayoutList(std::make_unique<TDBLayoutList>(this)),
      AutoConnectSettings(std::make_unique<TDBAutoConnectSettings>(this)),
      CrosstabWindow(std::make_unique<TStaticWindowProperties>(this)),
      PageWindow(std::make_unique<TPageWindowProperties>(this)) {
    // Needs the lists, which the initialisers above have created. Marks set while the defaults are
    // filled in are removed at the end of SetupDefaultValues.
    WireChangeEvents();
    SetupDefaultValues();
}

TDBUserPreferences::~TDBUserPreferences() {
    // The handlers hold this. The lists are destroyed after this body, and a notification from
    // them would then reach a store that is half gone.
    ClearChangeEvents();
}

// A list connected here has to be disconnected in ClearChangeEvents too; both handle the same
// seven.
void TDBUserPreferences::WireChangeEvents() {
    QueueColours.OnChange = [this] { ListChanged(); };
    CustomColours.OnChange = [this] { ListChanged(); };
    SecondarySort.OnChange = [this] { ListChanged(); };
    AlternateNumbersOrder->OnChange = [this](TNotifyChangeList*) { ListChanged(); };
    PreDefinedContentFields->OnChange = [this](TNotifyChangeList*) { ListChanged(); };
    AlternateNumbersColumns->OnChange = [this](TMultiLineDisplayColumnList*) { ListChanged(); };
    AvailableAlternateColumns->OnChange = [this](TMultiLineDisplayColumnList*) { ListChanged(); };
}

void TDBUserPreferences::ClearChangeEvents() {
    QueueColours.OnChange = nullptr;
    CustomColours.OnChange = nullptr;
    SecondarySort.OnChange = nullptr;
    AlternateNumbersOrder->OnChange = nullptr;
    PreDefinedContentFields->OnChange = nullptr;
    AlternateNumbersColumns->OnChange = nullptr;
    AvailableAlternateColumns->OnChange = nullptr;
}

void TDBUserPreferences::FillDefaultAlternateNumbersOrder() {
    AlternateNumbersOrder->BeginUpdate();
    AlternateNumbersOrder->Clear();
    // Without the global columns the order stays empty. A caption that is not found is skipped, so
    // fewer than nine columns can result.
    if (G_NumberColumns)
        for (const QString* caption : DefaultAlternateNumberCaptions())
            if (TDisplayColumn* column = G_NumberColumns->FindColumn(*caption))
                AlternateNumbersOrder->Add(column);
    AlternateNumbersOrder->EndUpdate();
}

void TDBUserPreferences::SetupDefaultValues() {
    try {
        XML_START_FIELDS(USERPREFS_FIELDS);
        XML_START_FIELDS(USERPREFS_MEMORY_FIELDS);
        KeyPressSearchDelay = 0;
        QueueColours.clear();
        CustomColours.clear();
        SecondarySort.clear();
        FillDefaultAlternateNumbersOrder();
        // Goes through the setter and not the field, because index 40 also brings the registration
        // on a connected CTI link into line.
        SetBoolValue(40, true);
        // std::copy checks no bounds: the target must have at least as many elements as the
        // defaults.
        std::copy(std::begin(kDefaultInternalNumberPriority), std::end(kDefaultInternalNumberPriority),
                  InternalNumberPriority.begin());
        std::copy(std::begin(kDefaultExternalNumberPriority), std::end(kDefaultExternalNumberPriority),
                  ExternalNumberPriority.begin());
        // Has to be last: SetBoolValue and the lists' handlers may have raised the flag above, and
        // the defaults would then pass for the operator's changes.
        Modified = false;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.SetupDefaultValues"));
    }
}

// Forgets which record the preferences came from; the preference values themselves stay.
void TDBUserPreferences::ClearRecordIdentity() {
    XMLPreferences->ClearRecord();
    PrefsLoaded = false;
}

void TDBUserPreferences::Reset() {
    // The defaults come first, or they would overwrite what LoadHistoricValues brings.
    SetupDefaultValues();
    LoadHistoricValues();
    ClearRecordIdentity();
}

// Setters

void TDBUserPreferences::ReportUndefinedIndex(const char* routine, const QString& index) const {
    // SetBoolValue with index 53 gives "TDBUserPreferences.SetBoolValue","Index not defined: 53".
    GP_LogException("\"TDBUserPreferences." + QLatin1String(routine) + "\",\"Index not defined: " + index +
                    "\"");
}

// The index is the position in the table, for example 32 for ViewCallControlTB, 40 for
// OnDemandBLFEnabled and 52 for PresenceEnabled. Callers pass bare numbers, so entries must keep
// their places and a new one belongs at the end.
void TDBUserPreferences::SetBoolValue(uint8_t index, bool value) {
    try {
        bool* fields[] = {&PopupOnQueuedCalls,
                          &PopupOnMyCalls,
                          &AutoMinimize,
                          &AutoUnavailable,
                          &SortQueuesAlphabetically,
                          &ChangeSelectedSectionColour,
                          &ShowCallRoutingTag,
                          &ShowRevertedReason,
                          &ToggleCallFilter,
                          &DisplayCallRelatedParkDevices,
                          &PresenceStatusPrompt,
                          &DisplayDragImage,
                          &PromptToSwitchServers,
                          &AutoDial,
                          &PerformBlindXFerOnDragDrop,
                          &AutoCamponReEstablish,
                          &AutoCampon,
                          &AutoMuteOnSearch,
                          &AutoMuteOnNumerics,
                          &AutoMuteOnDirectory,
                          &QueuedRingOn,
                          &RevertedRingOn,
                          &NoTones,
                          &PhoneticSearch,
                          &AccuracyLike,
                          &UseANDSearching,
                          &EnterStartsSearch,
                          &DelaySearch,
                          &AfterParkShowAllParkDevices,
                          &AutoCallAfterPersonalPark,
                          &OneKeyPersonalCallPark,
                          &SingleColumnCallPark,
                          &ViewCallControlTB,
                          &ViewAllQueues,
                          &ViewIndividualQueues,
                          &ViewQueuesStats,
                          &ViewClassicStyle,
                          &ViewSalutation,
                          &ViewCampedOnCalls,
                          &ViewSerialCalls,
                          &OnDemandBLFEnabled,
                          &UserPresenceStatus,
                          &UserPresencePhone,
                          &UserPresenceCalendar,
                          &UserPresenceNotes,
                          &ColouredNotes,
                          &ClearOnANDsearching,
                          &IntFilterSearch,
                          &DirShrink,
                          &ViewQueuesTB,
                          &ViewDirectoriesTB,
                          &ViewCallHistory,
                          &PresenceEnabled};
        // Catches an entry added or lost, but not two that changed places.
        static_assert(std::size(fields) == 53);
        // 0 to 52 are valid; anything above is logged and changes nothing.
        if (index >= std::size(fields)) {
            ReportUndefinedIndex("SetBoolValue", QString::number(index));
            return;
        }
        if (*fields[index] != value) {
            *fields[index] = value;
            Modified = true;
        }
        // The CTI server link answers while there is one (after login); without it nothing is registered.
        IPreferenceCTI* cti = index == 40 ? GP_FindService<IPreferenceCTI>() : nullptr;
        if (cti && cti->CTIServerConnected()) {
            // Compared on every call with index 40, even when the value did not change. Status 2
            // is taken as registered: with the option on, any other status opens the registration;
            // with it off, 2 closes it.
            const int32_t status = cti->CTISessionStatus();
            if (OnDemandBLFEnabled && status != 2) {
                Trace(QStringLiteral("SetBoolValue"), QStringLiteral("Enabling BLF"));
                cti->OpenRegistration();
            } else if (!OnDemandBLFEnabled && status == 2) {
                Trace(QStringLiteral("SetBoolValue"), QStringLiteral("Disabling BLF"));
                cti->CloseRegistration();
            }
        } else if (index == 52) {
            // Runs for index 52 even when the value was already the same.
            GP_Service<IPreferencePresence>().UpdateGlobalPresenceStatus();
        }
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.SetBoolValue"));
    }
}

void TDBUserPreferences::SetIntValue(uint8_t index, int32_t value) {
    // Positions 0 to 6. The values are not checked against a range; index 3, CallRecording, is
    // what CheckAutoRecordMode reads.
    int32_t* fields[] = {
        &AutoUnavailableDelaySeconds, &FontSizeStyle, &AutoDialDelay, &CallRecording, &DelayMS, &ResH, &ResV};
    if (index >= std::size(fields)) {
        ReportUndefinedIndex("SetIntValue", QString::number(index));
        return;
    }
    if (*fields[index] != value) {
        *fields[index] = value;
        Modified = true;
    }
}

void TDBUserPreferences::SetStrValue(uint8_t index, const QString& value) {
    // Positions 0 to 6, from SMSDisplayName to LastRole; like the other tables, its order is part
    // of the interface.
    QString* fields[] = {&SMSDisplayName, &VoicemailPrefix, &QueuedWaveFile, &RevertedWaveFile,
                         &LateralSearch,  &LastActivePDG,   &LastRole};
    if (index >= std::size(fields)) {
        ReportUndefinedIndex("SetStrValue", QString::number(index));
        return;
    }
    if (*fields[index] != value) {
        *fields[index] = value;
        Modified = true;
    }
}

void TDBUserPreferences::SetColour(TColourPropertyAccessSpecifiers which, int32_t colour) {
    // Only two specifiers have a field here; any other is reported and nothing is stored.
    int32_t* field = which == cpasUnavailable         ? &UnavailableColour
                     : which == cpasSelectedSelection ? &SelectedSectionColour
                                                      : nullptr;
    if (!field) {
        ReportUndefinedIndex("SetColour", QString::number(which));
        return;
    }
    if (*field != colour) {
        *field = colour;
        Modified = true;
    }
}

void TDBUserPreferences::SetDirectTransfer(TDirectTransferMode value) {
    if (DirectTransfer == value) return;
    DirectTransfer = value;
    Modified = true;
}

void TDBUserPreferences::SetPhoneticAccuracyLevel(TPhoneticAccuracy value) {
    if (PhoneticAccuracyLevel == value) return;
    PhoneticAccuracyLevel = value;
    Modified = true;
}

void TDBUserPreferences::SetAutoHoldOption(bool skip, TAutoHoldOption value) {
    // With skip set the call does nothing, whatever the value.
    if (skip || AutoHoldOption == value) return;
    AutoHoldOption = value;
    Modified = true;
}

// Clearing and refilling can raise Modified through the list's handler even when the order ends up
// the same. The flag is therefore remembered and worked out again from the field text before and
// after. Null entries are left out.
void TDBUserPreferences::ReplaceAlternateNumbersOrder(const QList<TDisplayColumn*>& columns) {
    const bool wasModified = Modified;
    const QString before = AlternateNumbersOrder->GetFieldsCommaText();
    AlternateNumbersOrder->BeginUpdate();
    AlternateNumbersOrder->Clear();
    for (TDisplayColumn* column : columns)
        if (column) AlternateNumbersOrder->Add(column);
    AlternateNumbersOrder->EndUpdate();
    // The same columns in the same order leave the flag as it was, two exchanged columns set it,
    // and an earlier change stays marked.
    Modified = wasModified || before != AlternateNumbersOrder->GetFieldsCommaText();
}

void TDBUserPreferences::SetAlternateNumbersOrder(const QList<TDisplayColumn*>& columns) {
    try {
        ReplaceAlternateNumbersOrder(columns);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.SetAlternateNumbersOrder"));
    }
}

void TDBUserPreferences::SetAlternateNumbersColumns(const TDisplayColumnList& columns) {
    try {
        // The pointers are copied out first, so the call also works when columns is
        // AlternateNumbersOrder itself, which is cleared before it is refilled.
        QList<TDisplayColumn*> list;
        for (int i = 0; i < columns.Count(); ++i)
            list << columns.Columns(i);
        ReplaceAlternateNumbersOrder(list);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.SetAlternateNumbersColumns"));
    }
}

// Getters

bool TDBUserPreferences::GetDisplayCallRelatedParkDevices() const {
    // Without a session the answer is false, while the stored wish is left alone.
    return DisplayCallRelatedParkDevices && Session();
}
bool TDBUserPreferences::GetToggleCallFilter() const {
    return ToggleCallFilter && Session();
}
bool TDBUserPreferences::GetViewQueuesStats() const {
    return ViewQueuesStats && Session();
}
bool TDBUserPreferences::GetViewSerialCalls() const {
    return ViewSerialCalls && Session();
}
bool TDBUserPreferences::GetOneKeyPersonalCallPark() const {
    return OneKeyPersonalCallPark && Session() && Session()->IsPersonalCallParkAvailable();
}
bool TDBUserPreferences::GetViewParkDevices() const {
    // The answer comes from the active layout's park area and not from a field of the store, so it
    // is false until a layout has been activated.
    const TXMLLayout* layout = LayoutList ? LayoutList->ActiveLayout : nullptr;
    return GP_OperatorLoggedIn() && layout && layout->CallParkArea && layout->CallParkArea->Visible() &&
           Session() && Session()->CallParkAvailable();
}
TAutoHoldOption TDBUserPreferences::GetAutoHoldOption(int32_t option) const {
    // The stored option counts when the park devices are in view or option is 1; in every other
    // case the answer is ahoHold.
    return GetViewParkDevices() || option == 1 ? AutoHoldOption : ahoHold;
}
bool TDBUserPreferences::GetPresenceStatusPrompt() const {
    return PresenceStatusPrompt && GP_Service<IPreferencePresence>().IsPresenceAvailable();
}
bool TDBUserPreferences::GetPhoneticSearch() const {
    // Before login the stored wish is returned unchecked; afterwards the session must also offer
    // the search.
    if (!GP_OperatorLoggedIn()) return PhoneticSearch;
    return PhoneticSearch && Session() && Session()->IsPhoneticSearchAvailable();
}
bool TDBUserPreferences::GetUseANDSearching() const {
    const ISessionEnvironment* session = Session();
    // The VIOC role counts as a wish whatever is stored. Before login, or without a session, the
    // wish is the answer; after login it also takes a DIRECT contact download and the search being
    // available.
    const bool wish = (session && session->IsVIOCRole()) || UseANDSearching;
    if (!GP_OperatorLoggedIn() || !session) return wish;
    return wish && session->ContactDownloadType() == QLatin1String("DIRECT") &&
           session->IsANDSearchAvailable();
}
bool TDBUserPreferences::CheckAutoRecordMode(int32_t callCategory) const {
    // Category 1 is internal and 2 external. A call of any other category, say 0, is recorded only
    // under armAll.
    switch (CallRecording) {
    case armAll:
        return true;
    case armInternal:
        return callCategory == 1;
    case armExternal:
        return callCategory == 2;
    default:
        return false;
    }
}
bool TDBUserPreferences::IsDirectTransfer(const QString& number) const {
    // The two fixed modes are answered first, so the dial plan is asked only when the number
    // matters.
    if (DirectTransfer == dtmAll) return true;
    if (DirectTransfer == dtmOff) return false;
    const QString internal = GP_Service<IPreferenceOperator>().DialPlanInternal(number).toUpper();
    // Every mode left besides dtmInternal is treated as external. Case does not matter, and an
    // answer that is neither Y nor N gives false in both modes.
    return DirectTransfer == dtmInternal ? internal == QLatin1String("Y") : internal == QLatin1String("N");
}
