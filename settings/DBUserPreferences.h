#pragma once
// The operator's preferences, kept on the CT server as one PREFS record whose value is the
// UserPreferences document. The store holds them as plain fields that the rest of the console reads
// directly; changes go through the setters so that the store knows it has unsaved changes. An operator
// without a record starts from the values of the settings files, and the first save creates the record.
// Used on the main thread: a record that arrives on another thread is loaded on the main thread.

#include "session/model/CustomXMLPreferences.h"
#include "session/model/DisplayColumn.h"
#include "settings/NotifyStringList.h"
#include "settings/QelTypes.h"
#include "settings/UserPrefsXMLU.h"

#include <QRect>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class TDisplayColumnList;

// The UserPreferences document in its record.
class TXMLUserPreferences : public TCustomXMLPreferences {
public:
    // Empty record fields and a new, empty document.
    TXMLUserPreferences();
    // Parses Data_Value into a new document; on failure logs and keeps the previous one.
    void InitialiseXML();
    TXMLUserPreferencesType* Root() const { return FRoot; }
    // The document itself, for window objects bound to its elements.
    const std::shared_ptr<TXMLDocument>& DocumentShared() const { return XMLDocument(); }

private:
    TXMLUserPreferencesType* FRoot = nullptr;
};

class TDBUserPreferences {
public:
    enum TColourPropertyAccessSpecifiers : uint8_t { cpasUnavailable, cpasSelectedSelection };

    // Auto-connect options.
    class TDBBooleanOption {
    public:
        explicit TDBBooleanOption(TDBUserPreferences* owner) : Owner(owner) {}
        bool Enabled() const { return FEnabled; }
        // Marks the owner modified when the value changes.
        void SetEnabled(bool value);
        TDBUserPreferences* Owner;

    private:
        bool FEnabled = false;
    };
    class TDBDelayOption : public TDBBooleanOption {
    public:
        using TDBBooleanOption::TDBBooleanOption;
        int32_t DelayMS() const { return FDelayMS; }
        void SetDelay(int32_t value);

    private:
        int32_t FDelayMS = 5000;
    };
    class TDBAutoConnectOption : public TDBBooleanOption {
    public:
        explicit TDBAutoConnectOption(TDBUserPreferences* owner) : TDBBooleanOption(owner), Delay(owner) {}
        TDBDelayOption Delay;
    };
    class TDBAutoConnectSettings {
    public:
        explicit TDBAutoConnectSettings(TDBUserPreferences* owner)
            : DirectCalls(owner), ForcedDeliveryCalls(owner), QueuedCalls(owner) {}
        TDBAutoConnectOption DirectCalls;
        TDBAutoConnectOption ForcedDeliveryCalls;
        TDBAutoConnectOption QueuedCalls;
    };

    // A window's position in memory, bound to a Window element, telling its owner about changes.
    class TCustomWindowProperties {
    public:
        TCustomWindowProperties();
        virtual ~TCustomWindowProperties() = default;
        TCustomWindowProperties(const TCustomWindowProperties&) = delete;
        TCustomWindowProperties& operator=(const TCustomWindowProperties&) = delete;

        // Binds an element of a document; the object keeps the document alive.
        void Bind(std::shared_ptr<TXMLDocument> document, TXMLWindowType* node);
        TXMLWindowType* Node() const { return FNode; }

        void BeginUpdate() { ++FUpdateCount; }
        void EndUpdate();
        void SetBounds(int32_t left, int32_t top, int32_t height, int32_t width);
        void SetLeft(int32_t value) { SetBounds(value, FTop, FHeight, FWidth); }
        void SetTop(int32_t value) { SetBounds(FLeft, value, FHeight, FWidth); }
        void SetHeight(int32_t value) { SetBounds(FLeft, FTop, value, FWidth); }
        void SetWidth(int32_t value) { SetBounds(FLeft, FTop, FHeight, value); }
        QRect GetBoundsRect() const { return QRect(FLeft, FTop, FWidth, FHeight); }
        int32_t Left() const { return FLeft; }
        int32_t Top() const { return FTop; }
        int32_t Height() const { return FHeight; }
        int32_t Width() const { return FWidth; }

        // Raised while values are taken from a document or a file: nothing is marked or saved.
        bool Loading = false;

    protected:
        virtual bool GetModified() const = 0;
        virtual void Changed() { SaveIfNeeded(); }
        virtual void Save() = 0;
        void SaveIfNeeded();

