#pragma once
// Binding of the operator's preferences document ("UserPreferences", kept on the CT server in a PREFS
// record) and of the two small window documents of the layouts. Reading creates: an absent child element
// is added when first asked for, and an absent or blank Integer or Boolean attribute is filled with its
// default at that moment. Most defaults are the current values of the settings objects, of the user
// preference store or of the operator's role, so a document of any age comes out of a full read complete.
// Elements and attributes the binding does not know are kept.

#include "core/CommonXMLU.h"
#include "core/Exception.h"
#include "settings/DirectoryFieldsXML.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/UserPreferenceFields.h"

#include <memory>

// The id of the role "Standard": the last role of an operator without preferences.
inline const QString kStandardRoleId = QStringLiteral("03A738DC-A765-4F0D-832E-5218CC78F71F");

// Where the defaults come from. Each throws Exception when its settings object does not exist, like
// every other settings getter.
namespace userprefsdefaults {
TQelXMLStartupConfig& CurrentUser();
TQelXMLConfig& AllUsers();
// The store's automatic camp-on values at the moment of the read; false without a store.
bool StoreAutoCampon();
bool StoreAutoCamponReEstablish();
bool IsVIOCRole();
} // namespace userprefsdefaults

enum TAutoHoldOption : uint8_t { ahoHold, ahoPark };

// The elements whose defaults come from the settings objects and the session.
class TXMLPreferencesNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;

protected:
    static TQelXMLStartupConfig& CurrentUser() { return userprefsdefaults::CurrentUser(); }
    static TQelXMLConfig& AllUsers() { return userprefsdefaults::AllUsers(); }
    static bool StoreAutoCampon() { return userprefsdefaults::StoreAutoCampon(); }
    static bool StoreAutoCamponReEstablish() { return userprefsdefaults::StoreAutoCamponReEstablish(); }
    static bool IsVIOCRole() { return userprefsdefaults::IsVIOCRole(); }
};

// A pair list: one attribute per entry, the attribute name being the entry's key.
class TXMLColoursListType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    // name=value pairs in document order joined by ","; empty without attributes.
    QString GetPairsText() const { return GetAttributesText(); }
    // Replaces the attributes by the pairs. A pair whose name is not a valid XML name is skipped and
    // logged, so one bad key never costs the others and nothing malformed is written.
    void SetPairsText(const QString& text);
};

// Sort column = secondary sort column, with blanks and "/" escaped in the names and values.
class TXMLSecondarySortType : public TXMLColoursListType {
public:
    using TXMLColoursListType::TXMLColoursListType;
    // One pair per line (CR LF), escapes undone.
    QString GetSortText() const;
    void SetSortText(const QString& text);
};

class TXMLPopupType : public TXMLPreferencesNode {
public:
    using TXMLPreferencesNode::TXMLPreferencesNode;
    XML_FIELD_ACCESSORS(USERPREFS_POPUP_FIELDS)
};

class TXMLAutoMuteType : public TXMLPreferencesNode {
public:
    using TXMLPreferencesNode::TXMLPreferencesNode;
    XML_FIELD_ACCESSORS(USERPREFS_AUTOMUTE_FIELDS)
};

class TXMLAutoUnavailableType : public TXMLPreferencesNode {
public:
    using TXMLPreferencesNode::TXMLPreferencesNode;
    XML_FIELD_ACCESSORS(USERPREFS_AUTOUNAVAILABLE_FIELDS)
};

class TXMLAutoCamponType : public TXMLPreferencesNode {
public:
    using TXMLPreferencesNode::TXMLPreferencesNode;
    XML_BOOLEAN(BlindXFer, StoreAutoCampon())
    XML_BOOLEAN(ReEstablish, StoreAutoCamponReEstablish())
};

class TXMLBoolDelayMilliSecondsType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_BOOLEAN(Enabled, false)
    XML_INTEGER(DelayMS, 2000)
};

