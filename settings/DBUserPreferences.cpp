#include "settings/DBUserPreferences.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <algorithm>

std::unique_ptr<TDBUserPreferences> G_DBUserPreferences;

namespace {

void Trace(const QString& routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog("\"TDBUserPreferences." + routine + "\",\"" + text + "\"");
}

bool IsClassicDrawingStyle() {
    return GP_Service<IPreferenceWindow>().IsClassicDrawingStyle();
}

const ISessionEnvironment* Session() {
    return GP_GetSessionEnvironment();
}

QStringList SplitCommaText(const QString& text) {
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString ValueOfName(const QStringList& pairs, const QString& name) {
    for (const QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals >= 0 && pair.left(equals).compare(name, Qt::CaseInsensitive) == 0)
            return pair.mid(equals + 1);
    }
    return QString();
}

bool HasName(const QStringList& pairs, const QString& name) {
    return std::any_of(pairs.begin(), pairs.end(), [&](const QString& pair) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        return (equals < 0 ? pair : pair.left(equals)).compare(name, Qt::CaseInsensitive) == 0;
    });
}

// The nine default alternate-number columns, by caption.
QList<const QString*> DefaultAlternateNumberCaptions() {
    return {&strBUSINESS1_TEXT, &strBUSINESS2_TEXT, &strHOME_TEXT,      &strMOBILE_TEXT, &strFAX_TEXT,
            &strPAGER_TEXT,     &strASSISTANT_TEXT, &strALTERNATE_TEXT, &strEXT_NO_TEXT};
}

} // namespace

using namespace userprefsdefaults;

// TXMLUserPreferences

TXMLUserPreferences::TXMLUserPreferences() {
    auto bound = NewUserPreferences();
    FRoot = bound.Root;
    SetDocument(bound.Document, bound.Root);
}

void TXMLUserPreferences::InitialiseXML() {
    try {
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
    if (Owner) Owner->Modified = true;
}

void TDBUserPreferences::TDBDelayOption::SetDelay(int32_t value) {
    if (value == FDelayMS) return;
    FDelayMS = value;
    if (Owner) Owner->Modified = true;
}

// Window properties

TDBUserPreferences::TCustomWindowProperties::TCustomWindowProperties() {
    auto bound = NewWindowDocument();
    Bind(bound.Document, bound.Root);
}

void TDBUserPreferences::TCustomWindowProperties::Bind(std::shared_ptr<TXMLDocument> document,
                                                       TXMLWindowType* node) {
    FDocument = std::move(document);
    FNode = node;
}

void TDBUserPreferences::TCustomWindowProperties::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0 && GetModified()) SaveIfNeeded();
}

void TDBUserPreferences::TCustomWindowProperties::SetBounds(int32_t left, int32_t top, int32_t height,
                                                            int32_t width) {
    try {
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
        Changed();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.TCustomWindowProperties.SetBounds"));
    }
}

void TDBUserPreferences::TCustomWindowProperties::SaveIfNeeded() {
    if (GetModified() && FUpdateCount == 0) Save();
}

bool TDBUserPreferences::TCustomStaticWindowProperties::GetModified() const {
    return Owner && Owner->Modified;
}

void TDBUserPreferences::TCustomStaticWindowProperties::Changed() {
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
    WireChangeEvents();
    SetupDefaultValues();
}

TDBUserPreferences::~TDBUserPreferences() {
    ClearChangeEvents();
}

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
        SetBoolValue(40, true);
        std::copy(std::begin(kDefaultInternalNumberPriority), std::end(kDefaultInternalNumberPriority),
                  InternalNumberPriority.begin());
        std::copy(std::begin(kDefaultExternalNumberPriority), std::end(kDefaultExternalNumberPriority),
                  ExternalNumberPriority.begin());
        Modified = false;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.SetupDefaultValues"));
    }
}

void TDBUserPreferences::ClearRecordIdentity() {
    XMLPreferences->ClearRecord();
    PrefsLoaded = false;
}

void TDBUserPreferences::Reset() {
    SetupDefaultValues();
    LoadHistoricValues();
    ClearRecordIdentity();
}

