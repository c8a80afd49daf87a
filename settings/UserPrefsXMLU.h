#pragma once
// Binding of the operator's preferences document ("UserPreferences", kept on the CT server in a PREFS
// record) and of the two small window documents of the layouts. Reading creates: an absent child element
// is added when first asked for, and an absent or blank Integer or Boolean attribute is filled with its
// default at that moment. Most defaults are the current values of the settings objects, of the user
// preference store or of the operator's role, so a document of any age comes out of a full read complete.
// Elements and attributes the binding does not know are kept.

#include "core/CommonXMLU.h"
#include "settings/DirectoryFieldsXML.h"

#include <memory>

class TQelXMLStartupConfig;
class TQelXMLConfig;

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

// Text that does not convert to a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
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

class TXMLPopupType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool QueuedCalls();
    bool LocalCalls();
    bool AutoMinimize();
    void SetQueuedCalls(bool value) { SetBooleanAttribute(QStringLiteral("QueuedCalls"), value); }
    void SetLocalCalls(bool value) { SetBooleanAttribute(QStringLiteral("LocalCalls"), value); }
    void SetAutoMinimize(bool value) { SetBooleanAttribute(QStringLiteral("AutoMinimize"), value); }
};

class TXMLAutoMuteType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool OnSearch();
    bool OnNumerics();
    bool OnDirectory();
    void SetOnSearch(bool value) { SetBooleanAttribute(QStringLiteral("OnSearch"), value); }
    void SetOnNumerics(bool value) { SetBooleanAttribute(QStringLiteral("OnNumerics"), value); }
    void SetOnDirectory(bool value) { SetBooleanAttribute(QStringLiteral("OnDirectory"), value); }
};

class TXMLAutoUnavailableType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool Enabled();
    int32_t DelaySeconds();
    void SetEnabled(bool value) { SetBooleanAttribute(QStringLiteral("Enabled"), value); }
    void SetDelaySeconds(int32_t value) { SetIntegerAttribute(QStringLiteral("DelaySeconds"), value); }
};

class TXMLAutoCamponType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool BlindXFer();
    bool ReEstablish();
    void SetBlindXFer(bool value) { SetBooleanAttribute(QStringLiteral("BlindXFer"), value); }
    void SetReEstablish(bool value) { SetBooleanAttribute(QStringLiteral("ReEstablish"), value); }
};

class TXMLBoolDelayMilliSecondsType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool Enabled() { return GetBooleanAttribute(QStringLiteral("Enabled"), false); }
    int32_t DelayMS() { return GetIntegerAttribute(QStringLiteral("DelayMS"), 2000); }
    void SetEnabled(bool value) { SetBooleanAttribute(QStringLiteral("Enabled"), value); }
    void SetDelayMS(int32_t value) { SetIntegerAttribute(QStringLiteral("DelayMS"), value); }
};

// The three auto-connect items differ only in the default of "Enabled".
class TXMLAutoConnectItemType : public TXMLNodeEx {
public:
    TXMLAutoConnectItemType(TXMLDocument& document, pugi::xml_node node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLBoolDelayMilliSecondsType>(QStringLiteral("Delay"));
    }
    bool Enabled() { return GetBooleanAttribute(QStringLiteral("Enabled"), DefaultEnabled()); }
    void SetEnabled(bool value) { SetBooleanAttribute(QStringLiteral("Enabled"), value); }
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
    TXMLAutoConnectType(TXMLDocument& document, pugi::xml_node node);
    TXMLAutoConnectItemType* DirectCalls();
    TXMLAutoConnectItemType* ForcedDeliveryCalls();
    TXMLAutoConnectItemType* QueuedCalls();
};

class TXMLTonesType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    QString QueuedWaveFile() { return GetTextAttribute(QStringLiteral("QueuedWaveFile")); }
    QString RevertedWaveFile() { return GetTextAttribute(QStringLiteral("RevertedWaveFile")); }
    bool QueuedRingOn();
    bool RevertedRingOn();
    bool NoTones();
    void SetQueuedWaveFile(const QString& value) {
        SetTextAttribute(QStringLiteral("QueuedWaveFile"), value);
    }
    void SetRevertedWaveFile(const QString& value) {
        SetTextAttribute(QStringLiteral("RevertedWaveFile"), value);
    }
    void SetQueuedRingOn(bool value) { SetBooleanAttribute(QStringLiteral("QueuedRingOn"), value); }
    void SetRevertedRingOn(bool value) { SetBooleanAttribute(QStringLiteral("RevertedRingOn"), value); }
    void SetNoTones(bool value) { SetBooleanAttribute(QStringLiteral("NoTones"), value); }
};

