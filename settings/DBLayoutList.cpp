/*
 * Keeps the operator's window layouts as records and moves them between stored text, a parsed
 * Layout document and the live main window. LoadLayout turns a record into a layout with its
 * document; ActivateLayout saves the outgoing layout, finds or creates the next one and puts its
 * docking and bounds on the window. Later changes to a window or area mark the layout modified and
 * queue a deferred event, while SaveLayout rebuilds the text and sends it. Values taken from the
 * document are set with Loading on, so they do not count as changes.
 */
#include "settings/DBLayoutList.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "settings/DBUserPreferencesParts.h"
#include "settings/DockLayoutText.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/SessionEnvironment.h"

#include <atomic>

using dbuserprefs::Session;
using dbuserprefs::Trace;

namespace {

// A borrowed pointer. The atomic protects the pointer alone and not the lifetime of the window
// behind it, which is why the window has to clear it before it goes.
std::atomic<ILayoutMainWindow*> GMainWindow{nullptr};

// The one layout type that needs no undocking permission; a new record without a type is saved
// under it.
const QString kSingleWindow = QStringLiteral("SWLYT");
constexpr int32_t kSaveDelayMS = 5000;

// Queues the deferred layout save; nothing while the runtime events thread does not exist.
void QueueLayoutUpdate(int32_t delayMS) {
    GP_Service<IPreferenceEvents>().AddOfflineEvent(IPreferenceEvents::DelayedLayoutUpdate, delayMS);
}

QRect PrimaryWorkArea() {
    const QRect area = GP_Service<IPreferenceScreen>().PrimaryWorkArea();
    // Without a valid screen area a fixed one is assumed, so that the sizes derived from it stay
    // positive: 1024 - 100 gives a width of 924.
    return area.isValid() ? area : QRect(0, 0, 1024, 768);
}

// Holds the activation of other windows for the life of the guard.
class TActivationGuard {
public:
    explicit TActivationGuard(ILayoutMainWindow* window) : FWindow(window) {
        if (FWindow) FWindow->SetWindowActivationRefused(true);
    }
    ~TActivationGuard() {
        // Runs on every way out of ActivateLayout, its early returns and exceptions included, so
        // the refusal cannot outlast the call.
        if (FWindow) FWindow->SetWindowActivationRefused(false);
    }
    TActivationGuard(const TActivationGuard&) = delete;
    TActivationGuard& operator=(const TActivationGuard&) = delete;

private:
    // Taken once, so the release goes to the window that got the refusal even if another is
    // registered meanwhile.
    ILayoutMainWindow* FWindow;
};

} // namespace

void GP_SetLayoutMainWindow(ILayoutMainWindow* window) {
    GMainWindow.store(window);
}

ILayoutMainWindow* GP_GetLayoutMainWindow() {
    return GMainWindow.load();
}

QString DefaultMainWindowLayout(bool legacySize) {
    ILayoutMainWindow* window = GP_GetLayoutMainWindow();
    const QRect area = window ? window->MainWindowWorkArea() : PrimaryWorkArea();
    // A 1920 x 1040 work area at 0,0 gives 1820 x 940, placed at 50,50.
    const int32_t w = area.width() - 100;
    const int32_t h = area.height() - 100;
    int32_t state = 1, width = w, height = h;
    if (legacySize && QelStartupCfg) {
        state = QelStartupCfg->StartMaximized ? 1 : 0;
        width = QelStartupCfg->StartWidth;
        // The start width is taken from 200 up to what fits. With a work area 1920 wide at left 0,
        // w is 1820: a width of 1770 is kept, as 1770 + 50 is not above 1820, and 1771 falls back
        // to 1820.
        if (width < 200 || w < width + area.left() + 50) width = w;
        height = QelStartupCfg->StartHeight;
        if (height < 200 || h < height + area.top() + 50) height = h;
    }
    return QStringLiteral(
               "<Layout><MainWindow State=\"%1\" Visible=\"true\" Top=\"%2\" Left=\"%3\" Width=\"%4\" "
               "Height=\"%5\"/></Layout> ")
        .arg(state)
        .arg(area.top() + 50)
        .arg(area.left() + 50)
        .arg(width)
        .arg(height);
}