// The three auto-connect items differ only in the default of "Enabled".
class TXMLAutoConnectItemType : public TXMLNodeEx {
public:
    TXMLAutoConnectItemType(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLBoolDelayMilliSecondsType>(QStringLiteral("Delay"));
    }
    XML_BOOLEAN(Enabled, DefaultEnabled())
    TXMLBoolDelayMilliSecondsType* Delay() {
        return ChildNodeAs<TXMLBoolDelayMilliSecondsType>(QStringLiteral("Delay"));
    }

protected:
    virtual bool DefaultEnabled() { return false; }
};

class TXMLAutoConnectForcedDeliveryCallsItemType : public TXMLAutoConnectItemType {
public:
    using TXMLAutoConnectItemType::TXMLAutoConnectItemType;

protected:
    bool DefaultEnabled() override;
};

class TXMLAutoConnectQueuedCallsItemType : public TXMLAutoConnectItemType {
public:
    using TXMLAutoConnectItemType::TXMLAutoConnectItemType;

protected:
    bool DefaultEnabled() override;
};

class TXMLAutoConnectType : public TXMLNodeEx {
public:
    TXMLAutoConnectType(TXMLDocument& document, TXMLDOMNode node);
    TXMLAutoConnectItemType* DirectCalls();
    TXMLAutoConnectItemType* ForcedDeliveryCalls();
    TXMLAutoConnectItemType* QueuedCalls();
};

class TXMLTonesType : public TXMLPreferencesNode {
public:
    using TXMLPreferencesNode::TXMLPreferencesNode;
    XML_FIELD_ACCESSORS(USERPREFS_TONES_FIELDS)
};

// Not the "Presence" element of the current-user settings file, which has a class of the same name.
namespace UserPrefsXMLU {
class TXMLPresenceType : public TXMLPreferencesNode {
public:
    using TXMLPreferencesNode::TXMLPreferencesNode;
    XML_FIELD_ACCESSORS(USERPREFS_PRESENCE_FIELDS)
};
} // namespace UserPrefsXMLU

// "DeviceType" items holding number-type codes.
class TXMLNumberPriorityType : public TXMLNodeCollection<TXMLNode, TXMLNode> {
public:
    TXMLNumberPriorityType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("DeviceType")) {}
    // Throws EConvertError when the item's text is not an integer.
    int32_t DeviceType(int index);
    TXMLNode* Add(int32_t code);
};

class TXMLAlternateNumbersType : public TXMLNode {
public:
    TXMLAlternateNumbersType(TXMLDocument& document, TXMLDOMNode node);
    TXMLFieldsListType* NumbersOrder();
    TXMLMultiLineColumnsType* Columns();
};

class TXMLMappingType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_TEXT(From)
    XML_TEXT(To)
};

class TXMLMappingListType : public TXMLNodeCollection<TXMLMappingType, TXMLNode> {
public:
    TXMLMappingListType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("Mapping")) {}
    TXMLMappingType* Mapping(int index) { return Items(index); }
    // The first mapping whose From equals the text ignoring case; nullptr when none, or on any failure.
    TXMLMappingType* Find(const QString& text);
};

class TXMLFieldHeadersType : public TXMLNode {
public:
    TXMLFieldHeadersType(TXMLDocument& document, TXMLDOMNode node);
    TXMLMappingListType* Translations();
};

class TXMLPhoneticSearchType : public TXMLPreferencesNode {
public:
    using TXMLPreferencesNode::TXMLPreferencesNode;
    XML_FIELD_ACCESSORS(USERPREFS_PHONETICSEARCH_FIELDS)
};

class TXMLFilterSearchType : public TXMLPreferencesNode {
public:
    TXMLFilterSearchType(TXMLDocument& document, TXMLDOMNode node);
    XML_FIELD_ACCESSORS(USERPREFS_FILTERSEARCH_FIELDS)
    TXMLPhoneticSearchType* PhoneticSearch();
};

