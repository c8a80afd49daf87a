#include "settings/UserPrefsXMLU.h"

#include "core/CommonGenproc.h"
#include "core/LoggingFrontEnd.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace userprefsdefaults {

TQelXMLStartupConfig& CurrentUser() {
    if (!QelStartupCfg) throw Exception(QStringLiteral("The current-user settings do not exist"));
    return *QelStartupCfg;
}

TQelXMLConfig& AllUsers() {
    if (!Qelcfg) throw Exception(QStringLiteral("The all-users settings do not exist"));
    return *Qelcfg;
}

bool StoreAutoCampon() {
    return G_DBUserPreferences && G_DBUserPreferences->AutoCampon;
}

bool StoreAutoCamponReEstablish() {
    return G_DBUserPreferences && G_DBUserPreferences->AutoCamponReEstablish;
}

bool IsVIOCRole() {
    const ISessionEnvironment* environment = GP_GetSessionEnvironment();
    return environment && environment->IsVIOCRole();
}

} // namespace userprefsdefaults

using namespace userprefsdefaults;

namespace {

template <class T> TBoundXMLDocument<T> BindDocument(const QString& text, const QString& rootTag) {
    TBoundXMLDocument<T> bound;
    bound.Document = std::make_shared<TXMLDocument>();
    if (!text.isEmpty()) bound.Document->LoadFromXML(text);
    bound.Root = bound.Document->template BindRoot<T>(rootTag);
    return bound;
}

} // namespace

// Pair lists

void TXMLColoursListType::SetPairsText(const QString& text) {
    std::vector<std::pair<QString, QString>> pairs;
    for (const QString& part : text.split(QLatin1Char(','))) {
        if (part.isEmpty()) continue;
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? part : part.left(equals);
        if (equals < 0 || !IsValidXMLName(name)) {
            GP_LogException("\"" + NodeName() + ".SetPairsText\",\"Invalid name skipped: " + part + "\"");
            continue;
        }
        pairs.emplace_back(name, part.mid(equals + 1));
    }
    ClearAttributes();
    for (const auto& [name, value] : pairs)
        SetAttribute(name, value);
}

QString TXMLSecondarySortType::GetSortText() const {
    QString text = GetPairsText();
    text.replace(QLatin1Char(','), QLatin1String("\r\n"));
    text.replace(QLatin1String("--20--"), QLatin1String(" "));
    text.replace(QLatin1String("--2F--"), QLatin1String("/"));
    return text;
}

void TXMLSecondarySortType::SetSortText(const QString& text) {
    QString joined;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        QString escaped = line;
        escaped.replace(QLatin1Char(' '), QLatin1String("--20--"));
        escaped.replace(QLatin1Char('/'), QLatin1String("--2F--"));
        joined += escaped + QLatin1Char(',');
    }
    SetPairsText(joined);
}

// Elements with defaults from the settings

bool TXMLPopupType::QueuedCalls() {
    return GetBooleanAttribute(QStringLiteral("QueuedCalls"), CurrentUser().PopupOnQueuedCalls);
}
bool TXMLPopupType::LocalCalls() {
    return GetBooleanAttribute(QStringLiteral("LocalCalls"), CurrentUser().PopupOnMyCalls);
}
bool TXMLPopupType::AutoMinimize() {
    return GetBooleanAttribute(QStringLiteral("AutoMinimize"), CurrentUser().AutoMinimize);
}

bool TXMLAutoMuteType::OnSearch() {
    return GetBooleanAttribute(QStringLiteral("OnSearch"), CurrentUser().AutomuteOnSearch);
}
bool TXMLAutoMuteType::OnNumerics() {
    return GetBooleanAttribute(QStringLiteral("OnNumerics"), CurrentUser().AutomuteOnNumerics);
}
bool TXMLAutoMuteType::OnDirectory() {
    return GetBooleanAttribute(QStringLiteral("OnDirectory"), CurrentUser().AutomuteOnDirectoryChange);
}