// ---------------------------------------------------------------------------- TLayoutWindowProperties

void TDBUserPreferences::TLayoutWindowProperties::SetVisible(bool value) {
    // An equal value returns before the node or the layout is touched, so applying the same state
    // again marks nothing.
    if (value == FVisible) return;
    FVisible = value;
    if (Node()) Node()->SetVisible(value);
    Changed();
}

void TDBUserPreferences::TLayoutWindowProperties::SetState(uint8_t value) {
    if (value == FState) return;
    FState = value;
    if (Node()) Node()->SetState(value);
    Changed();
}

// Takes the element's values through the ordinary setters while Loading is on, which keeps Changed
// and Save from treating them as the operator's. The node is read at once and must not be null.
void TDBUserPreferences::TLayoutWindowProperties::SetupFromNode(std::shared_ptr<TXMLDocument> document,
                                                                TXMLWindowType* node) {
    Loading = true;
    try {
        // Binding comes before the setters, or they would write the new values into the element
        // bound before.
        Bind(std::move(document), node);
        SetVisible(node->Visible());
        SetState(static_cast<uint8_t>(node->State()));
        // SetBounds takes the height before the width; all four are integers, so a swap would
        // compile.
        SetBounds(node->Left(), node->Top(), node->Height(), node->Width());
    } catch (...) {
        // Loading has to go off on failure too, or later changes by the operator would never mark
        // the layout.
        Loading = false;
        throw;
    }
    Loading = false;
}

bool TDBUserPreferences::TLayoutWindowProperties::GetModified() const {
    // The windows and areas have no flag of their own: they share the layout's, since its record
    // is saved as a whole.
    return Layout && Layout->Modified;
}

void TDBUserPreferences::TLayoutWindowProperties::Changed() {
    // The mark has to be set before the base class acts, because SaveIfNeeded does nothing while
    // GetModified is false.
    if (Layout && !Loading && !Layout->Loading) Layout->Modified = true;
    TCustomWindowProperties::Changed();
}

void TDBUserPreferences::TLayoutWindowProperties::Save() {
    // Only queues the event. Between BeginUpdate and EndUpdate of the layout nothing is queued
    // here; the outermost EndUpdate then does it once for the whole batch.
    if (!Loading && Layout && Layout->UpdateCount == 0) QueueLayoutUpdate(kSaveDelayMS);
}

// ------------------------------------------------------------------------------------------ TXMLLayout

TDBUserPreferences::TXMLLayout::TXMLLayout()
    : MainWindow(std::make_unique<TLayoutWindowProperties>(this)),
      QueueArea(std::make_unique<TLayoutWindowProperties>(this)),
      QueueCallsArea(std::make_unique<TLayoutWindowProperties>(this)),
      ActiveCallsArea(std::make_unique<TLayoutWindowProperties>(this)),
      DirectoryArea(std::make_unique<TLayoutWindowProperties>(this)),
      BottomDirectoryArea(std::make_unique<TLayoutWindowProperties>(this)),
      CallProgressArea(std::make_unique<TLayoutWindowProperties>(this)),
      CallParkArea(std::make_unique<TLayoutWindowProperties>(this)),
      SpeedDialArea(std::make_unique<TLayoutWindowProperties>(this)),
      SidebarArea(std::make_unique<TLayoutWindowProperties>(this)),
      CallHistoryArea(std::make_unique<TLayoutWindowProperties>(this)) {}

TDBUserPreferences::TXMLLayout::~TXMLLayout() = default;

void TDBUserPreferences::TXMLLayout::EndUpdate() {
    // A surplus call leaves the count at 0, and a modified layout is still queued.
    if (UpdateCount > 0) --UpdateCount;
    if (UpdateCount == 0 && Modified) QueueSave(kSaveDelayMS);
}

void TDBUserPreferences::TXMLLayout::SetModified() {
    Modified = true;
    // Queued whatever UpdateCount is, unlike QueueSave.
    QueueLayoutUpdate(kSaveDelayMS);
}