// Setters

void TDBUserPreferences::ReportUndefinedIndex(const char* routine, const QString& index) const {
    GP_LogException("\"TDBUserPreferences." + QLatin1String(routine) + "\",\"Index not defined: " + index +
                    "\"");
}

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
        static_assert(std::size(fields) == 53);
        if (index >= std::size(fields)) {
            ReportUndefinedIndex("SetBoolValue", QString::number(index));
            return;
        }
        if (*fields[index] != value) {
            *fields[index] = value;
            Modified = true;
        }
        IPreferenceCTI& cti = GP_Service<IPreferenceCTI>();
        if (index == 40 && cti.CTIServerConnected()) {
            const int32_t status = cti.CTISessionStatus();
            if (OnDemandBLFEnabled && status != 2) {
                Trace(QStringLiteral("SetBoolValue"), QStringLiteral("Enabling BLF"));
                cti.OpenRegistration();
            } else if (!OnDemandBLFEnabled && status == 2) {
                Trace(QStringLiteral("SetBoolValue"), QStringLiteral("Disabling BLF"));
                cti.CloseRegistration();
            }
        } else if (index == 52) {
            GP_Service<IPreferencePresence>().UpdateGlobalPresenceStatus();
        }
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.SetBoolValue"));
    }
}

void TDBUserPreferences::SetIntValue(uint8_t index, int32_t value) {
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
    if (skip || AutoHoldOption == value) return;
    AutoHoldOption = value;
    Modified = true;
}

void TDBUserPreferences::ReplaceAlternateNumbersOrder(const QList<TDisplayColumn*>& columns) {
    const bool wasModified = Modified;
    const QString before = AlternateNumbersOrder->GetFieldsCommaText();
    AlternateNumbersOrder->BeginUpdate();
    AlternateNumbersOrder->Clear();
    for (TDisplayColumn* column : columns)
        if (column) AlternateNumbersOrder->Add(column);
    AlternateNumbersOrder->EndUpdate();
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
        QList<TDisplayColumn*> list;
        for (int i = 0; i < columns.Count(); ++i)
            list << columns.Columns(i);
        ReplaceAlternateNumbersOrder(list);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.SetAlternateNumbersColumns"));
    }
}

// Number priorities

template <size_t N>
void TDBUserPreferences::RetrieveNumberPriority(std::array<uint8_t, N>& target, TXMLNumberPriorityType* list,
                                                const uint8_t (&defaults)[N]) {
    bool valid = list->Count() == static_cast<int>(N);
    std::array<uint8_t, N> codes{};
    for (size_t i = 0; valid && i < N; ++i) {
        try {
            const int32_t code = list->DeviceType(static_cast<int>(i));
            valid = code >= 1 && code <= 7;
            codes[i] = static_cast<uint8_t>(code);
        } catch (const EConvertError&) {
            // A code that is not a number makes the list invalid like any other bad code.
            valid = false;
        }
    }
    if (valid) {
        target = codes;
        return;
    }
    list->Clear();
    for (size_t i = 0; i < N; ++i) {
        target[i] = defaults[i];
        list->Add(defaults[i]);
    }
}

template <size_t N>
void TDBUserPreferences::ApplyNumberPriority(std::array<uint8_t, N>& target, const QStringList& items,
                                             const uint8_t (&defaults)[N], TXMLNumberPriorityType* list) {
    bool changed = false;
    bool useDefaults = items.size() != static_cast<qsizetype>(N);
    for (size_t i = 0; !useDefaults && i < N; ++i) {
        const uint8_t code = NumberTypeOfCaption(items[static_cast<qsizetype>(i)]);
        if (code == 0) {
            useDefaults = true;
            break;
        }
        if (target[i] != code) {
            target[i] = code;
            changed = true;
        }
    }
    if (useDefaults) {
        const bool equalsDefaults = std::equal(target.begin(), target.end(), std::begin(defaults));
        if (changed || !equalsDefaults) changed = true;
        std::copy(std::begin(defaults), std::end(defaults), target.begin());
    }
    if (!changed) return;
    Modified = true;
    list->Clear();
    for (uint8_t code : target)
        list->Add(code);
}