class TXMLViewType : public TXMLPreferencesNode {
public:
    using TXMLPreferencesNode::TXMLPreferencesNode;
    XML_FIELD_ACCESSORS(USERPREFS_VIEW_FIELDS)
};

class TXMLUserPreferencesType : public TXMLPreferencesNode {
public:
    TXMLUserPreferencesType(TXMLDocument& document, TXMLDOMNode node);
    // The attributes, and the two text elements "SMSDisplayName" and "VoicemailPrefix".
    XML_FIELD_ACCESSORS(USERPREFS_FIELDS)

    TXMLPopupType* Popup();
    TXMLAutoMuteType* AutoMute();
    TXMLColoursListType* QueueColours();
    TXMLColoursListType* CustomColours();
    TXMLAutoUnavailableType* AutoUnavailable();
    TXMLAutoCamponType* AutoCampon();
    TXMLBoolDelayMilliSecondsType* AutoDial();
    TXMLAutoConnectType* AutoConnect();
    TXMLTonesType* Tones();
    TXMLSecondarySortType* SecondarySort();
    UserPrefsXMLU::TXMLPresenceType* Presence();
    TXMLNumberPriorityType* InternalNumberPriority();
    TXMLNumberPriorityType* ExternalNumberPriority();
    TXMLAlternateNumbersType* AlternateNumbers();
    TXMLFieldHeadersType* FieldHeaders();
    TXMLFilterSearchType* FilterSearch();
    TXMLFieldsType* PreDefinedContentFields();
    TXMLViewType* View();
    TXMLWindowType* CrosstabWndPosition();
    TXMLWindowType* PageWndPosition();
    TXMLColumnPropertiesListType* HeldCallsCols();
    TXMLColumnPropertiesListType* SpeedDialCols();
};

// The legacy Layout document of a window-layout record: eleven window elements.
class TXMLLayoutType : public TXMLNodeEx {
public:
    TXMLLayoutType(TXMLDocument& document, TXMLDOMNode node);
    TXMLWindowType* MainWindow() { return Window(QStringLiteral("MainWindow")); }
    TXMLWindowType* QueueArea() { return Window(QStringLiteral("QueueArea")); }
    TXMLWindowType* QueueCallsArea() { return Window(QStringLiteral("QueueCallsArea")); }
    TXMLWindowType* ActiveCallsArea() { return Window(QStringLiteral("ActiveCallsArea")); }
    TXMLWindowType* DirectoryArea() { return Window(QStringLiteral("DirectoryArea")); }
    TXMLWindowType* BottomDirectoryArea() { return Window(QStringLiteral("BottomDirectoryArea")); }
    TXMLWindowType* CallProgressArea() { return Window(QStringLiteral("CallProgressArea")); }
    TXMLWindowType* CallParkArea() { return Window(QStringLiteral("CallParkArea")); }
    TXMLWindowType* SpeedDialArea() { return Window(QStringLiteral("SpeedDialArea")); }
    TXMLWindowType* SidebarArea() { return Window(QStringLiteral("SidebarArea")); }
    TXMLWindowType* CallHistoryArea() { return Window(QStringLiteral("CallHistoryArea")); }

private:
    TXMLWindowType* Window(const QString& tag) { return ChildNodeAs<TXMLWindowType>(tag); }
};

// A document and its bound root; the root lives as long as the document.
template <class T> struct TBoundXMLDocument {
    std::shared_ptr<TXMLDocument> Document;
    T* Root = nullptr;
};

// Parses the text; an empty text gives a new, empty document. Throws EXMLError when the text is not
// well-formed or its root has another name.
TBoundXMLDocument<TXMLUserPreferencesType> LoadUserPreferencesXML(const QString& text);
TBoundXMLDocument<TXMLUserPreferencesType> NewUserPreferences();
TBoundXMLDocument<TXMLLayoutType> LoadLegacyLayoutXML(const QString& text);
TBoundXMLDocument<TXMLWindowType> NewWindowDocument();