void TDBUserPreferences::TXMLLayout::QueueSave(int32_t delayMS) {
    if (Modified && UpdateCount == 0) QueueLayoutUpdate(delayMS);
}

// Text and flag are set together so that they keep step. Only a text whose first eight characters
// are the Layout tag is legacy. GetXMLText puts at least a CR LF in front of the document, so a
// legacy layout stops being one with its first save.
void TDBUserPreferences::TXMLLayout::SetLayoutText(const QString& text) {
    Data_Value = text;
    IsLegacyText = text.left(8) == QLatin1String("<Layout>");
}

// The docking part is read from the live window and not from the stored text, so the result is
// right only for the layout that the window shows at the time.
QString TDBUserPreferences::TXMLLayout::GetXMLText() {
    ILayoutMainWindow* window = GP_GetLayoutMainWindow();
    QString dock;
    try {
        // A failure here leaves the docking part empty; the Layout document is still returned.
        if (window) dock = window->GetDockLayoutXML();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("GP_Get_LMD_LayoutXML"));
    }
    return dock + QStringLiteral("\r\n") + (Root ? Root->XML() : QString());
}

void TDBUserPreferences::TXMLLayout::InitialiseXML(QString& layoutXML) {
    try {
        if (Data_Value.isEmpty()) {
            // An empty text means a new layout. The start size counts only for the single window,
            // and only when the current-user settings held dimensions.
            layoutXML = DefaultMainWindowLayout(Data_Type == kSingleWindow && QelStartupCfg &&
                                                QelStartupCfg->RegDimensionsFound);
        } else {
            layoutXML = GP_ExtractXMLElement(Data_Value, QStringLiteral("Layout"));
            // A text without a Layout element, such as docking XML alone, gets the default bounds
            // but not the start size.
            if (layoutXML.isEmpty()) layoutXML = DefaultMainWindowLayout(false);
        }
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.TXMLLayout.InitialiseXML"));
    }
}

void TDBUserPreferences::TXMLLayout::PrepareXML(const QString& layoutXML) {
    try {
        TBoundXMLDocument<TXMLLayoutType> bound = LoadLegacyLayoutXML(layoutXML);
        // Root is a plain pointer into the document, so the shared pointer is kept beside it to
        // hold the tree alive.
        FLayoutDocument = bound.Document;
        Root = bound.Root;
        SetDocument(bound.Document, bound.Root);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.TXMLLayout.PrepareXML"));
    }
}

void TDBUserPreferences::TXMLLayout::SetupWindowPropertiesFromXML() {
    // Without a parsed document the windows keep the values they have.
    if (!Root) return;
    MainWindow->SetupFromNode(FLayoutDocument, Root->MainWindow());
    // For any other text only the main window comes from the document; ActivateLayout then takes
    // the areas' visibility from the real panels through SyncAreaVisibility.
    if (!IsLegacyText) return;
    // The call history area came after the legacy form: it is never taken from the document.
    const std::pair<TLayoutWindowProperties*, TXMLWindowType*> areas[] = {
        {QueueArea.get(), Root->QueueArea()},
        {QueueCallsArea.get(), Root->QueueCallsArea()},
        {ActiveCallsArea.get(), Root->ActiveCallsArea()},
        {DirectoryArea.get(), Root->DirectoryArea()},
        {BottomDirectoryArea.get(), Root->BottomDirectoryArea()},
        {CallProgressArea.get(), Root->CallProgressArea()},
        {CallParkArea.get(), Root->CallParkArea()},
        {SpeedDialArea.get(), Root->SpeedDialArea()},
        {SidebarArea.get(), Root->SidebarArea()},
    };
    for (const auto& [area, node] : areas)
        area->SetupFromNode(FLayoutDocument, node);
}