void TDBUserPreferences::UpdateIntNumberPriority(const QStringList& captions) {
    try {
        ApplyNumberPriority(InternalNumberPriority, captions, kDefaultInternalNumberPriority,
                            XMLPreferences->Root()->InternalNumberPriority());
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateIntNumberPriority"));
    }
}

void TDBUserPreferences::UpdateExtNumberPriority(const QStringList& captions) {
    try {
        ApplyNumberPriority(ExternalNumberPriority, captions, kDefaultExternalNumberPriority,
                            XMLPreferences->Root()->ExternalNumberPriority());
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateExtNumberPriority"));
    }
}

// Colours

void TDBUserPreferences::SetCustomColours(const QString& commaText) {
    QString text = commaText;
    QStringList pairs = SplitCommaText(text);
    QString missing;
    for (char letter = 'A'; letter <= 'P'; ++letter) {
        const QString name = QStringLiteral("Color") + QLatin1Char(letter);
        if (!HasName(pairs, name)) missing += name + QStringLiteral("=0000000,");
    }
    CustomColours = SplitCommaText(missing + text);
    CustomColours.sort();
}

void TDBUserPreferences::UpdateCustomColoursSettings(TXMLUserPreferencesType* root) {
    QString text;
    for (const QString& pair : CustomColours) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0) continue;
        const QString value = pair.mid(equals + 1);
        if (value.isEmpty() || value == QLatin1String("0") || value == QLatin1String("000000")) continue;
        text += pair + QLatin1Char(',');
    }
    text.chop(1);
    root->CustomColours()->SetPairsText(text);
}

// Column sets

void TDBUserPreferences::LoadAlternateNumbersFromXML(TXMLUserPreferencesType* root) {
    try {
        TXMLFieldsListType* order = root->AlternateNumbers()->NumbersOrder();
        QList<TDisplayColumn*> named;
        if (G_NumberColumns)
            for (int i = 0; i < order->Count(); ++i)
                if (TDisplayColumn* column = G_NumberColumns->FindColumn(order->Field(i))) named << column;
        AlternateNumbersOrder->BeginUpdate();
        AlternateNumbersOrder->Clear();
        for (TDisplayColumn* column : named)
            AlternateNumbersOrder->Add(column);
        AlternateNumbersOrder->EndUpdate();
        if (AlternateNumbersOrder->Count() != 9) {
            Trace(QStringLiteral("LoadAlternateNumbersFromXML"),
                  QStringLiteral("ERROR: Incorrect number of AlternateNumbers found. Using default values."));
            FillDefaultAlternateNumbersOrder();
        }
        IPreferenceColumns& services = GP_Service<IPreferenceColumns>();
        TXMLMultiLineColumnsType* columns = root->AlternateNumbers()->Columns();
        AlternateNumbersColumns->BeginUpdate();
        services.ReadXMLDisplayColumns(columns, *AlternateNumbersColumns, 1);
        services.CopyAvailableDisplayColumns(*AvailableAlternateColumns, *AlternateNumbersColumns);
        AlternateNumbersColumns->EndUpdate();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.LoadAlternateNumbersFromXML"));
    }
}

void TDBUserPreferences::SetupLine2Columns(TMultiLineDisplayColumnList& columns,
                                           TXMLMultiLineColumnsType* element) {
    if (ViewClassicStyle) return;
    const TCustomDisplayColumnList& first = columns.FirstLine();
    const TCustomDisplayColumnList& second = columns.SecondLine();
    int counter = 2;
    int next = 0;
    for (int i = 0; i < first.Count() && i < element->Count(); ++i) {
        const bool image = dynamic_cast<const TBmpDisplayColumn*>(first.Columns(i)) != nullptr;
        TXMLMultiLineColumnType* entry = element->Items(i);
        if (next < second.Count() && counter == 2 && !(image && i == 0)) {
            entry->SetLine2Column(second.Columns(next++)->Caption);
            counter = 0;
        } else {
            entry->SetLine2Column(QString());
        }
        if (!image) ++counter;
    }
}