    private:
        std::shared_ptr<TXMLDocument> FDocument;
        TXMLWindowType* FNode = nullptr;
        int32_t FUpdateCount = 0;
        int32_t FHeight = 0, FWidth = 0, FLeft = 0, FTop = 0;
    };
    // A window whose position belongs to the store: a change marks the store and queues its deferred save.
    class TCustomStaticWindowProperties : public TCustomWindowProperties {
    public:
        explicit TCustomStaticWindowProperties(TDBUserPreferences* owner) : Owner(owner) {}
        TDBUserPreferences* Owner;

    protected:
        bool GetModified() const override;
        void Changed() override;
        void Save() override;
    };
    class TStaticWindowProperties : public TCustomStaticWindowProperties {
    public:
        using TCustomStaticWindowProperties::TCustomStaticWindowProperties;
    };
    class TPageWindowProperties : public TCustomStaticWindowProperties {
    public:
        using TCustomStaticWindowProperties::TCustomStaticWindowProperties;
    };

    // The operator's window layouts (settings/DBLayoutList.h).
    class TDBLayoutList;
    class TXMLLayout;
    class TLayoutWindowProperties;

    TDBUserPreferences();
    ~TDBUserPreferences();
    TDBUserPreferences(const TDBUserPreferences&) = delete;
    TDBUserPreferences& operator=(const TDBUserPreferences&) = delete;

    void ClearChangeEvents();
    void SetupDefaultValues();
    // First-use values from the two settings files.
    void LoadHistoricValues();
    void Reset();
    // Fills the store from a PREFS record; nullptr does nothing. Runs on the main thread: called from
    // another thread it waits there until the main thread has loaded the record.
    void LoadPreferences(const TICDUserPreferencesDetails* record);
    // Writes the preferences into the document and sends the record, when modified.
    void UpdateSettings();
    void LogSettings();

    // Setters: each changes its field only when the value differs and then marks the store modified.
    // An index outside the table changes nothing and is logged.
    void SetBoolValue(uint8_t index, bool value);
    void SetIntValue(uint8_t index, int32_t value);
    void SetStrValue(uint8_t index, const QString& value);
    void SetColour(TColourPropertyAccessSpecifiers which, int32_t colour);
    void SetDirectTransfer(TDirectTransferMode value);
    void SetPhoneticAccuracyLevel(TPhoneticAccuracy value);
    void SetAutoHoldOption(bool skip, TAutoHoldOption value);
    // The objects of the list are display columns.
    void SetAlternateNumbersOrder(const QList<TDisplayColumn*>& columns);
    void SetAlternateNumbersColumns(const TDisplayColumnList& columns);
    // From captions of number types, or from display columns named by such captions.
    void UpdateIntNumberPriority(const QStringList& captions);
    void UpdateExtNumberPriority(const QStringList& captions);
    void UpdateFieldHeadersSettings();
    void UpdateAlternateNumbersSettings();
    // Column widths of a list view: the speed-dial view's under "SpeedDialCols", any other's under
    // "HeldCallsCols". The view is given as its column widths.
    void UpdateColumnWidths(bool speedDialView, const QList<int32_t>& widths);
    // The stored widths for columns 1..count-1, when exactly as many are stored as the view has columns.
    bool ApplyColumnWidths(bool speedDialView, QList<int32_t>& widths);
    void SetCustomColours(const QString& commaText);
    void LoadHistoricDefaultAlternateValues();

    // Getters that combine a stored value with the session.
    bool GetDisplayCallRelatedParkDevices() const;
    bool GetToggleCallFilter() const;
    bool GetViewQueuesStats() const;
    bool GetViewSerialCalls() const;
    bool GetOneKeyPersonalCallPark() const;
    // Logged in, a layout active with its call-park area visible, and the role offers call park.
    bool GetViewParkDevices() const;
    // AutoHoldOption while the park devices are in view or when asked for (1); otherwise hold.
    TAutoHoldOption GetAutoHoldOption(int32_t option) const;
    bool GetPresenceStatusPrompt() const;
    bool GetPhoneticSearch() const;
    bool GetUseANDSearching() const;
    bool GetAutoMute() const { return AutoMuteOnSearch || AutoMuteOnNumerics || AutoMuteOnDirectory; }
    bool CheckAutoRecordMode(int32_t callCategory) const;
    bool IsDirectTransfer(const QString& number) const;