void TDBUserPreferences::TXMLLayout::SaveLayout() {
    try {
        // Set by the step that fills the record and read by the step that sends it, so the sending
        // relies on the filling having run.
        bool newRecord = false;
        RecordSaver.Save(
            Modified, [this] { return GP_CanSendOperatorRecords() && !InBulkUpdate(); },
            [&] {
                // An empty key means that the server has no record yet: owner and type are filled
                // in. An existing record keeps its own.
                newRecord = PKID.isEmpty();
                if (newRecord) {
                    User_Unique = GP_OperatorClientReference();
                    User_Type = QStringLiteral("Qel");
                    Data_Unique.clear();
                    if (Data_Type.isEmpty()) Data_Type = kSingleWindow;
                }
                // The text is built only now, so changes made during the five seconds of delay go
                // into the same save.
                SetLayoutText(GetXMLText());
            },
            [&] {
                if (!newRecord) return UpdateDBXML();
                const bool sent = GP_UpdateUserPreferences(upiUpdateUserPreferences, *this, false);
                // With the key filled in, the next save updates this record; left empty, it would
                // be taken for a new one again.
                if (sent && PKID.isEmpty()) PKID = GP_OperatorEventAgentReference();
                return sent;
            });
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.TXMLLayout.SaveLayout"));
    }
}

// --------------------------------------------------------------------------------------- TDBLayoutList

TDBUserPreferences::TDBLayoutList::~TDBLayoutList() {
    Clear();
}

// Nothing is saved here: a layout's unsent changes go with it.
void TDBUserPreferences::TDBLayoutList::Clear() {
    UserLastActiveLayout.clear();
    SingleWindowMode = true;
    // Reset first, because it points at an element of Layouts and would dangle once that is
    // destroyed.
    ActiveLayout = nullptr;
    while (!Layouts.empty())
        Layouts.pop_back();
}

void TDBUserPreferences::TDBLayoutList::ClearIfNotOwner() {
    try {
        // Only the active layout's owner is compared. With no active layout the list is cleared,
        // even for the same operator.
        if (ActiveLayout && ActiveLayout->User_Unique == GP_OperatorClientReference()) return;
        Clear();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.TDBLayoutList.ClearIfNotOwner"));
    }
}

// LoadLayout turns away equal keys but not equal types; where two records share a type, the one
// loaded first is found.
int32_t TDBUserPreferences::TDBLayoutList::IndexOfType(const QString& type) const {
    for (size_t i = 0; i < Layouts.size(); ++i)
        if (Layouts[i]->Data_Type == type) return static_cast<int32_t>(i);
    return -1;
}

int32_t TDBUserPreferences::TDBLayoutList::IndexOfPKID(const QString& pkid) const {
    for (size_t i = 0; i < Layouts.size(); ++i)
        if (Layouts[i]->PKID == pkid) return static_cast<int32_t>(i);
    return -1;
}

TDBUserPreferences::TXMLLayout*
TDBUserPreferences::TDBLayoutList::LoadLayout(const TICDUserPreferencesDetails& record) {
    try {
        // A layout not saved yet has no key: only a key the server gave makes a record a duplicate.
        if (!record.PKID.isEmpty() && IndexOfPKID(record.PKID) >= 0) return nullptr;
        auto layout = std::make_unique<TXMLLayout>();
        layout->PKID = record.PKID;
        layout->User_Unique = record.User_Unique;
        layout->User_Type = record.User_Type;
        layout->Data_Unique = record.Data_Unique;
        // Has to be set before InitialiseXML, which looks at the type to choose the default size.
        layout->Data_Type = record.Data_Type;
        layout->SetLayoutText(record.Data_Value);
        QString layoutXML;
        layout->InitialiseXML(layoutXML);
        // InitialiseXML and PrepareXML log their own failures, so a layout whose XML cannot be
        // parsed is still listed, with Root null.
        layout->PrepareXML(layoutXML);
        // The list holds pointers, so the layout's address, and with it ActiveLayout, stays valid
        // when the vector grows.
        Layouts.push_back(std::move(layout));
        return Layouts.back().get();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.TDBLayoutList.LoadLayout"));
        return nullptr;
    }
}