void TDBUserPreferences::UpdateAlternateNumbersSettings() {
    try {
        TXMLMultiLineColumnsType* element = XMLPreferences->Root()->AlternateNumbers()->Columns();
        const QString before = element->XML();
        element->Clear();
        const TCustomDisplayColumnList& first = AlternateNumbersColumns->FirstLine();
        for (int i = 0; i < first.Count(); ++i) {
            TXMLMultiLineColumnType* entry = element->Add();
            entry->SetName(first.Columns(i)->Caption);
            entry->SetSize(first.Columns(i)->AlternateWidth);
        }
        SetupLine2Columns(*AlternateNumbersColumns, element);
        if (element->XML() != before) Modified = true;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateAlternateNumbersSettings"));
    }
}

void TDBUserPreferences::LoadFieldHeadersFromXML(TXMLUserPreferencesType* root) {
    TXMLMappingListType* translations = root->FieldHeaders()->Translations();
    for (TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns}) {
        if (!list) continue;
        for (int i = 0; i < list->Count(); ++i) {
            TDisplayColumn* column = list->Columns(i);
            TXMLMappingType* mapping = translations->Find(column->Caption);
            const QString to = mapping ? mapping->To() : QString();
            column->DisplayCaption = to.trimmed().isEmpty() ? column->Caption : to;
        }
    }
}

void TDBUserPreferences::UpdateFieldHeadersSettings() {
    try {
        TXMLMappingListType* translations = XMLPreferences->Root()->FieldHeaders()->Translations();
        const QString before = translations->XML();
        translations->Clear();
        for (TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns}) {
            if (!list) continue;
            for (int i = 0; i < list->Count(); ++i) {
                const TDisplayColumn* column = list->Columns(i);
                if (column->DisplayCaption == column->Caption) continue;
                TXMLMappingType* mapping = translations->Add();
                mapping->SetFrom(column->Caption);
                mapping->SetTo(column->DisplayCaption);
            }
        }
        if (translations->XML() != before) Modified = true;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateFieldHeadersSettings"));
    }
}

void TDBUserPreferences::LoadPreDefinedContentFieldsFromXML(TXMLUserPreferencesType* root) {
    TXMLFieldsType* fields = root->PreDefinedContentFields();
    PreDefinedContentFields->BeginUpdate();
    PreDefinedContentFields->Clear();
    for (int i = 0; i < fields->Count(); ++i) {
        const QString name = fields->Items(i)->Name();
        if (name.isEmpty() || !G_FieldColumns) continue;
        if (TDisplayColumn* column = G_FieldColumns->FindColumn(name)) PreDefinedContentFields->Add(column);
    }
    PreDefinedContentFields->EndUpdate();
}

void TDBUserPreferences::UpdateColumnWidths(bool speedDialView, const QList<int32_t>& widths) {
    try {
        TXMLUserPreferencesType* root = XMLPreferences->Root();
        TXMLColumnPropertiesListType* element = speedDialView ? root->SpeedDialCols() : root->HeldCallsCols();
        const QString before = element->XML();
        element->Clear();
        for (qsizetype i = 0; i < widths.size(); ++i) {
            TXMLColumnPropertiesType* entry = element->Add();
            entry->SetName(QStringLiteral("COL_") + QString::number(i));
            entry->SetSize(widths[i]);
        }
        if (element->XML() != before) Modified = true;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateColumnWidths"));
    }
}

bool TDBUserPreferences::ApplyColumnWidths(bool speedDialView, QList<int32_t>& widths) {
    try {
        TXMLUserPreferencesType* root = XMLPreferences->Root();
        TXMLColumnPropertiesListType* element = speedDialView ? root->SpeedDialCols() : root->HeldCallsCols();
        if (element->Count() != widths.size()) return false;
        for (int i = 1; i < element->Count(); ++i)
            widths[i] = element->Items(i)->Size();
        return true;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.ApplyColumnWidths"));
        return false;
    }
}