bool TXMLAutoUnavailableType::Enabled() {
    return GetBooleanAttribute(QStringLiteral("Enabled"), CurrentUser().AutoUnavailable);
}
int32_t TXMLAutoUnavailableType::DelaySeconds() {
    return GetIntegerAttribute(QStringLiteral("DelaySeconds"), CurrentUser().AutoUnavailableDelaySeconds);
}

bool TXMLAutoCamponType::BlindXFer() {
    return GetBooleanAttribute(QStringLiteral("BlindXFer"), StoreAutoCampon());
}
bool TXMLAutoCamponType::ReEstablish() {
    return GetBooleanAttribute(QStringLiteral("ReEstablish"), StoreAutoCamponReEstablish());
}

bool TXMLAutoConnectForcedDeliveryCallsItemType::DefaultEnabled() {
    return AllUsers().AutoAnswerACDTypeCalls;
}
bool TXMLAutoConnectQueuedCallsItemType::DefaultEnabled() {
    return AllUsers().AutoConnectCallsonmyDevice;
}

TXMLAutoConnectType::TXMLAutoConnectType(TXMLDocument& document, pugi::xml_node node)
    : TXMLNodeEx(document, node) {
    RegisterChildNode<TXMLAutoConnectItemType>(QStringLiteral("DirectCalls"));
    RegisterChildNode<TXMLAutoConnectForcedDeliveryCallsItemType>(QStringLiteral("ForcedDeliveryCalls"));
    RegisterChildNode<TXMLAutoConnectQueuedCallsItemType>(QStringLiteral("QueuedCalls"));
}
TXMLAutoConnectItemType* TXMLAutoConnectType::DirectCalls() {
    return ChildNodeAs<TXMLAutoConnectItemType>(QStringLiteral("DirectCalls"));
}
TXMLAutoConnectItemType* TXMLAutoConnectType::ForcedDeliveryCalls() {
    return ChildNodeAs<TXMLAutoConnectItemType>(QStringLiteral("ForcedDeliveryCalls"));
}
TXMLAutoConnectItemType* TXMLAutoConnectType::QueuedCalls() {
    return ChildNodeAs<TXMLAutoConnectItemType>(QStringLiteral("QueuedCalls"));
}

bool TXMLTonesType::QueuedRingOn() {
    return GetBooleanAttribute(QStringLiteral("QueuedRingOn"), CurrentUser().QueuedRingOn);
}
bool TXMLTonesType::RevertedRingOn() {
    return GetBooleanAttribute(QStringLiteral("RevertedRingOn"), CurrentUser().RevertedRingOn);
}
bool TXMLTonesType::NoTones() {
    return GetBooleanAttribute(QStringLiteral("NoTones"), CurrentUser().NoTonesWhenUnavailable);
}

bool UserPrefsXMLU::TXMLPresenceType::OnDemandBLFEnabled() {
    return GetBooleanAttribute(QStringLiteral("OnDemandBLFEnabled"),
                               AllUsers().SearchableDeviceStatusEnabled);
}
bool UserPrefsXMLU::TXMLPresenceType::PresenceEnabled() {
    return GetBooleanAttribute(QStringLiteral("PresenceEnabled"), AllUsers().SearchableDeviceStatusEnabled);
}

int32_t TXMLNumberPriorityType::DeviceType(int index) {
    const QString text = Items(index)->Text();
    bool ok = false;
    const int32_t code = text.trimmed().toInt(&ok, 10);
    if (!ok) throw EConvertError("'" + text + "' is not a valid integer value");
    return code;
}

TXMLNode* TXMLNumberPriorityType::Add(int32_t code) {
    TXMLNode* item = TXMLNodeList<TXMLNode>::Add();
    item->SetText(QString::number(code));
    return item;
}

TXMLAlternateNumbersType::TXMLAlternateNumbersType(TXMLDocument& document, pugi::xml_node node)
    : TXMLNode(document, node) {
    RegisterChildNode<TXMLFieldsListType>(QStringLiteral("NumbersOrder"));
    RegisterChildNode<TXMLMultiLineColumnsType>(QStringLiteral("Columns"));
}
TXMLFieldsListType* TXMLAlternateNumbersType::NumbersOrder() {
    return ChildNodeAs<TXMLFieldsListType>(QStringLiteral("NumbersOrder"));
}
TXMLMultiLineColumnsType* TXMLAlternateNumbersType::Columns() {
    return ChildNodeAs<TXMLMultiLineColumnsType>(QStringLiteral("Columns"));
}