bool TDBUserPreferences::TDBLayoutList::ActivateLayout(const QString& type, bool& createNew,
                                                       bool forceReset) {
    bool result = false;
    ILayoutMainWindow* window = GP_GetLayoutMainWindow();
    try {
        Trace(QStringLiteral("TDBLayoutList.ActivateLayout"),
              "Activating layout: " + type + "\",\"Create New: " + GP_GetStringValue(createNew) +
                  "\",\"pForceReset: " + GP_GetStringValue(forceReset));
        TActivationGuard guard(window);
        const ISessionEnvironment* session = Session();
        // Other types need a session that permits undocking, so without a session they are
        // refused. The layout active until now stays active and is not saved.
        if (type != kSingleWindow && !(session && session->UndockPermitted())) {
            Trace(QStringLiteral("TDBLayoutList.ActivateLayout"),
                  "Cannot activate layout " + type + ", role doesnt permit undocking ");
            return false;
        }
        // Has to happen while the outgoing layout is still on the window: after SetDockLayoutXML
        // below, its record would receive the docking of the new one.
        if (ActiveLayout) ActiveLayout->SaveLayout();

        const int32_t index = IndexOfType(type);
        if (index >= 0) {
            ActiveLayout = Layouts[static_cast<size_t>(index)].get();
            createNew = false;
        } else if (createNew) {
            // Only the type is filled in. The empty text makes InitialiseXML use the default
            // bounds, and the empty key makes the first save add a record.
            TICDUserPreferencesDetails record;
            record.Data_Type = type;
            TXMLLayout* layout = LoadLayout(record);
            if (!layout) return false;
            ActiveLayout = layout;
            ActiveLayout->Modified = true;
        } else {
            return false;
        }
        // From here on the layout counts as activated: an exception while it is applied to the
        // window is logged and true is still returned.
        result = true;

        const QString active = ActiveLayout->GetLayoutType();
        if (Owner && Owner->DBLastActiveLayout != active) {
            Owner->DBLastActiveLayout = active;
            Owner->Modified = true;
        }
        UserLastActiveLayout = type;
        SingleWindowMode = type == kSingleWindow;

        QString dockXML;
        if (!forceReset)
            dockXML = GP_ExtractXMLElement(ActiveLayout->GetLayoutText(), QStringLiteral("sitelist"));
        // A layout without docking text, such as one just created, is treated like a forced reset.
        if (forceReset || dockXML.isEmpty()) {
            bool anyPanelFloating = false;
            ApplyDefaultLayout(anyPanelFloating, dockXML);
        } else if (InsertCallHistoryPanel(dockXML)) {
            ActiveLayout->Modified = true;
            Trace(QStringLiteral("TDBLayoutList.ActivateLayout"),
                  QStringLiteral("Inserted new ContactHistory panel"));
        }

        if (window) window->SuspendDockPanelEvents(true);
        ActiveLayout->SetupWindowPropertiesFromXML();
        TLayoutWindowProperties& main = *ActiveLayout->MainWindow;
        // A zero size is replaced from the monitor nearest the stored position: a work area 1920
        // wide gives a width of 1820. Each dimension is replaced on its own, so a stored width
        // survives a missing height.
        if (main.Width() == 0 || main.Height() == 0) {
            const QRect area =
                window ? window->WorkAreaNear(QPoint(main.Left(), main.Top())) : PrimaryWorkArea();
            if (main.Width() == 0) main.SetWidth(area.width() - 100);
            if (main.Height() == 0) main.SetHeight(area.height() - 100);
        }
        if (window) {
            window->SetWindowPlacement(main.State() == 1, main.GetBoundsRect());
            window->SetDockLayoutXML(dockXML);
        }
        // Has to follow SetDockLayoutXML, since it reads the panels' visibility. For legacy text
        // the areas already have theirs from the document.
        if (!ActiveLayout->IsLegacyText) SyncAreaVisibility();
        if (window) {
            window->SuspendDockPanelEvents(false);
            window->UpdateViewPanelActions();
        }
        Trace(QStringLiteral("TDBLayoutList.ActivateLayout"), QStringLiteral("Activated"));
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.TDBLayoutList.ActivateLayout"));
    }
    return result;
}