// Loading

void TDBUserPreferences::LoadPreferences(const TICDUserPreferencesDetails* record) {
    if (!record) return;
    // The main thread reads these fields without a lock: replace them there.
    platform::Synchronize([this, record] { LoadPreferencesOnMainThread(*record); });
}

void TDBUserPreferences::LoadPreferencesOnMainThread(const TICDUserPreferencesDetails& record) {
    try {
        Trace(QStringLiteral("LoadPreferences"), QStringLiteral("Loading data from XML"));
        PrefsLoaded = true;
        XMLPreferences->AssignRecord(record);
        XMLPreferences->InitialiseXML();
        XML_READ_FIELDS(USERPREFS_FIELDS, XMLPreferences->Root());
        Modified = false;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.LoadPreferences"));
    }
}

void TDBUserPreferences::TakeLayoutAndScreenSize(TXMLUserPreferencesType*) {
    if (LayoutList->UserLastActiveLayout.isEmpty()) LayoutList->UserLastActiveLayout = DBLastActiveLayout;
    if (ResH == 0 || ResV == 0) {
        const QSize screen = GP_Service<IPreferenceScreen>().PrimaryScreenSize();
        SetIntValue(5, screen.width());
        SetIntValue(6, screen.height());
    }
}

void TDBUserPreferences::ReadShowCallRoutingTag(TXMLUserPreferencesType* root) {
    const bool routingTag = root->ShowCallRoutingTag();
    if (routingTag != ShowCallRoutingTag) GP_Service<IPreferenceWindow>().ForceFontRefresh();
    ShowCallRoutingTag = routingTag;
}

void TDBUserPreferences::ReadAutoConnect(TXMLUserPreferencesType* root) {
    TXMLAutoConnectType* connect = root->AutoConnect();
    TDBAutoConnectOption* options[] = {&AutoConnectSettings->DirectCalls,
                                       &AutoConnectSettings->ForcedDeliveryCalls,
                                       &AutoConnectSettings->QueuedCalls};
    TXMLAutoConnectItemType* items[] = {connect->DirectCalls(), connect->ForcedDeliveryCalls(),
                                        connect->QueuedCalls()};
    for (int i = 0; i < 3; ++i) {
        options[i]->SetEnabled(items[i]->Enabled());
        options[i]->Delay.SetEnabled(items[i]->Delay()->Enabled());
        options[i]->Delay.SetDelay(items[i]->Delay()->DelayMS());
    }
}

void TDBUserPreferences::WriteAutoConnect(TXMLUserPreferencesType* root) {
    TXMLAutoConnectType* connect = root->AutoConnect();
    const TDBAutoConnectOption* options[] = {&AutoConnectSettings->DirectCalls,
                                             &AutoConnectSettings->ForcedDeliveryCalls,
                                             &AutoConnectSettings->QueuedCalls};
    TXMLAutoConnectItemType* items[] = {connect->DirectCalls(), connect->ForcedDeliveryCalls(),
                                        connect->QueuedCalls()};
    for (int i = 0; i < 3; ++i) {
        items[i]->SetEnabled(options[i]->Enabled());
        items[i]->Delay()->SetEnabled(options[i]->Delay.Enabled());
        items[i]->Delay()->SetDelayMS(options[i]->Delay.DelayMS());
    }
}