TXMLMappingType* TXMLMappingListType::Find(const QString& text) {
    try {
        for (int i = 0; i < Count(); ++i)
            if (GP_CompareTextIgnoreCase(Mapping(i)->From(), text) == 0) return Mapping(i);
    } catch (...) {
    }
    return nullptr;
}

TXMLFieldHeadersType::TXMLFieldHeadersType(TXMLDocument& document, pugi::xml_node node)
    : TXMLNode(document, node) {
    RegisterChildNode<TXMLMappingListType>(QStringLiteral("Translations"));
}
TXMLMappingListType* TXMLFieldHeadersType::Translations() {
    return ChildNodeAs<TXMLMappingListType>(QStringLiteral("Translations"));
}

bool TXMLPhoneticSearchType::Enabled() {
    return GetBooleanAttribute(QStringLiteral("Enabled"), CurrentUser().UsePhoneticSearching);
}
int32_t TXMLPhoneticSearchType::Accuracy() {
    return GetIntegerAttribute(QStringLiteral("Accuracy"), CurrentUser().PhoneticSearchAccuracy);
}
bool TXMLPhoneticSearchType::LikeMatches() {
    return GetBooleanAttribute(QStringLiteral("LikeMatches"), CurrentUser().PhoneticSearchSimilarMatches);
}

TXMLFilterSearchType::TXMLFilterSearchType(TXMLDocument& document, pugi::xml_node node)
    : TXMLNodeEx(document, node) {
    RegisterChildNode<TXMLPhoneticSearchType>(QStringLiteral("PhoneticSearch"));
}
bool TXMLFilterSearchType::UseAndSearch() {
    return GetBooleanAttribute(QStringLiteral("UseAndSearch"), CurrentUser().UseANDSearching);
}
bool TXMLFilterSearchType::EnterStartsSearch() {
    return GetBooleanAttribute(QStringLiteral("EnterStartsSearch"),
                               IsVIOCRole() || CurrentUser().EnterKeyBeginsSearching);
}
bool TXMLFilterSearchType::DelaySearch() {
    return GetBooleanAttribute(QStringLiteral("DelaySearch"), CurrentUser().DelaySearch);
}
int32_t TXMLFilterSearchType::DelayMS() {
    return GetIntegerAttribute(QStringLiteral("DelayMS"), CurrentUser().DelaySearchDelayMilliseconds);
}
TXMLPhoneticSearchType* TXMLFilterSearchType::PhoneticSearch() {
    return ChildNodeAs<TXMLPhoneticSearchType>(QStringLiteral("PhoneticSearch"));
}

bool TXMLViewType::CallControl() {
    return GetBooleanAttribute(QStringLiteral("CallControl"), CurrentUser().DisplayCallControlToolbar);
}
bool TXMLViewType::AllQueues() {
    return GetBooleanAttribute(QStringLiteral("AllQueues"), CurrentUser().DisplayAllQueues);
}
bool TXMLViewType::IndividualQueues() {
    return GetBooleanAttribute(QStringLiteral("IndividualQueues"), CurrentUser().DisplayQueues);
}
bool TXMLViewType::QueuesStats() {
    return GetBooleanAttribute(QStringLiteral("QueuesStats"), CurrentUser().DisplayQueueStatistics);
}
bool TXMLViewType::ClassicStyle() {
    return GetBooleanAttribute(QStringLiteral("ClassicStyle"), CurrentUser().UseClassicStyle);
}
bool TXMLViewType::Salutation() {
    return GetBooleanAttribute(QStringLiteral("Salutation"), CurrentUser().DisplaySalutation);
}
bool TXMLViewType::CampedOnCalls() {
    return GetBooleanAttribute(QStringLiteral("CampedOnCalls"), CurrentUser().DisplayCampedOnCalls);
}
bool TXMLViewType::SerialCalls() {
    return GetBooleanAttribute(QStringLiteral("SerialCalls"), CurrentUser().DisplaySerialCalls);
}