    std::unique_ptr<TXMLUserPreferences> XMLPreferences;
    // The preferences the document holds, and those of the presence view it does not
    // (settings/UserPreferenceFields.h).
    XML_FIELD_DECLARATIONS(USERPREFS_FIELDS)
    XML_FIELD_DECLARATIONS(USERPREFS_MEMORY_FIELDS)
    // The delay before a typed search starts: the preference's own when delayed, else the settings'.
    int32_t KeyPressSearchDelay = 0;
    std::array<uint8_t, 7> InternalNumberPriority{};
    std::array<uint8_t, 6> ExternalNumberPriority{};
    // Edited in place by the settings dialog: every change sets Modified.
    TNotifyStringList QueueColours;  // name=value
    TNotifyStringList CustomColours; // name=value
    TNotifyStringList SecondarySort; // name=value
    std::unique_ptr<TDisplayColumnList> AlternateNumbersOrder;
    bool Modified = false;
    TRecordSaver RecordSaver;
    bool PrefsLoaded = false;
    // Session values set by the CT server's environment properties; not stored.
    bool DefaultBLFToLineState = true, DefaultUseDeviceName = false;
    std::unique_ptr<TMultiLineDisplayColumnList> AvailableAlternateColumns;
    std::unique_ptr<TMultiLineDisplayColumnList> AlternateNumbersColumns;
    // The alternate-number columns the lists show: the operator's columns that his role offers, or his
    // columns themselves until those are worked out.
    const TMultiLineDisplayColumnList* ShownAlternateColumns() const;
    std::unique_ptr<TNotifyChangeList> PreDefinedContentFields;
    std::unique_ptr<TDBLayoutList> LayoutList;
    std::unique_ptr<TDBAutoConnectSettings> AutoConnectSettings;
    std::unique_ptr<TStaticWindowProperties> CrosstabWindow;
    std::unique_ptr<TPageWindowProperties> PageWindow;

private:
    void LoadPreferencesOnMainThread(const TICDUserPreferencesDetails& record);
    // The steps of the field table, in its order.
    void TakeLayoutAndScreenSize(TXMLUserPreferencesType* root);
    void ReadShowCallRoutingTag(TXMLUserPreferencesType* root);
    void ReadAutoConnect(TXMLUserPreferencesType* root);
    void WriteAutoConnect(TXMLUserPreferencesType* root);
    void ReadColourLists(TXMLUserPreferencesType* root);
    void WriteLists(TXMLUserPreferencesType* root);
    void TakeKeyPressSearchDelay(TXMLUserPreferencesType* root);
    void RefuseClassicStyle(TXMLViewType* view);
    void ReadPresenceSwitches(UserPrefsXMLU::TXMLPresenceType* presence);
    void ReadWindowsAndColumns(TXMLUserPreferencesType* root);
    void WritePrioritiesAndWindows(TXMLUserPreferencesType* root);
    void WriteSettingsToXML(TXMLUserPreferencesType* root);
    void ClearRecordIdentity();
    void ListChanged() { Modified = true; }
    void WireChangeEvents();
    void FillDefaultAlternateNumbersOrder();
    void LoadAlternateNumbersFromXML(TXMLUserPreferencesType* root);
    void LoadFieldHeadersFromXML(TXMLUserPreferencesType* root);
    void LoadPreDefinedContentFieldsFromXML(TXMLUserPreferencesType* root);
    void UpdateCustomColoursSettings(TXMLUserPreferencesType* root);
    void SetupLine2Columns(TMultiLineDisplayColumnList& columns, TXMLMultiLineColumnsType* element);
    template <size_t N>
    void RetrieveNumberPriority(std::array<uint8_t, N>& target, TXMLNumberPriorityType* list,
                                const uint8_t (&defaults)[N]);
    template <size_t N>
    void ApplyNumberPriority(std::array<uint8_t, N>& target, const QStringList& items,
                             const uint8_t (&defaults)[N], TXMLNumberPriorityType* list);
    void ReportUndefinedIndex(const char* routine, const QString& index) const;
    void ReplaceAlternateNumbersOrder(const QList<TDisplayColumn*>& columns);
};

// The console's one preference store; created by the main window.
extern std::unique_ptr<TDBUserPreferences> G_DBUserPreferences;

// The layout list the store owns, complete wherever the store is.
#include "settings/DBLayoutList.h"