void TDBUserPreferences::ReadColourLists(TXMLUserPreferencesType* root) {
    QueueColours = SplitCommaText(root->QueueColours()->GetPairsText());
    SetCustomColours(root->CustomColours()->GetPairsText());
    SecondarySort = root->SecondarySort()->GetSortText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

void TDBUserPreferences::WriteLists(TXMLUserPreferencesType* root) {
    UpdateCustomColoursSettings(root);
    root->QueueColours()->SetPairsText(QueueColours.join(QLatin1Char(',')));
    UpdateAlternateNumbersSettings();
    TXMLFieldsListType* order = root->AlternateNumbers()->NumbersOrder();
    order->Clear();
    for (int i = 0; i < AlternateNumbersOrder->Count(); ++i)
        order->Add(AlternateNumbersOrder->Columns(i)->Caption);
    UpdateFieldHeadersSettings();
    root->SecondarySort()->SetSortText(SecondarySort.join(QStringLiteral("\r\n")));
    TXMLFieldsType* predefined = root->PreDefinedContentFields();
    predefined->Clear();
    for (int i = 0; i < PreDefinedContentFields->Count(); ++i)
        predefined->Add()->SetName(static_cast<TDisplayColumn*>(PreDefinedContentFields->Items(i))->Caption);
}

void TDBUserPreferences::TakeKeyPressSearchDelay(TXMLUserPreferencesType*) {
    if (DelaySearch)
        KeyPressSearchDelay = DelayMS;
    else if (!EnterStartsSearch && Qelcfg)
        KeyPressSearchDelay = Qelcfg->KeyPressSearchDelayMilliseconds;
}

void TDBUserPreferences::RefuseClassicStyle(TXMLViewType*) {
    if (!ViewClassicStyle) return;
    ViewClassicStyle = false;
    Trace(QStringLiteral("LoadPreferences"), QStringLiteral("Disabling Classic Style"));
}

void TDBUserPreferences::ReadPresenceSwitches(UserPrefsXMLU::TXMLPresenceType* presence) {
    SetBoolValue(40, presence->OnDemandBLFEnabled());
    SetBoolValue(52, presence->PresenceEnabled());
}

void TDBUserPreferences::ReadWindowsAndColumns(TXMLUserPreferencesType* root) {
    const bool hadCrosstab = root->HasChildNode(QStringLiteral("CrosstabWndPosition"));
    TXMLWindowType* crosstab = root->CrosstabWndPosition();
    CrosstabWindow->Bind(XMLPreferences->DocumentShared(), crosstab);
    if (hadCrosstab) {
        CrosstabWindow->Loading = true;
        CrosstabWindow->SetBounds(crosstab->Left(), crosstab->Top(), crosstab->Height(), crosstab->Width());
        CrosstabWindow->Loading = false;
    }
    const bool hadPage = root->HasChildNode(QStringLiteral("PageWndPosition"));
    TXMLWindowType* page = root->PageWndPosition();
    PageWindow->Bind(XMLPreferences->DocumentShared(), page);
    if (hadPage) {
        PageWindow->Loading = true;
        PageWindow->SetBounds(PageWindow->Left(), PageWindow->Top(), page->Height(), page->Width());
        PageWindow->Loading = false;
    }

    LoadFieldHeadersFromXML(root);
    LoadPreDefinedContentFieldsFromXML(root);

    if (G_SecondarySortList) {
        for (int i = 0; i < G_SecondarySortList->Count(); ++i) {
            TDisplayColumn* column = G_SecondarySortList->Columns(i);
            if (HasName(SecondarySort, column->Caption))
                G_SecondarySortList->SetSecondarySort(column->Caption,
                                                      ValueOfName(SecondarySort, column->Caption));
            else
                G_SecondarySortList->SetSecondarySort(
                    column->Caption,
                    column->SecondarySortColumn ? column->SecondarySortColumn->Caption : QString());
        }
    }

    LoadAlternateNumbersFromXML(root);
    if (QelStartupCfg && FontSizeStyle >= fssNormal && FontSizeStyle <= fssExtraLarge)
        QelStartupCfg->SetFontSize(static_cast<TFontSizeStyle>(FontSizeStyle));
    RetrieveNumberPriority(InternalNumberPriority, root->InternalNumberPriority(),
                           kDefaultInternalNumberPriority);
    RetrieveNumberPriority(ExternalNumberPriority, root->ExternalNumberPriority(),
                           kDefaultExternalNumberPriority);
}

// Saving

void TDBUserPreferences::WriteSettingsToXML(TXMLUserPreferencesType* root) {
    XML_WRITE_FIELDS(USERPREFS_FIELDS, root);
}

void TDBUserPreferences::WritePrioritiesAndWindows(TXMLUserPreferencesType* root) {
    TXMLNumberPriorityType* internal = root->InternalNumberPriority();
    internal->Clear();
    for (uint8_t code : InternalNumberPriority)
        internal->Add(code);
    TXMLNumberPriorityType* external = root->ExternalNumberPriority();
    external->Clear();
    for (uint8_t code : ExternalNumberPriority)
        external->Add(code);

    if (root->HasChildNode(QStringLiteral("CrosstabWndPosition"))) {
        TXMLWindowType* crosstab = root->CrosstabWndPosition();
        crosstab->SetLeft(CrosstabWindow->Left());
        crosstab->SetTop(CrosstabWindow->Top());
        crosstab->SetHeight(CrosstabWindow->Height());
        crosstab->SetWidth(CrosstabWindow->Width());
    }
    if (root->HasChildNode(QStringLiteral("PageWndPosition"))) {
        TXMLWindowType* page = root->PageWndPosition();
        page->SetHeight(PageWindow->Height());
        page->SetWidth(PageWindow->Width());
    }
}

void TDBUserPreferences::UpdateSettings() {
    try {
        if (!Modified || !GP_CanSendOperatorRecords()) return;
        if (Updating) {
            Trace(QStringLiteral("UpdateSettings"), QStringLiteral("Skipping, already updating"));
            return;
        }
        Updating = true;
        struct TClear {
            bool& Flag;
            ~TClear() { Flag = false; }
        } clear{Updating};

        TXMLUserPreferences& prefs = *XMLPreferences;
        const bool newRecord = prefs.PKID.isEmpty();
        if (newRecord) {
            prefs.User_Unique = GP_OperatorClientReference();
            prefs.User_Type = QStringLiteral("Qel");
            prefs.Data_Unique.clear();
            prefs.Data_Type = QStringLiteral("PREFS");
        }
        WriteSettingsToXML(prefs.Root());
        if (newRecord) {
            prefs.Data_Value = prefs.GetXMLText();
            prefs.InitialiseXML();
            if (GP_UpdateUserPreferences(upiUpdateUserPreferences, prefs, false)) {
                prefs.PKID = GP_OperatorEventAgentReference();
                Modified = false;
            } else {
                Modified = true;
            }
        } else {
            Modified = !prefs.UpdateDBXML();
        }
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateSettings"));
    }
}

// Getters

bool TDBUserPreferences::GetDisplayCallRelatedParkDevices() const {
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
    const TXMLLayout* layout = LayoutList ? LayoutList->ActiveLayout : nullptr;
    return GP_OperatorLoggedIn() && layout && layout->CallParkArea && layout->CallParkArea->Visible() &&
           Session() && Session()->CallParkAvailable();
}
TAutoHoldOption TDBUserPreferences::GetAutoHoldOption(int32_t option) const {
    return GetViewParkDevices() || option == 1 ? AutoHoldOption : ahoHold;
}
bool TDBUserPreferences::GetPresenceStatusPrompt() const {
    return PresenceStatusPrompt && GP_Service<IPreferencePresence>().IsPresenceAvailable();
}
bool TDBUserPreferences::GetPhoneticSearch() const {
    if (!GP_OperatorLoggedIn()) return PhoneticSearch;
    return PhoneticSearch && Session() && Session()->IsPhoneticSearchAvailable();
}
bool TDBUserPreferences::GetUseANDSearching() const {
    const ISessionEnvironment* session = Session();
    const bool wish = (session && session->IsVIOCRole()) || UseANDSearching;
    if (!GP_OperatorLoggedIn() || !session) return wish;
    return wish && session->ContactDownloadType() == QLatin1String("DIRECT") &&
           session->IsANDSearchAvailable();
}
bool TDBUserPreferences::CheckAutoRecordMode(int32_t callCategory) const {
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
    if (DirectTransfer == dtmAll) return true;
    if (DirectTransfer == dtmOff) return false;
    const QString internal = GP_Service<IPreferenceOperator>().DialPlanInternal(number).toUpper();
    return DirectTransfer == dtmInternal ? internal == QLatin1String("Y") : internal == QLatin1String("N");
}