void TDBUserPreferences::TDBLayoutList::ApplyDefaultLayout(bool& anyPanelFloating, QString& dockXML) {
    anyPanelFloating = false;
    const ISessionEnvironment* session = Session();
    try {
        // The role's layout is used only in version 1. No session, no role layout, another version
        // or an exception leads to the built-in one.
        QString roleData;
        int32_t roleVersion = -1;
        dockXML = session && session->GetRoleLayout(roleData, roleVersion) && roleVersion == 1
                      ? roleData
                      : kDefaultDockLayoutXML;
    } catch (...) {
        dockXML = kDefaultDockLayoutXML;
    }
    ILayoutMainWindow* window = GP_GetLayoutMainWindow();
    // Without a window the caller still gets the chosen text in dockXML.
    if (!window || !ActiveLayout) return;
    window->SuspendDockPanelEvents(true);
    window->SetDockLayoutXML(dockXML);
    for (TLayoutPanel panel :
         {lpDirectories, lpContactSidebar, lpSpeedDial, lpParkDevices, lpQueueList, lpHoldQueueList})
        if (window->PanelFloating(panel)) anyPanelFloating = true;

    const bool historyAvailable = session && session->CallHistoryAvailable();
    // Set before the side bar is worked out, which is shown only together with the directory.
    ActiveLayout->DirectoryArea->SetVisible(window->PanelVisible(lpDirectories));
    ActiveLayout->CallHistoryArea->SetVisible(historyAvailable && window->PanelVisible(lpCallHistory));

    const bool sidebar = window->PanelVisible(lpContactSidebar) && session &&
                         session->ContactSidebarAvailable() && ActiveLayout->DirectoryArea->Visible() &&
                         window->DirectoryPreferencesShowSidebar();
    // The result goes to the panel and the area alike, so that the two agree.
    window->SetPanelVisible(lpContactSidebar, sidebar);
    ActiveLayout->SidebarArea->SetVisible(sidebar);

    // The role stands in for the start setting only; the panel must still be visible in the
    // docking and the session must offer speed dial.
    const bool speedDial = window->PanelVisible(lpSpeedDial) && session && session->SpeedDialAvailable() &&
                           ((QelStartupCfg && QelStartupCfg->DisplaySpeedDial) || session->IsVIOCRole());
    window->SetPanelVisible(lpSpeedDial, speedDial);
    ActiveLayout->SpeedDialArea->SetVisible(speedDial);

    const bool park = window->PanelVisible(lpParkDevices) && QelStartupCfg &&
                      QelStartupCfg->DisplayCallPark && session && session->CallParkAvailable();
    window->SetPanelVisible(lpParkDevices, park);
    ActiveLayout->CallParkArea->SetVisible(park);

    // Position 32 in the table of SetBoolValue is ViewCallControlTB.
    if (Owner && QelStartupCfg) Owner->SetBoolValue(32, QelStartupCfg->DisplayCallControlToolbar);
    window->SuspendDockPanelEvents(false);
    // Read back after panels were shown or hidden: the caller applies dockXML again, and the text
    // put in above would undo those changes.
    dockXML = window->GetDockLayoutXML();
}

// Reads the panels without changing them. SetVisible runs outside Loading here, so an area that
// differs from its panel marks the layout modified.
void TDBUserPreferences::TDBLayoutList::SyncAreaVisibility() {
    ILayoutMainWindow* window = GP_GetLayoutMainWindow();
    if (!window || !ActiveLayout) return;
    const ISessionEnvironment* session = Session();
    ActiveLayout->SpeedDialArea->SetVisible(window->PanelVisible(lpSpeedDial));
    ActiveLayout->QueueArea->SetVisible(window->PanelVisible(lpQueueList));
    ActiveLayout->DirectoryArea->SetVisible(window->PanelVisible(lpDirectories));
    ActiveLayout->CallParkArea->SetVisible(window->PanelVisible(lpParkDevices));
    ActiveLayout->SidebarArea->SetVisible(window->PanelVisible(lpContactSidebar));
    ActiveLayout->CallHistoryArea->SetVisible(session && session->CallHistoryAvailable() &&
                                              window->PanelVisible(lpCallHistory));
}

void TDBUserPreferences::TDBLayoutList::SaveActiveLayout() {
    if (ActiveLayout) ActiveLayout->SaveLayout();
}
