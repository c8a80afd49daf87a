/*
 * Binds the user preferences, layout and window XML documents to typed node classes and supplies
 * the defaults that come from the settings, the preference store and the session. A document
 * function calls BindDocument, which parses the text, if there is one, and binds the root. Node
 * constructors register a class for a child tag, and the accessors ask for the child by the same
 * tag and class. The settings objects are globals that must exist before a default is taken from
 * them.
 */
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

// Throws while the settings object is missing, so a field default such as
// CurrentUser().AutoMinimize raises an exception instead of reading through null.
TQelXMLStartupConfig& CurrentUser() {
    if (!QelStartupCfg) throw Exception(QStringLiteral("The current-user settings do not exist"));
    return *QelStartupCfg;
}

TQelXMLConfig& AllUsers() {
    if (!Qelcfg) throw Exception(QStringLiteral("The all-users settings do not exist"));
    return *Qelcfg;
}

// Reads the store at the moment of the call; without a store the result is false, as the && stops
// before the null pointer is used.
bool StoreAutoCampon() {
    return G_DBUserPreferences && G_DBUserPreferences->AutoCampon;
}

bool StoreAutoCamponReEstablish() {
    return G_DBUserPreferences && G_DBUserPreferences->AutoCamponReEstablish;
}

// False without a session environment. When true, EnterStartsSearch defaults to true whatever
// EnterKeyBeginsSearching holds, because the field table joins the two with ||.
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
    // Empty text skips the parser and the root is bound on a blank document. The New functions
    // rely on this, and loading an empty string gives a new document too, unlike LoadHistoryXML,
    // which raises EXMLError for it.
    if (!text.isEmpty()) bound.Document->LoadFromXML(text);
    bound.Root = bound.Document->template BindRoot<T>(rootTag);
    return bound;
}

} // namespace

// Pair lists