// The root

TXMLUserPreferencesType::TXMLUserPreferencesType(TXMLDocument& document, pugi::xml_node node)
    : TXMLNodeEx(document, node) {
    RegisterChildNode<TXMLPopupType>(QStringLiteral("Popup"));
    RegisterChildNode<TXMLAutoMuteType>(QStringLiteral("AutoMute"));
    RegisterChildNode<TXMLColoursListType>(QStringLiteral("QueueColours"));
    RegisterChildNode<TXMLColoursListType>(QStringLiteral("CustomColours"));
    RegisterChildNode<TXMLAutoUnavailableType>(QStringLiteral("AutoUnavailable"));
    RegisterChildNode<TXMLAutoCamponType>(QStringLiteral("AutoCampon"));
    RegisterChildNode<TXMLBoolDelayMilliSecondsType>(QStringLiteral("AutoDial"));
    RegisterChildNode<TXMLAutoConnectType>(QStringLiteral("AutoConnect"));
    RegisterChildNode<TXMLTonesType>(QStringLiteral("Tones"));
    RegisterChildNode<TXMLSecondarySortType>(QStringLiteral("SecondarySort"));
    RegisterChildNode<UserPrefsXMLU::TXMLPresenceType>(QStringLiteral("Presence"));
    RegisterChildNode<TXMLNumberPriorityType>(QStringLiteral("InternalNumberPriority"));
    RegisterChildNode<TXMLNumberPriorityType>(QStringLiteral("ExternalNumberPriority"));
    RegisterChildNode<TXMLAlternateNumbersType>(QStringLiteral("AlternateNumbers"));
    RegisterChildNode<TXMLFieldHeadersType>(QStringLiteral("FieldHeaders"));
    RegisterChildNode<TXMLFilterSearchType>(QStringLiteral("FilterSearch"));
    RegisterChildNode<TXMLFieldsType>(QStringLiteral("PreDefinedContentFields"));
    RegisterChildNode<TXMLViewType>(QStringLiteral("View"));
    RegisterChildNode<TXMLWindowType>(QStringLiteral("CrosstabWndPosition"));
    RegisterChildNode<TXMLWindowType>(QStringLiteral("PageWndPosition"));
    RegisterChildNode<TXMLColumnPropertiesListType>(QStringLiteral("HeldCallsCols"));
    RegisterChildNode<TXMLColumnPropertiesListType>(QStringLiteral("SpeedDialCols"));
}

