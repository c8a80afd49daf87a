#pragma once
// The operator's window layouts: one user-preference record per layout type ("SWLYT" single window,
// "MWLYT" with floating panels), each holding the main window's docking layout ("sitelist" XML) followed
// by the Layout document with the main window's bounds and the areas' visibility. The list, owned by the
// preference store, activates a layout on the main window and saves the active one 5 s after it changes.
// Main thread only.

#include "settings/DBUserPreferences.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The main window's dock panels that the layouts read and set.
enum TLayoutPanel : uint8_t {
    lpDirectories,
    lpContactSidebar,
    lpSpeedDial,
    lpParkDevices,
    lpQueueList,
    lpHoldQueueList,
    lpCallHistory
};

// What the layouts do to the main window; the main window implements it, tests use a fake.
class ILayoutMainWindow {
public:
    virtual ~ILayoutMainWindow() = default;
    // The docking layout as text, lines joined by CR LF; empty on failure.
    virtual QString GetDockLayoutXML() = 0;
    virtual void SetDockLayoutXML(const QString& text) = 0;
    // True detaches the dock panels' handlers so that layout changes made here are not the operator's.
    virtual void SuspendDockPanelEvents(bool suspend) = 0;
    virtual void UpdateViewPanelActions() = 0;
    virtual bool PanelVisible(TLayoutPanel panel) = 0;
    virtual bool PanelFloating(TLayoutPanel panel) = 0;
    virtual void SetPanelVisible(TLayoutPanel panel, bool visible) = 0;
    // The work area of the monitor nearest the main window (the primary one when there is none).
    virtual QRect MainWindowWorkArea() = 0;
    // The work area of the monitor nearest the point (the screen's when there is none).
    virtual QRect WorkAreaNear(const QPoint& point) = 0;
    // Maximised or normal, with the normal bounds.
    virtual void SetWindowPlacement(bool maximised, const QRect& normalBounds) = 0;
    // True refuses the activation of other windows while layouts are applied.
    virtual void SetWindowActivationRefused(bool refused) = 0;
    // The directory preferences do not exist yet or show the contact side bar.
    virtual bool DirectoryPreferencesShowSidebar() = 0;
};

// Registered by the main window when it is created and cleared before it goes; nullptr until then.
void GP_SetLayoutMainWindow(ILayoutMainWindow* window);
ILayoutMainWindow* GP_GetLayoutMainWindow();

// The Layout document text for a layout that has none: the main window 50 pixels inside the work area,
// 100 pixels smaller, maximised; with the legacy size the start size and state of the current-user
// settings where they fit.
QString DefaultMainWindowLayout(bool legacySize);

// A window or area of a layout: a change marks the layout modified and queues its deferred save.
class TDBUserPreferences::TLayoutWindowProperties : public TDBUserPreferences::TCustomWindowProperties {
public:
    explicit TLayoutWindowProperties(TXMLLayout* layout) : Layout(layout) {}
    uint8_t State() const { return FState; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    void SetState(uint8_t value);
    // Binds the element and takes its values without marking anything.
    void SetupFromNode(std::shared_ptr<TXMLDocument> document, TXMLWindowType* node);

    TXMLLayout* Layout;

protected:
    bool GetModified() const override;
    void Changed() override;
    void Save() override;

private:
    uint8_t FState = 0; // 1: maximised, for the main window
    bool FVisible = true;
};

class TDBUserPreferences::TXMLLayout : public TCustomXMLPreferences {
public:
    TXMLLayout();
    ~TXMLLayout() override;

    void BeginUpdate() { ++UpdateCount; }
    void EndUpdate();
    // Marks the layout changed by the operator and queues its save.
    void SetModified();
    void QueueSave(int32_t delayMS);
    QString GetLayoutText() const { return Data_Value; }
    QString GetLayoutType() const { return Data_Type; }
    void SetLayoutText(const QString& text);
    // The current docking layout, CR LF, and the Layout document; colons are sent as they are.
    QString GetXMLText() override;
    // The Layout document part of the stored text, or a default one.
    void InitialiseXML(QString& layoutXML);
    // Parses the Layout document; on failure logs and keeps the previous one.
    void PrepareXML(const QString& layoutXML);
    void SetupWindowPropertiesFromXML();
    void SaveLayout();

    TXMLLayoutType* Root = nullptr;
    bool Modified = false;
    TRecordSaver RecordSaver;
    int32_t UpdateCount = 0;
    bool IsLegacyText = false; // the stored text is the Layout document alone
    std::unique_ptr<TLayoutWindowProperties> MainWindow, QueueArea, QueueCallsArea, ActiveCallsArea,
        DirectoryArea, BottomDirectoryArea, CallProgressArea, CallParkArea, SpeedDialArea, SidebarArea,
        CallHistoryArea;

private:
    std::shared_ptr<TXMLDocument> FLayoutDocument;
};

class TDBUserPreferences::TDBLayoutList {
public:
    explicit TDBLayoutList(TDBUserPreferences* owner) : Owner(owner) {}
    ~TDBLayoutList();
    TDBLayoutList(const TDBLayoutList&) = delete;
    TDBLayoutList& operator=(const TDBLayoutList&) = delete;

    void Clear();
    // Keeps the layouts when the same operator logs in again.
    void ClearIfNotOwner();
    int32_t IndexOfType(const QString& type) const;
    int32_t IndexOfPKID(const QString& pkid) const;
    // The new layout; nullptr when one with the record's (non-empty) key is listed already, or on failure.
    TXMLLayout* LoadLayout(const TICDUserPreferencesDetails& record);
    // True when a layout of the type was activated; createNew is cleared when one existed.
    bool ActivateLayout(const QString& type, bool& createNew, bool forceReset);
    void ApplyDefaultLayout(bool& anyPanelFloating, QString& dockXML);
    void SyncAreaVisibility();
    void SaveActiveLayout();

    std::vector<std::unique_ptr<TXMLLayout>> Layouts;
    TXMLLayout* ActiveLayout = nullptr;
    TDBUserPreferences* Owner;
    QString UserLastActiveLayout;
    bool SingleWindowMode = true;
};