// Not the "Presence" element of the current-user settings file, which has a class of the same name.
namespace UserPrefsXMLU {
class TXMLPresenceType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool OnDemandBLFEnabled();
    bool PresenceEnabled();
    void SetOnDemandBLFEnabled(bool value) {
        SetBooleanAttribute(QStringLiteral("OnDemandBLFEnabled"), value);
    }
    void SetPresenceEnabled(bool value) { SetBooleanAttribute(QStringLiteral("PresenceEnabled"), value); }
};
} // namespace UserPrefsXMLU

// "DeviceType" items holding number-type codes.
class TXMLNumberPriorityType : public TXMLNodeCollection<TXMLNode, TXMLNode> {
public:
    TXMLNumberPriorityType(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection(document, node, QStringLiteral("DeviceType")) {}
    // Throws EConvertError when the item's text is not an integer.
    int32_t DeviceType(int index);
    TXMLNode* Add(int32_t code);
};

class TXMLAlternateNumbersType : public TXMLNode {
public:
    TXMLAlternateNumbersType(TXMLDocument& document, pugi::xml_node node);
    TXMLFieldsListType* NumbersOrder();
    TXMLMultiLineColumnsType* Columns();
};

class TXMLMappingType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    QString From() { return GetTextAttribute(QStringLiteral("From")); }
    QString To() { return GetTextAttribute(QStringLiteral("To")); }
    void SetFrom(const QString& value) { SetTextAttribute(QStringLiteral("From"), value); }
    void SetTo(const QString& value) { SetTextAttribute(QStringLiteral("To"), value); }
};

class TXMLMappingListType : public TXMLNodeCollection<TXMLMappingType, TXMLNode> {
public:
    TXMLMappingListType(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection(document, node, QStringLiteral("Mapping")) {}
    TXMLMappingType* Mapping(int index) { return Items(index); }
    // The first mapping whose From equals the text ignoring case; nullptr when none, or on any failure.
    TXMLMappingType* Find(const QString& text);
};

class TXMLFieldHeadersType : public TXMLNode {
public:
    TXMLFieldHeadersType(TXMLDocument& document, pugi::xml_node node);
    TXMLMappingListType* Translations();
};

class TXMLPhoneticSearchType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool Enabled();
    int32_t Accuracy();
    bool LikeMatches();
    void SetEnabled(bool value) { SetBooleanAttribute(QStringLiteral("Enabled"), value); }
    void SetAccuracy(int32_t value) { SetIntegerAttribute(QStringLiteral("Accuracy"), value); }
    void SetLikeMatches(bool value) { SetBooleanAttribute(QStringLiteral("LikeMatches"), value); }
};

class TXMLFilterSearchType : public TXMLNodeEx {
public:
    TXMLFilterSearchType(TXMLDocument& document, pugi::xml_node node);
    bool UseAndSearch();
    bool ClearOnANDsearch() { return GetBooleanAttribute(QStringLiteral("ClearOnANDsearch"), true); }
    bool EnterStartsSearch();
    bool DelaySearch();
    int32_t DelayMS();
    QString LateralSearch() { return GetTextAttribute(QStringLiteral("LateralSearch")); }
    void SetUseAndSearch(bool value) { SetBooleanAttribute(QStringLiteral("UseAndSearch"), value); }
    void SetClearOnANDsearch(bool value) { SetBooleanAttribute(QStringLiteral("ClearOnANDsearch"), value); }
    void SetEnterStartsSearch(bool value) { SetBooleanAttribute(QStringLiteral("EnterStartsSearch"), value); }
    void SetDelaySearch(bool value) { SetBooleanAttribute(QStringLiteral("DelaySearch"), value); }
    void SetDelayMS(int32_t value) { SetIntegerAttribute(QStringLiteral("DelayMS"), value); }
    void SetLateralSearch(const QString& value) { SetTextAttribute(QStringLiteral("LateralSearch"), value); }
    TXMLPhoneticSearchType* PhoneticSearch();
};