bool TXMLUserPreferencesType::SortQueues() {
    return GetBooleanAttribute(QStringLiteral("SortQueues"), CurrentUser().SortQueuesAlphabetically);
}
bool TXMLUserPreferencesType::DirShrink() {
    return GetBooleanAttribute(QStringLiteral("DirShrink"), CurrentUser().INTFilterOn);
}
bool TXMLUserPreferencesType::IntFilterSearch() {
    return GetBooleanAttribute(QStringLiteral("IntFilterSearch"), CurrentUser().INTFilterSearchOn);
}
bool TXMLUserPreferencesType::ChangeSelectedSectionColour() {
    return GetBooleanAttribute(QStringLiteral("ChangeSelectedSectionColour"),
                               CurrentUser().SelectedSectionColourChange);
}
int32_t TXMLUserPreferencesType::SelectedSectionColour() {
    return GetIntegerAttribute(QStringLiteral("SelectedSectionColour"),
                               CurrentUser().SelectedSectionFontColour);
}
bool TXMLUserPreferencesType::ShowCallRoutingTag() {
    return GetBooleanAttribute(QStringLiteral("ShowCallRoutingTag"), CurrentUser().DisplayCallRoutingTag);
}
bool TXMLUserPreferencesType::ShowRevertedReason() {
    return GetBooleanAttribute(QStringLiteral("ShowRevertedReason"), CurrentUser().DisplayCallRevertedReason);
}
bool TXMLUserPreferencesType::ToggleCallFilter() {
    return GetBooleanAttribute(QStringLiteral("ToggleCallFilter"), CurrentUser().DisplayCallFilterBusyLamp);
}
bool TXMLUserPreferencesType::DisplayCallRelatedParkDevices() {
    return GetBooleanAttribute(QStringLiteral("DisplayCallRelatedParkDevices"),
                               CurrentUser().DisplayCallRelatedParkDevices);
}
bool TXMLUserPreferencesType::PresenceStatusPrompt() {
    return GetBooleanAttribute(QStringLiteral("PresenceStatusPrompt"), CurrentUser().PresenceStatusPrompt);
}
bool TXMLUserPreferencesType::DisplayDragImage() {
    return GetBooleanAttribute(QStringLiteral("DisplayDragImage"), CurrentUser().DisplayDragImage);
}
bool TXMLUserPreferencesType::AfterParkShowAllParkDevices() {
    return GetBooleanAttribute(QStringLiteral("AfterParkShowAllParkDevices"),
                               CurrentUser().ShowAllParkDevicesAfterCallPark);
}
bool TXMLUserPreferencesType::AutoCallAfterPersonalPark() {
    return GetBooleanAttribute(QStringLiteral("AutoCallAfterPersonalPark"),
                               CurrentUser().AutocallAfterPersonalCallPark);
}
bool TXMLUserPreferencesType::OneKeyPersonalCallPark() {
    return GetBooleanAttribute(QStringLiteral("OneKeyPersonalCallPark"),
                               CurrentUser().OneKeyPersonalCallPark);
}
bool TXMLUserPreferencesType::PromptToSwitchServers() {
    return GetBooleanAttribute(QStringLiteral("PromptToSwitchServers"), CurrentUser().PromptToSwitchServers);
}
bool TXMLUserPreferencesType::ColouredNotes() {
    return GetBooleanAttribute(QStringLiteral("ColouredNotes"), CurrentUser().EnhancedColouredNotes);
}
int32_t TXMLUserPreferencesType::FontSizeStyle() {
    return GetIntegerAttribute(QStringLiteral("FontSizeStyle"), CurrentUser().FontSize);
}
int32_t TXMLUserPreferencesType::CallRecording() {
    return GetIntegerAttribute(QStringLiteral("CallRecording"), CurrentUser().AutoRecordMode);
}
int32_t TXMLUserPreferencesType::DirectTransfer() {
    return GetIntegerAttribute(QStringLiteral("DirectTransfer"), CurrentUser().DirectTransferMode);
}
bool TXMLUserPreferencesType::BlindXFerOnDragDrop() {
    return GetBooleanAttribute(QStringLiteral("BlindXFerOnDragDrop"),
                               CurrentUser().PerformBlindTransferonDragDrop);
}
int32_t TXMLUserPreferencesType::UnavailableColour() {
    return GetIntegerAttribute(QStringLiteral("UnavailableColour"), AllUsers().QelUnavailableColour);
}