void TXMLColoursListType::SetPairsText(const QString& text) {
    // The whole text is read before the old attributes are cleared. From
    // "Sales=255,Support,Help=a=b" the element gets Sales with "255" and Help with "a=b": Support
    // has no equals sign and is logged and skipped, and only the first equals sign splits a part.
    // Empty text leaves no attributes.
    std::vector<std::pair<QString, QString>> pairs;
    for (const QString& part : text.split(QLatin1Char(','))) {
        // A doubled comma, or the trailing one SetSortText leaves, gives an empty part, which is
        // passed over without a log entry.
        if (part.isEmpty()) continue;
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? part : part.left(equals);
        // The name becomes an attribute name, so one that XML does not allow is dropped here,
        // before the element is touched.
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

// Reverses SetSortText: "Last--20--Name=1,Home--2F--Fax=0" comes back as the lines "Last Name=1"
// and "Home/Fax=0".
QString TXMLSecondarySortType::GetSortText() const {
    QString text = GetPairsText();
    text.replace(QLatin1Char(','), QLatin1String("\r\n"));
    text.replace(QLatin1String("--20--"), QLatin1String(" "));
    text.replace(QLatin1String("--2F--"), QLatin1String("/"));
    return text;
}

// Stores each name=value line as an attribute. An XML name cannot hold a space or a slash, and
// SetPairsText would skip such a line, so both are written as markers that must match those in
// GetSortText. The replacement covers the value as well, and reading undoes it there too.
void TXMLSecondarySortType::SetSortText(const QString& text) {
    QString joined;
    // The two-character break stands first in the pattern, so a Windows line end matches as one
    // break and not as two.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        QString escaped = line;
        escaped.replace(QLatin1Char(' '), QLatin1String("--20--"));
        escaped.replace(QLatin1Char('/'), QLatin1String("--2F--"));
        joined += escaped + QLatin1Char(',');
    }
    SetPairsText(joined);
}

// Elements with defaults from the settings

bool TXMLAutoConnectForcedDeliveryCallsItemType::DefaultEnabled() {
    return AllUsers().AutoAnswerACDTypeCalls;
}
bool TXMLAutoConnectQueuedCallsItemType::DefaultEnabled() {
    return AllUsers().AutoConnectCallsonmyDevice;
}

TXMLAutoConnectType::TXMLAutoConnectType(TXMLDocument& document, TXMLDOMNode node)
    : TXMLNodeEx(document, node) {
    RegisterChildNode<TXMLAutoConnectItemType>(QStringLiteral("DirectCalls"));
    // This tag and the next get their own classes so that DefaultEnabled reads the all-users
    // settings. The accessors return them as TXMLAutoConnectItemType, so a class registered here
    // has to derive from it.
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

// Reads the item's text as a decimal number: " 7 " gives 7, while an empty text, "7a" or "0x7"
// raises EConvertError instead of passing as 0.
int32_t TXMLNumberPriorityType::DeviceType(int index) {
    const QString text = Items(index)->Text();
    bool ok = false;
    const int32_t code = text.trimmed().toInt(&ok, 10);
    if (!ok) throw EConvertError("'" + text + "' is not a valid integer value");
    return code;
}

TXMLNode* TXMLNumberPriorityType::Add(int32_t code) {
    // The base class is named because this Add hides the inherited one, which takes no arguments.
    TXMLNode* item = TXMLNodeList<TXMLNode>::Add();
    item->SetText(QString::number(code));
    return item;
}

TXMLAlternateNumbersType::TXMLAlternateNumbersType(TXMLDocument& document, TXMLDOMNode node)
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

// Compares without regard to case, and the first of several equal mappings wins. A null result
// means no match or a mapping that could not be read: an exception ends the search and does not
// reach the caller.
TXMLMappingType* TXMLMappingListType::Find(const QString& text) {
    try {
        for (int i = 0; i < Count(); ++i)
            if (GP_CompareTextIgnoreCase(Mapping(i)->From(), text) == 0) return Mapping(i);
    } catch (...) {
    }
    return nullptr;
}

TXMLFieldHeadersType::TXMLFieldHeadersType(TXMLDocument& document, TXMLDOMNode node)
    : TXMLNode(document, node) {
    RegisterChildNode<TXMLMappingListType>(QStringLiteral("Translations"));
}
TXMLMappingListType* TXMLFieldHeadersType::Translations() {
    return ChildNodeAs<TXMLMappingListType>(QStringLiteral("Translations"));
}

TXMLFilterSearchType::TXMLFilterSearchType(TXMLDocument& document, TXMLDOMNode node)
    : TXMLPreferencesNode(document, node) {
    // This element lies inside FilterSearch, not directly under the root, which is why the field
    // table reaches it as FilterSearch()->PhoneticSearch.
    RegisterChildNode<TXMLPhoneticSearchType>(QStringLiteral("PhoneticSearch"));
}
TXMLPhoneticSearchType* TXMLFilterSearchType::PhoneticSearch() {
    return ChildNodeAs<TXMLPhoneticSearchType>(QStringLiteral("PhoneticSearch"));
}

// The root

TXMLUserPreferencesType::TXMLUserPreferencesType(TXMLDocument& document, TXMLDOMNode node)
    : TXMLPreferencesNode(document, node) {
    // Tags and classes here must agree with the accessors below, which repeat both; a tag changed
    // in one place only would ask for a child that was not registered. The order of elements in a
    // new document follows the field table, not these calls.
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
// The two priority lists share a class and differ only by tag, so the compiler cannot notice if
// the tags are swapped.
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

TXMLLayoutType::TXMLLayoutType(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
    // The areas all use the window class, so a further area is registered by adding its tag to
    // this list.
    for (const char* tag : {"MainWindow", "QueueArea", "QueueCallsArea", "ActiveCallsArea", "DirectoryArea",
                            "BottomDirectoryArea", "CallProgressArea", "CallParkArea", "SpeedDialArea",
                            "SidebarArea", "CallHistoryArea"})
        RegisterChildNode<TXMLWindowType>(QLatin1String(tag));
}

// Document functions

TBoundXMLDocument<TXMLUserPreferencesType> LoadUserPreferencesXML(const QString& text) {
    // A root other than "UserPreferences" is refused, while empty text gives the same blank
    // document as NewUserPreferences.
    return BindDocument<TXMLUserPreferencesType>(text, QStringLiteral("UserPreferences"));
}

TBoundXMLDocument<TXMLUserPreferencesType> NewUserPreferences() {
    return BindDocument<TXMLUserPreferencesType>(QString(), QStringLiteral("UserPreferences"));
}

TBoundXMLDocument<TXMLLayoutType> LoadLegacyLayoutXML(const QString& text) {
    return BindDocument<TXMLLayoutType>(text, QStringLiteral("Layout"));
}

TBoundXMLDocument<TXMLWindowType> NewWindowDocument() {
    // The root has the same class as children such as PageWndPosition, so a window kept in its own
    // document is read and written through the same members.
    return BindDocument<TXMLWindowType>(QString(), QStringLiteral("Window"));
}