class TXMLViewType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool CallControl();
    bool DirectoriesTB() { return GetBooleanAttribute(QStringLiteral("DirectoriesTB"), true); }
    bool CallHistory() { return GetBooleanAttribute(QStringLiteral("CallHistory"), true); }
    bool QueuesTB() { return GetBooleanAttribute(QStringLiteral("QueuesTB"), true); }
    bool AllQueues();
    bool IndividualQueues();
    bool QueuesStats();
    bool ClassicStyle();
    bool Salutation();
    bool CampedOnCalls();
    bool SerialCalls();
    void SetCallControl(bool value) { SetBooleanAttribute(QStringLiteral("CallControl"), value); }
    void SetDirectoriesTB(bool value) { SetBooleanAttribute(QStringLiteral("DirectoriesTB"), value); }
    void SetCallHistory(bool value) { SetBooleanAttribute(QStringLiteral("CallHistory"), value); }
    void SetQueuesTB(bool value) { SetBooleanAttribute(QStringLiteral("QueuesTB"), value); }
    void SetAllQueues(bool value) { SetBooleanAttribute(QStringLiteral("AllQueues"), value); }
    void SetIndividualQueues(bool value) { SetBooleanAttribute(QStringLiteral("IndividualQueues"), value); }
    void SetQueuesStats(bool value) { SetBooleanAttribute(QStringLiteral("QueuesStats"), value); }
    void SetClassicStyle(bool value) { SetBooleanAttribute(QStringLiteral("ClassicStyle"), value); }
    void SetSalutation(bool value) { SetBooleanAttribute(QStringLiteral("Salutation"), value); }
    void SetCampedOnCalls(bool value) { SetBooleanAttribute(QStringLiteral("CampedOnCalls"), value); }
    void SetSerialCalls(bool value) { SetBooleanAttribute(QStringLiteral("SerialCalls"), value); }
};

class TXMLUserPreferencesType : public TXMLNodeEx {
public:
    TXMLUserPreferencesType(TXMLDocument& document, pugi::xml_node node);

    int32_t AutoHoldOption() { return GetIntegerAttribute(QStringLiteral("AutoHoldOption"), ahoHold); }
    bool SortQueues();
    bool DirShrink();
    bool IntFilterSearch();
    bool ChangeSelectedSectionColour();
    int32_t SelectedSectionColour();
    int32_t ResH() { return GetIntegerAttribute(QStringLiteral("ResH"), 0); }
    int32_t ResV() { return GetIntegerAttribute(QStringLiteral("ResV"), 0); }
    QString LastActivePDG() { return GetTextAttribute(QStringLiteral("LastActivePDG")); }
    QString LastActiveLayout() { return GetTextAttribute(QStringLiteral("LastActiveLayout")); }
    QString LastRole() { return GetTextAttribute(QStringLiteral("LastRole")); }
    bool ShowCallRoutingTag();
    bool ShowRevertedReason();
    bool ToggleCallFilter();
    bool DisplayCallRelatedParkDevices();
    bool PresenceStatusPrompt();
    bool DisplayDragImage();
    bool AfterParkShowAllParkDevices();
    bool AutoCallAfterPersonalPark();
    bool OneKeyPersonalCallPark();
    bool SingleColumnCallPark() { return GetBooleanAttribute(QStringLiteral("SingleColumnCallPark"), false); }
    bool PromptToSwitchServers();
    bool ColouredNotes();
    int32_t FontSizeStyle();
    int32_t CallRecording();
    int32_t DirectTransfer();
    bool BlindXFerOnDragDrop();
    int32_t UnavailableColour();