// clang-format off
TXMLPopupType* TXMLUserPreferencesType::Popup() { return ChildNodeAs<TXMLPopupType>(QStringLiteral("Popup")); }
TXMLAutoMuteType* TXMLUserPreferencesType::AutoMute() { return ChildNodeAs<TXMLAutoMuteType>(QStringLiteral("AutoMute")); }
TXMLColoursListType* TXMLUserPreferencesType::QueueColours() { return ChildNodeAs<TXMLColoursListType>(QStringLiteral("QueueColours")); }
TXMLColoursListType* TXMLUserPreferencesType::CustomColours() { return ChildNodeAs<TXMLColoursListType>(QStringLiteral("CustomColours")); }
TXMLAutoUnavailableType* TXMLUserPreferencesType::AutoUnavailable() { return ChildNodeAs<TXMLAutoUnavailableType>(QStringLiteral("AutoUnavailable")); }
TXMLAutoCamponType* TXMLUserPreferencesType::AutoCampon() { return ChildNodeAs<TXMLAutoCamponType>(QStringLiteral("AutoCampon")); }
TXMLBoolDelayMilliSecondsType* TXMLUserPreferencesType::AutoDial() { return ChildNodeAs<TXMLBoolDelayMilliSecondsType>(QStringLiteral("AutoDial")); }
TXMLAutoConnectType* TXMLUserPreferencesType::AutoConnect() { return ChildNodeAs<TXMLAutoConnectType>(QStringLiteral("AutoConnect")); }
TXMLTonesType* TXMLUserPreferencesType::Tones() { return ChildNodeAs<TXMLTonesType>(QStringLiteral("Tones")); }
TXMLSecondarySortType* TXMLUserPreferencesType::SecondarySort() { return ChildNodeAs<TXMLSecondarySortType>(QStringLiteral("SecondarySort")); }
UserPrefsXMLU::TXMLPresenceType* TXMLUserPreferencesType::Presence() { return ChildNodeAs<UserPrefsXMLU::TXMLPresenceType>(QStringLiteral("Presence")); }
TXMLNumberPriorityType* TXMLUserPreferencesType::InternalNumberPriority() { return ChildNodeAs<TXMLNumberPriorityType>(QStringLiteral("InternalNumberPriority")); }
TXMLNumberPriorityType* TXMLUserPreferencesType::ExternalNumberPriority() { return ChildNodeAs<TXMLNumberPriorityType>(QStringLiteral("ExternalNumberPriority")); }
TXMLAlternateNumbersType* TXMLUserPreferencesType::AlternateNumbers() { return ChildNodeAs<TXMLAlternateNumbersType>(QStringLiteral("AlternateNumbers")); }
TXMLFieldHeadersType* TXMLUserPreferencesType::FieldHeaders() { return ChildNodeAs<TXMLFieldHeadersType>(QStringLiteral("FieldHeaders")); }
TXMLFilterSearchType* TXMLUserPreferencesType::FilterSearch() { return ChildNodeAs<TXMLFilterSearchType>(QStringLiteral("FilterSearch")); }
TXMLFieldsType* TXMLUserPreferencesType::PreDefinedContentFields() { return ChildNodeAs<TXMLFieldsType>(QStringLiteral("PreDefinedContentFields")); }
TXMLViewType* TXMLUserPreferencesType::View() { return ChildNodeAs<TXMLViewType>(QStringLiteral("View")); }
TXMLWindowType* TXMLUserPreferencesType::CrosstabWndPosition() { return ChildNodeAs<TXMLWindowType>(QStringLiteral("CrosstabWndPosition")); }
TXMLWindowType* TXMLUserPreferencesType::PageWndPosition() { return ChildNodeAs<TXMLWindowType>(QStringLiteral("PageWndPosition")); }
TXMLColumnPropertiesListType* TXMLUserPreferencesType::HeldCallsCols() { return ChildNodeAs<TXMLColumnPropertiesListType>(QStringLiteral("HeldCallsCols")); }
TXMLColumnPropertiesListType* TXMLUserPreferencesType::SpeedDialCols() { return ChildNodeAs<TXMLColumnPropertiesListType>(QStringLiteral("SpeedDialCols")); }
// clang-format on

TXMLLayoutType::TXMLLayoutType(TXMLDocument& document, pugi::xml_node node) : TXMLNodeEx(document, node) {
    for (const char* tag : {"MainWindow", "QueueArea", "QueueCallsArea", "ActiveCallsArea", "DirectoryArea",
                            "BottomDirectoryArea", "CallProgressArea", "CallParkArea", "SpeedDialArea",
                            "SidebarArea", "CallHistoryArea"})
        RegisterChildNode<TXMLWindowType>(QLatin1String(tag));
}

// Document functions

TBoundXMLDocument<TXMLUserPreferencesType> LoadUserPreferencesXML(const QString& text) {
    return BindDocument<TXMLUserPreferencesType>(text, QStringLiteral("UserPreferences"));
}

TBoundXMLDocument<TXMLUserPreferencesType> NewUserPreferences() {
    return BindDocument<TXMLUserPreferencesType>(QString(), QStringLiteral("UserPreferences"));
}

TBoundXMLDocument<TXMLLayoutType> LoadLegacyLayoutXML(const QString& text) {
    return BindDocument<TXMLLayoutType>(text, QStringLiteral("Layout"));
}

TBoundXMLDocument<TXMLWindowType> NewWindowDocument() {
    return BindDocument<TXMLWindowType>(QString(), QStringLiteral("Window"));
}