    void SetAutoHoldOption(int32_t value) { SetIntegerAttribute(QStringLiteral("AutoHoldOption"), value); }
    void SetSortQueues(bool value) { SetBooleanAttribute(QStringLiteral("SortQueues"), value); }
    void SetDirShrink(bool value) { SetBooleanAttribute(QStringLiteral("DirShrink"), value); }
    void SetIntFilterSearch(bool value) { SetBooleanAttribute(QStringLiteral("IntFilterSearch"), value); }
    void SetChangeSelectedSectionColour(bool value) {
        SetBooleanAttribute(QStringLiteral("ChangeSelectedSectionColour"), value);
    }
    void SetSelectedSectionColour(int32_t value) {
        SetIntegerAttribute(QStringLiteral("SelectedSectionColour"), value);
    }
    void SetResH(int32_t value) { SetIntegerAttribute(QStringLiteral("ResH"), value); }
    void SetResV(int32_t value) { SetIntegerAttribute(QStringLiteral("ResV"), value); }
    void SetLastActivePDG(const QString& value) { SetTextAttribute(QStringLiteral("LastActivePDG"), value); }
    void SetLastActiveLayout(const QString& value) {
        SetTextAttribute(QStringLiteral("LastActiveLayout"), value);
    }
    void SetLastRole(const QString& value) { SetTextAttribute(QStringLiteral("LastRole"), value); }
    void SetShowCallRoutingTag(bool value) {
        SetBooleanAttribute(QStringLiteral("ShowCallRoutingTag"), value);
    }
    void SetShowRevertedReason(bool value) {
        SetBooleanAttribute(QStringLiteral("ShowRevertedReason"), value);
    }
    void SetToggleCallFilter(bool value) { SetBooleanAttribute(QStringLiteral("ToggleCallFilter"), value); }
    void SetDisplayCallRelatedParkDevices(bool value) {
        SetBooleanAttribute(QStringLiteral("DisplayCallRelatedParkDevices"), value);
    }
    void SetPresenceStatusPrompt(bool value) {
        SetBooleanAttribute(QStringLiteral("PresenceStatusPrompt"), value);
    }
    void SetDisplayDragImage(bool value) { SetBooleanAttribute(QStringLiteral("DisplayDragImage"), value); }
    void SetAfterParkShowAllParkDevices(bool value) {
        SetBooleanAttribute(QStringLiteral("AfterParkShowAllParkDevices"), value);
    }
    void SetAutoCallAfterPersonalPark(bool value) {
        SetBooleanAttribute(QStringLiteral("AutoCallAfterPersonalPark"), value);
    }
    void SetOneKeyPersonalCallPark(bool value) {
        SetBooleanAttribute(QStringLiteral("OneKeyPersonalCallPark"), value);
    }
    void SetSingleColumnCallPark(bool value) {
        SetBooleanAttribute(QStringLiteral("SingleColumnCallPark"), value);
    }
    void SetPromptToSwitchServers(bool value) {
        SetBooleanAttribute(QStringLiteral("PromptToSwitchServers"), value);
    }
    void SetColouredNotes(bool value) { SetBooleanAttribute(QStringLiteral("ColouredNotes"), value); }
    void SetFontSizeStyle(int32_t value) { SetIntegerAttribute(QStringLiteral("FontSizeStyle"), value); }
    void SetCallRecording(int32_t value) { SetIntegerAttribute(QStringLiteral("CallRecording"), value); }
    void SetDirectTransfer(int32_t value) { SetIntegerAttribute(QStringLiteral("DirectTransfer"), value); }
    void SetBlindXFerOnDragDrop(bool value) {
        SetBooleanAttribute(QStringLiteral("BlindXFerOnDragDrop"), value);
    }
    void SetUnavailableColour(int32_t value) {
        SetIntegerAttribute(QStringLiteral("UnavailableColour"), value);
    }

    // The two text elements: their text content, created empty when absent.
    QString SMSDisplayName() { return ChildNode(QStringLiteral("SMSDisplayName"))->Text(); }
    void SetSMSDisplayName(const QString& value) {
        ChildNode(QStringLiteral("SMSDisplayName"))->SetText(value);
    }
    QString VoicemailPrefix() { return ChildNode(QStringLiteral("VoicemailPrefix"))->Text(); }
    void SetVoicemailPrefix(const QString& value) {
        ChildNode(QStringLiteral("VoicemailPrefix"))->SetText(value);
    }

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
    TXMLLayoutType(TXMLDocument& document, pugi::xml_node node);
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
