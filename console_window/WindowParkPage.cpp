/*
 * Builds the park area and carries out its commands: parking, paging, holding with notes, and
 * dropping a call on a park device. Some commands act at once; others post a TCallWindowEvent,
 * which HandleCallMessage later picks up to open the dialog, so what the second half needs travels
 * in the event or in the FHoldNotes fields. The modal dialogs record themselves and mostly their
 * call id before exec, so that the Close methods can end the right one while it is open. A drag
 * takes its own path, from eventFilter through HandleParkDrag and DropAction to GP_ParkDropAction,
 * and then triggers the same park actions as the tool bar.
 */
#include "console_window/WindowParkPage.h"

#include "core/gui/ColWidthChangeListBox.h"

#include "call_handling/CallControl.h"
#include "call_handling/CallControlSupport.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/DialKeyDestination.h"
#include "call_handling/HeldCallDisplay.h"
#include "call_handling/ParkPage.h"
#include "call_lists/CallListModels.h"
#include "call_lists/ParkDeviceDelegate.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/MessageBoxes.h"
#include "console_window/WindowDragDrop.h"
#include "console_window/WindowPresenceWarning.h"
#include "console_window/WindowSMS.h"
#include "console_window/WindowTransferActions.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/codes/ICDCodes.h"
#include "dialogs/CallReplyForms.h"
#include "dialogs/CodeEntryForm.h"
#include "dialogs/HoldNotesForm.h"
#include "dialogs/PagingForms.h"
#include "presence/BLFResource.h"
#include "session/calls/CallsServices.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/PagingConfiguration.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/XMLMsgPage.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <utility>

namespace {

// Gives the tool bar its order and lists the actions that are grouped and enabled together. A view
// added here also needs its test in CheckedView and its caption in BindActions.
constexpr const char* kParkViewActions[] = {"CallParkViewAllAction", "CallParkViewAvailableAction",
                                            "CallParkViewMyAction", "CallParkViewColleagueAction"};

// Both fields are written even when the text is empty, which then shows as an empty pair of
// quotes.
void ParkPageTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",\"%2\"").arg(routine, text));
}

// Finds a call on the operator's own extension. A negative id stands for no call and gives null,
// as does a missing extension, so callers must test the result.
TLocalCall* ParkPageCall(int32_t callID) {
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    return extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
}

// The row above the park list: the views' tool bar, then "Last call parked at:" with its edit and
// "Parked For:" with its edit, placed by hand so that the edits share what the bar leaves.
class TParkButtonsPanel final : public QWidget {
public:
    explicit TParkButtonsPanel(TConsoleActionRegistry& actions) {
        setObjectName(QStringLiteral("ParkDevicesButtonsPanel"));
        FBar = new QToolBar(this);
        FBar->setObjectName(QStringLiteral("CallParkActionToolBar"));
        FBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (const char* name : kParkViewActions)
            if (QAction* action = actions.Action(QString::fromLatin1(name))) FBar->addAction(action);
        FLocationLabel = new QLabel(QStringLiteral("Last call parked at:"), this);
        FLocation = new QLineEdit(this);
        FLocation->setObjectName(QStringLiteral("txtLastparkLocation"));
        FLocation->setReadOnly(true);
        FParkedForLabel = new QLabel(QStringLiteral("Parked For:"), this);
        FParkedFor = new QLineEdit(this);
        FParkedFor->setObjectName(QStringLiteral("LastCallParkedForEdit"));
        FParkedFor->setReadOnly(true);
        // Run once before any layout asks for a size, since sizeHint reports the height that is
        // worked out here.
        ReAlign();
    }
    // The panel takes the width its column gives it; it asks for none of its own.
    QSize sizeHint() const override { return {0, FHeight}; }
    // With a minimum width of 0 the column may become narrower than the controls; the height is
    // the one ReAlign last settled on.
    QSize minimumSizeHint() const override { return {0, FHeight}; }

protected:
    // The width decides between one row and two. A change of height can bring a second resize, but
    // the height depends on the width and the controls' hints alone, so the same width gives the
    // same answer and it ends there.
    void resizeEvent(QResizeEvent*) override { ReAlign(); }

private:
    // The captions and their edits in one row, each edit editWidth wide.
    int FieldsWidth(int editWidth) const {
        // The gaps are 6 between a caption and its edit, 16 between the two fields and 2 at the
        // right end. For captions 110 and 60 wide and edits of 50 that makes 110+6+50+16+60+6+50+2
        // = 300. ReAlign places the controls with the same gaps, so change both together.
        return FLocationLabel->sizeHint().width() + 6 + editWidth + 16 + FParkedForLabel->sizeHint().width() +
               6 + editWidth + 2;
    }

    // The panel is as high as its tallest control plus 2, everything centred in it; where the bar and the
    // captions do not fit side by side, the captions and their edits go into a second row under the bar.
    void ReAlign() {
        const QSize bar = FBar->sizeHint();
        int row = 0;
        // The casts give the braced list one element type; label and edit pointers together would
        // not compile in it.
        for (QWidget* control : {static_cast<QWidget*>(FLocationLabel), static_cast<QWidget*>(FLocation),
                                 static_cast<QWidget*>(FParkedForLabel), static_cast<QWidget*>(FParkedFor)})
            row = std::max(row, control->sizeHint().height() + 2);
        // With a bar 300 wide and fields needing 300, one row takes 300+1+300+14 = 615: at 615
        // everything stands side by side, at 614 the fields go under the bar.
        const bool oneRow = width() >= bar.width() + 1 + FieldsWidth(50) + 14;
        // The width at which both rows show whole, for the window to give the panel where it can.
        setProperty("wholeWidth", std::max(bar.width(), FieldsWidth(50)));
        const int height = oneRow ? std::max(bar.height() + 2, row) : bar.height() + 2 + row;
        // The layout is asked to read the size hint again only when the height really changed;
        // otherwise every resize would set off another round of layout.
        if (height != FHeight) {
            FHeight = height;
            updateGeometry();
        }
        const int rowTop = oneRow ? 0 : bar.height() + 2;
        // this->height() is the widget's actual height, not the local variable of the same name.
        // The two can differ until the parent layout has acted on updateGeometry.
        const int rowHeight = oneRow ? this->height() : row;
        // Places one control and returns its right edge, from which the next one is placed. A
        // control 22 high in a space of 30 starts 4 below the top.
        const auto centred = [&](QWidget* control, int left, int width, int top, int space) {
            const int h = control->sizeHint().height();
            control->setGeometry(left, top + (space - h) / 2, width, h);
            return left + width;
        };
        int x = centred(FBar, 0, bar.width(), 0, oneRow ? this->height() : bar.height() + 2);
        // One pixel after the bar when sharing its row, or the left edge when the fields have a
        // row to themselves.
        x = oneRow ? x + 1 : 0;
        x = centred(FLocationLabel, x, FLocationLabel->sizeHint().width(), rowTop, rowHeight);
        // The 30 is the sum of the gaps still to come: 6+16+6+2. At width 700 with a bar of 300
        // and captions of 110 and 60, x is 411 and the edits share 700-411-60-30 = 199, split into
        // 86 and 113. The last edit then ends at 698, which leaves the 2 at the right.
        const TParkEditWidths widths =
            GP_CallParkEditWidths(width() - x - FParkedForLabel->sizeHint().width() - 30);
        x = centred(FLocation, x + 6, widths.Location, rowTop, rowHeight);
        x = centred(FParkedForLabel, x + 16, FParkedForLabel->sizeHint().width(), rowTop, rowHeight);
        centred(FParkedFor, x + 6, widths.ParkedFor, rowTop, rowHeight);
    }

    QToolBar* FBar;
    QLabel* FLocationLabel;
    QLineEdit* FLocation;
    QLabel* FParkedForLabel;
    QLineEdit* FParkedFor;
    // Starts at 0 so that the first ReAlign counts as a change of height.
    int FHeight = 0;
};

} // namespace

// Decides from the facts alone and changes nothing, so it can run for every move of the mouse.
// With OneKeyPersonalPark on, a plain drag asks for a personal park and Ctrl for an ordinary one;
// with it off the two swap. An ordinary park that is not enabled becomes a personal one where that
// is enabled.
TParkDrop GP_ParkDropAction(const TParkDragFacts& f) {
    if (!f.FromCurrentCalls || !f.CallSelected || f.DataCall || !f.DeviceSelected) return pdRefused;
    // A device already in use cannot take a park; a standalone call can still be transferred to
    // it, whatever the park actions' states are.
    if (!f.DeviceFree) return f.StandaloneCall ? pdTransfer : pdRefused;
    if (!f.DeviceInService) return pdRefused;
    // The key pressed picks the park; when that park is not possible now the other one is taken, and
    // without either the drag is refused.
    const bool personalWanted = f.OneKeyPersonalPark ? !f.Ctrl : f.Ctrl;
    if (personalWanted) return f.PersonalParkEnabled ? pdPersonalPark : pdRefused;
    if (f.ParkEnabled) return pdPark;
    return f.PersonalParkEnabled ? pdPersonalPark : pdRefused;
}

// The location gets 43 percent and the other edit the rest, neither less than 50. A space of 199
// gives 86 and 113. A space of 60 gives 50 and 50, more than there is, so below 100 the edits run
// past the space; a negative space gives 50 and 50 too.
TParkEditWidths GP_CallParkEditWidths(int32_t space) {
    const int32_t location = std::max<int32_t>(50, int32_t(std::lround(space * 0.43)));
    return {location, std::max<int32_t>(50, space - location)};
}

void GP_LayParkedDevicesList(TColWidthChangeListBox& list, bool singleColumn, int32_t columnWidth) {
    // One column in the list's own order, or sorted columns of the font size's width as many as fit.
    list.SetMultiColumns(!singleColumn);
    list.SetSorted(!singleColumn);
    // Measured after the column mode is set, since the measuring reads it, and before the layout,
    // which then works with the final height and width.
    GP_MeasureParkedDevicesList(list);
    list.SetColumnWidth(columnWidth);
    list.doItemsLayout();
}

// Only a list in several columns gets a measured common row height; in one column, or with a
// different delegate, 0 is passed instead.
void GP_MeasureParkedDevicesList(TColWidthChangeListBox& list) {
    const auto* delegate = dynamic_cast<const TParkDeviceDelegate*>(list.itemDelegate());
    list.SetItemHeight(list.MultiColumns() && delegate ? delegate->MeasureList(list) : 0);
}

// Returns a widget without a parent, which the caller has to place or delete. The object names
// matter: TWindowParkPage finds the list by the name given here.
QWidget* GP_MakeParkArea(TConsoleActionRegistry& actions) {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("ParkLayerPanel"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Made without a parent; adding it to the layout makes it a child of the area, which then owns
    // it.
    layout->addWidget(new TParkButtonsPanel(actions));
    auto* list = new TColWidthChangeListBox(area);
    list->setObjectName(QStringLiteral("ParkedDevicesList"));
    // Laid out in columns once the operator's preference is known (GP_LayParkedDevicesList).
    list->SetMultiColumns(false);
    list->setUniformItemSizes(false);
    list->setItemDelegate(new TParkDeviceDelegate(list));
    list->setMouseTracking(true);
    // The stretch gives all spare height to the list, while the buttons panel keeps the height it
    // asks for.
    layout->addWidget(list, 1);
    return area;
}

// ---- The window's part ---------------------------------------------------------------------------------

TWindowParkPage::TWindowParkPage(TConsoleWindow& window, TCallPanels& panels)
    : QObject(&window), FWindow(window), FPanels(panels) {
    // Where the window has no such list, drops and double clicks are not set up, but the actions
    // are still bound below.
    FParkView = qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("ParkedDevicesList")));
    if (FParkView) {
        // Calls are dropped on the park devices; what the list takes is decided here.
        FParkView->setAcceptDrops(true);
        // An item view receives its mouse and drag events through the viewport, so both the
        // accepting and the filter have to be set there; a filter on the view itself would miss
        // the drops.
        FParkView->viewport()->setAcceptDrops(true);
        FParkView->viewport()->installEventFilter(this);
        connect(FParkView, &QAbstractItemView::doubleClicked, this, [this] {
            ParkPageTrace("ParkedDevicesListDblClick", QString());
            ParkListDoubleClick();
        });
        // Every fill of the list, whoever asks for it, gives its rows in columns their one height again.
        connect(&FPanels.ParkDevices(), &QAbstractItemModel::modelReset, this, [this] {
            if (auto* list = dynamic_cast<TColWidthChangeListBox*>(FParkView.data()))
                GP_MeasureParkedDevicesList(*list);
        });
    }
    FDragDrop = new TWindowDragDrop(FWindow, FPanels, *this);
    BindActions();
}

TWindowParkPage::~TWindowParkPage() = default;

void TWindowParkPage::CancelDrag() {
    if (FDragDrop) FDragDrop->CancelDrag();
}

// A double click on a device in use retrieves its call, and one on a free device transfers the
// current call to it. Without a selected device nothing happens.
void TWindowParkPage::ParkListDoubleClick() {
    QString rowText;
    TParkDevice* device = FPanels.SelectedParkDevice(rowText);
    if (!device) return;
    if (!device->IsState(pdsFree)) {
        FPanels.RetrieveAction();
        return;
    }
    // Without loaded preferences the transfer is blind. CC_TransferToPark takes the opposite flag,
    // true for a consultation, hence the negation; the two transfer actions in BindActions pass
    // true and false in the same sense.
    const bool blind = !G_DBUserPreferences || G_DBUserPreferences->PerformBlindXFerOnDragDrop;
    CC_TransferToPark(!blind);
}

// Connects each command by name and passes over names the registry does not know. It also sets up
// the view group, so it is meant to run once, from the constructor.
void TWindowParkPage::BindActions() {
    TConsoleActionRegistry& actions = FWindow.Actions();
    const auto on = [&](const char* name, auto handler) {
        if (QAction* action = actions.Action(QString::fromLatin1(name)))
            connect(action, &QAction::triggered, this, handler);
    };
    on("CallControlParkAction", [this] { PerformPark(false); });
    on("PersonalCallParkAction", [this] { PerformPark(true); });
    on("CallControlPageAction", [this] { PageAction(); });
    on("CallControlHoldWithNotesAction", [this] { HoldNotesAction(hnaHold); });
    on("CallControlParkWithNotesAction", [this] { HoldNotesAction(hnaPark); });
    on("CallControlPersonalParkWithNotesAction", [this] { HoldNotesAction(hnaPersonalPark); });
    on("ViewPageResponseAction", [this] { ViewPageResponseAction(); });
    on("RetractLastPageMsgAction", [this] { RetractLastPageMsgAction(); });
    on("ConsultTransferToParkAction", [] { CC_TransferToPark(true); });
    // Made checkable before use because triggered carries the new check state only for a checkable
    // action; otherwise the handlers below would be told false each time.
    for (const char* name : {"DisplayCamponCallsAction", "ViewDisplaySalutationAction"})
        if (QAction* action = actions.Action(QString::fromLatin1(name))) action->setCheckable(true);
    on("DisplayCamponCallsAction", [this](bool checked) { DisplayCamponCallsAction(checked); });
    on("ViewDisplaySalutationAction", [this](bool checked) { DisplaySalutationAction(checked); });
    on("BlindTransferToParkAction", [] { CC_TransferToPark(false); });
    auto* views = new QActionGroup(this);
    // Checking one view unchecks the others, so CheckedView finds no more than one of them set.
    views->setExclusive(true);
    for (const char* name : kParkViewActions) {
        QAction* action = actions.Action(QString::fromLatin1(name));
        if (!action) continue;
        action->setCheckable(true);
        views->addAction(action);
        // triggered comes after the check state has changed, so CheckedView already returns the
        // view just picked. The model gets that view before the refill, which depends on it.
        connect(action, &QAction::triggered, this, [this] {
            FPanels.ParkDevices().SetView(CheckedView());
            FPanels.PopulateParkDeviceList(FPanels.ShownParkDeviceList());
        });
    }
    // setChecked does not emit triggered, so choosing the starting view does not fill the list
    // here.
    if (QAction* all = actions.Action(QStringLiteral("CallParkViewAllAction"))) all->setChecked(true);
    // The captions of the views the tool bar shows.
    const std::pair<const char*, const char*> captions[] = {
        {"CallParkViewAllAction", "All"},
        {"CallParkViewAvailableAction", "Available"},
        {"CallParkViewMyAction", "In use by me"},
        {"CallParkViewColleagueAction", "In use by colleague"}};
    // A caption is replaced only while the text is still the action's own name, so a text set
    // elsewhere is kept.
    for (const auto& [name, caption] : captions)
        if (QAction* action = actions.Action(QString::fromLatin1(name));
            action && action->text() == QLatin1String(name))
            action->setText(QString::fromLatin1(caption));
    if (QAction* all = actions.Action(QStringLiteral("CallParkViewAllAction")))
        all->setToolTip(QStringLiteral("Show all park devices"));
}

// Falls back to pvAll when no view is checked or the actions are missing, so a usable view always
// comes back.
TParkView TWindowParkPage::CheckedView() const {
    const auto checked = [&](const char* name) {
        const QAction* action = FWindow.Actions().Action(QString::fromLatin1(name));
        return action && action->isChecked();
    };
    if (checked("CallParkViewMyAction")) return pvInUseByMe;
    if (checked("CallParkViewColleagueAction")) return pvInUseByColleague;
    if (checked("CallParkViewAvailableAction")) return pvAvailable;
    return pvAll;
}

void TWindowParkPage::ParkListFilled() {
    // The views have something to pick from once the login's park devices are in.
    const bool devices = G_CallParkDeviceList && G_CallParkDeviceList->GetCount() > 0;
    // Only ever enables: with an empty device list the actions keep the state they had.
    for (const char* name : kParkViewActions)
        if (QAction* action = FWindow.Actions().Action(QString::fromLatin1(name)); action && devices)
            action->setEnabled(true);
}

// Compares what each row was filled with against its device as it is now, and refills at the first
// difference. A list that shows everything and has not changed is left alone.
void TWindowParkPage::RefreshParkListIfChanged() {
    GP_CatchLogContinue("TConsoleForm.RefreshParkList", [&] {
        const TParkDevicesModel& parks = FPanels.ParkDevices();
        bool changed = false;
        for (int row = 0; row < parks.rowCount() && !changed; ++row) {
            const TParkDevice* device = parks.DeviceAt(row);
            const TParkRowDetails* shown = parks.DetailsAt(row);
            if (!device || !shown) continue;
            const TCustomCallObject* call = device->ParkedCall();
            // A row is out of date when a call came or went, the status picture differs, or the
            // parked call's notes differ. The notes are trimmed before they are compared with the
            // ones shown, and without a call they are not compared at all.
            changed = (call != nullptr) != shown->HasCall ||
                      device->GetStatusImageIndex() != shown->StatusImage ||
                      (call && call->Notes.trimmed() != shown->Notes);
        }
        // A view of the devices in a state shows a device that came into that state only after a refill.
        if (changed || parks.View() != pvAll) FPanels.PopulateParkDeviceList(FPanels.ShownParkDeviceList());
    });
}

// isVisibleTo asks whether the panel would show if the window did, so a hidden window does not
// make the park page count as switched off.
bool TWindowParkPage::ParkDevicesShown() const {
    const QWidget* panel = FWindow.Part(QStringLiteral("ParkDevicesPanel"));
    return panel && panel->isVisibleTo(&FWindow);
}

// Parks the selected call, after checks that each leave a trace line when they stop it. Whom the
// call is parked for is written to the call before CC_ParkCall runs: first the contact chosen in
// the directory, else the owner of the number the call is for, else whatever the call already
// holds.
void TWindowParkPage::PerformPark(bool personal) {
    GP_CatchLogContinue(
        personal ? "TConsoleForm.PersonalCallParkActionExecute" : "TConsoleForm.CallControlParkActionExecute",
        [&] {
            const int32_t callID = FPanels.SelectedCurrentCallID();
            if (callID < 0) {
                ParkPageTrace("PerformPark", QStringLiteral("No selected call - do nothing"));
                return;
            }
            TLocalCall* call = ParkPageCall(callID);
            if (!call) {
                ParkPageTrace("PerformPark", QStringLiteral("No call object - do nothing"));
                return;
            }
            if (!ParkDevicesShown()) {
                ParkPageTrace("PerformPark", QStringLiteral("Call Park not enabled"));
                return;
            }
            const QAction* personalAction =
                FWindow.Actions().Action(QStringLiteral("PersonalCallParkAction"));
            if (personal && (!personalAction || !personalAction->isEnabled())) {
                ParkPageTrace("PerformPark", QStringLiteral("Cant park: Personal Park not enabled"));
                return;
            }
            // The contact chosen in the directory (or in the open presence window) is whom the call is
            // parked for; without one, the owner of the call's own number.
            TCustomContactRepository* contact = nullptr;
            TPhoneDisplayObject* row = nullptr;
            GP_ChosenDirectoryRow(FWindow, contact, row);
            // Both contact and row are needed; a contact without a chosen number goes on to the
            // lookup below.
            if (contact && row) {
                ParkPageTrace("PerformPark", QStringLiteral("Found a valid currently selected contact"));
                GP_FillCallForFromChosenRow(FWindow, *call);
                CC_ParkCall(call, contact, contact->ContactRef, personal);
                FPanels.SetupToolButtonState();
                return;
            }
            ParkPageTrace("PerformPark", QStringLiteral("Didn't find a selected contact, will populate from "
                                                        "database"));
            std::optional<TContactSummary> summary;
            // With no digits there is nothing to look up, so the summary stays empty and the call
            // is parked without a contact.
            if (const QString digits = ReturnNumericOnlyString(call->CallForExt); !digits.isEmpty())
                summary = GP_Service<IContactSummaryLookup>().FindNumber(digits);
            if (summary) {
                call->CallForName = summary->DisplayName;
                call->CallForNoUR = summary->NoUR;
                call->SetCallForTag(summary->RID);
                call->CallForRRG = summary->RRG;
            } else {
                ParkPageTrace("PerformPark", QStringLiteral("Contact not found for ") + call->CallForExt);
            }
            // A failed lookup does not stop the park: it goes ahead with a null contact and an
            // empty reference, and the call keeps the details it had.
            CC_ParkCall(call, summary ? summary->Contact : nullptr, summary ? summary->ContactRef : QString(),
                        personal);
            FPanels.SetupToolButtonState();
        });
}

// Finds whom to page, checks their presence and then posts the page. The number comes from the
// dial box, else from the selected call, else from the chosen contact; a call is not required, so
// the posted id can be negative.
void TWindowParkPage::PageAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlPageActionExecute", [&] {
        const int32_t callID = FPanels.SelectedCurrentCallID();
        TLocalCall* call = ParkPageCall(callID);
        QString number = ReturnNumericOnlyString(FPanels.DialingBoxText().trimmed());
        if (!number.isEmpty()) {
            // The digits are used up by this page; left in the box, they would be taken again by
            // the next command that reads it.
            FPanels.SetDialingBoxText(QString());
        } else if (call) {
            const TXMLMsgResponse& response = *call->PageResponse;
            // No reply yet means paging whom the call is for. After a reply the page goes to the
            // extension that answered, except for TIMEOUT, RETRACT and FAIL: these leave the
            // number empty, so that the directory's contact decides.
            if (response.ReplyType.isEmpty())
                number = call->CallForExt.isEmpty() ? call->TransferToDisplayExt : call->CallForExt;
            else if (!response.ReplyExtn.isEmpty() && response.ReplyType != QLatin1String("TIMEOUT") &&
                     response.ReplyType != QLatin1String("RETRACT") &&
                     response.ReplyType != QLatin1String("FAIL"))
                number = ReturnNumericOnlyString(response.ReplyExtn.trimmed());
        }
        // Whom the page is for: the contact chosen in the directory (or in the open presence window) with
        // its number, else the owner of the number found above.
        TCustomContactRepository* contact = nullptr;
        TPhoneDisplayObject* row = nullptr;
        QString contactRef;
        // The directory is asked only when neither the box nor the call gave a number, so a
        // selection left there does not override them.
        if (number.isEmpty()) {
            GP_ChosenDirectoryRow(FWindow, contact, row);
            if (contact) {
                contactRef = contact->ContactRef;
                // A contact chosen without one of its numbers is paged at its preferred one.
                if (!row) row = contact->Phones().GetPreferredNumber();
                if (row) number = ReturnNumericOnlyString(row->Number());
            }
        }
        if (!number.isEmpty() && !contact)
            if (const std::optional<TContactSummary> summary =
                    GP_Service<IContactSummaryLookup>().FindNumber(number);
                summary && summary->Contact) {
                // The summary can name a number without having a contact object, so the contact is
                // tested before it is used. The row is the contact's entry for this very number,
                // since its lamp decides on the whisper page.
                contact = summary->Contact;
                contactRef = summary->ContactRef;
                row = GP_ContactNumberRow(*contact, number);
            }
        // The number is paged itself (a whisper page) only when its phone takes whisper pages now;
        // otherwise a page group is paged.
        const TCustomBLFResource* lamp = row ? row->BLFResource() : nullptr;
        // An empty target is what later means a page group. For example, a phone whose lamp has
        // PageCapability but no PageService at the moment gives an empty target, as does a number
        // without a row.
        const QString target =
            lamp && lamp->PageCapability() && lamp->PageService() ? row->Number() : QString();
        GP_AssignContactRefToCallObject(call, contactRef);
        ICallControlWindow& window = GP_Service<ICallControlWindow>();
        window.CloseCrosstabForm();
        // Without a known contact there is no presence to check. When the warning is shown the act
        // stops here, and nothing is posted.
        if (contact && window.DisplayPresenceWarning(call, contact)) {
            ParkPageTrace("CallControlPageActionExecute", QStringLiteral("Presence Warning"));
            return;
        }
        ParkPageTrace("CallControlPageActionExecute", QStringLiteral("WM_PAGEACTION"));
        // The page window is opened from HandleCallMessage once the event arrives, not inside this
        // handler; the target travels in the key's text.
        FPanels.Post(
            std::make_unique<TCallWindowEvent>(TCallWindowMessage::PageAction, TCallKey{callID, 0, target}));
    });
}

// The first half of holding or parking with notes: it settles the contact and the presence
// question, keeps the results in the FHoldNotes fields and posts the rest. The fields are written
// only after the warning has let the act through.
void TWindowParkPage::HoldNotesAction(THoldNotesAction action) {
    GP_CatchLogContinue("TConsoleForm.CallControlHoldWithNotesActionExecute", [&] {
        const char* name = action == hnaPark           ? "CallControlParkWithNotesAction"
                           : action == hnaPersonalPark ? "CallControlPersonalParkWithNotesAction"
                                                       : "CallControlHoldWithNotesAction";
        const int32_t callID = FPanels.SelectedCurrentCallID();
        TLocalCall* call = ParkPageCall(callID);
        if (!call) return;
        // Whom the call is held or parked for, as plain Hold and Park choose it; an away colleague is
        // warned about before the operator writes any notes.
        TPhoneDisplayObject* row = nullptr;
        bool chosen = false;
        TCustomContactRepository* contact = GP_CallForContact(FWindow, *call, row, chosen);
        // Going on from the open presence window answers the warning for the whole act, the park that
        // follows the notes included (a hold with notes checks no more).
        const bool answered = FPanels.PresenceWindowOpen();
        // Whether a presence window was open was noted before this call, since a window opened by
        // this very warning must not count as one already gone past.
        if (GP_Service<ICallControlWindow>().DisplayPresenceWarning(call, contact)) {
            ParkPageTrace(name, QStringLiteral("Presence Warning"));
            return;
        }
        // Only a park needs the answer later. For call 17, a park with notes begun from the open
        // presence window stores 17; a hold, or a start without that window, stores -1.
        FHoldNotesAnsweredCallID = answered && action != hnaHold ? callID : -1;
        FHoldNotesContactRef = contact ? contact->ContactRef : QString();
        // A copy of the details, not the contact pointer, because the directory may be searched
        // again while the notes are being written.
        FHoldNotesContact = contact ? GP_CallForDetailsOf(*contact, row) : TCallForDetails{};
        ParkPageTrace(name, QStringLiteral("WM_HOLDNOTESACTION"));
        // The action travels as a number and is turned back into THoldNotesAction in
        // HandleCallMessage. The reference in the text is the one ContactDetails later compares
        // with the field.
        FPanels.Post(std::make_unique<TCallWindowEvent>(
            TCallWindowMessage::HoldNotesAction, TCallKey{callID, int32_t(action), FHoldNotesContactRef}));
    });
}

void TWindowParkPage::ViewPageResponseAction() {
    GP_CatchLogContinue("TConsoleForm.ViewPageResponseActionExecute", [&] {
        // The call of the list the operator works in: a held one or an active one.
        const int32_t callID = FPanels.FocusedListCallID();
        if (callID < 0) return;
        ParkPageTrace("ViewPageResponseActionExecute", QStringLiteral("WM_SHOWXMLMSGFORM"));
        FPanels.Post(
            std::make_unique<TCallWindowEvent>(TCallWindowMessage::ShowXMLMsgForm, TCallKey{callID}));
    });
}

void TWindowParkPage::RetractLastPageMsgAction() {
    GP_CatchLogContinue("TConsoleForm.RetractLastPageMsgActionExecute", [&] {
        // Only the reference of the latest page is kept, so that is the one this command can take
        // back.
        const QString last = G_InvokeIDs ? G_InvokeIDs->LastPageMessageRef : QString();
        if (last.isEmpty()) {
            ParkPageTrace("RetractLastPageMsgActionExecute", QStringLiteral("No message to retract"));
            return;
        }
        ParkPageTrace("RetractLastPageMsgActionExecute", QStringLiteral("GP_RetractPageMessage"));
        GP_RetractPageMessage(last);
    });
}

// Shows or hides the camp-on calls that this client started. UserDisplayCampon marks the rows
// shown through this option, so that hiding takes away only those: a call already displayed for
// another reason is not marked when the option goes on, and it stays when the option goes off.
void GP_DisplayCamponCalls(bool show, const QString& clientRef, TQCallPriorityList& serviceCalls,
                           ICallProgressRows& rows) {
    // An empty reference would match every camp-on call that has no InstigationData, so nothing is
    // done.
    if (clientRef.isEmpty()) return;
    for (int32_t i = 0; i < serviceCalls.Count(); ++i) {
        TCustomQueueCall* call = serviceCalls.Items(i);
        if (!call || call->CallReason != QLatin1String("Campon") || call->InstigationData != clientRef)
            continue;
        TCallHandlingMarks& marks = call->Marks;
        if (!marks.Displayed && show) {
            // The mark is set before the display update, so it is already in place while that
            // runs; hiding below keeps the same order.
            marks.UserDisplayCampon = true;
            GP_UpdateHeldCallDisplay(call, 0, rows);
        } else if (marks.Displayed && marks.UserDisplayCampon && !show) {
            marks.UserDisplayCampon = false;
            GP_UpdateHeldCallDisplay(call, 1, rows);
        }
    }
}

void TWindowParkPage::DisplayCamponCallsAction(bool checked) {
    GP_CatchLogContinue("TConsoleForm.DisplayCamponCallsActionExecute", [&] {
        // The choice is stored even when there is no queue list yet to apply it to.
        if (G_DBUserPreferences) G_DBUserPreferences->SetBoolValue(38, checked);
        if (G_ServiceQueueList)
            GP_DisplayCamponCalls(checked, CC_ClientReference(), G_ServiceQueueList->ServiceCalls, FPanels);
        GP_QueueDelayedUserPrefsUpdate();
    });
}

// Changes nothing on the screen by itself: the preference is stored and its update queued.
void TWindowParkPage::DisplaySalutationAction(bool checked) {
    GP_CatchLogContinue("TConsoleForm.ViewDisplaySalutationActionExecute", [&] {
        if (G_DBUserPreferences) G_DBUserPreferences->SetBoolValue(37, checked);
        GP_QueueDelayedUserPrefsUpdate();
    });
}

// Returns whether the message belonged to this page. What the key holds depends on the message:
// PageAction has the number in Text, HoldNotesAction the contact reference in Text and the action
// in Value, and ShowXMLMsgForm just the call id.
bool TWindowParkPage::HandleCallMessage(TCallWindowMessage message, const TCallKey& call) {
    switch (message) {
    case TCallWindowMessage::PageAction:
        GP_WMPageAction(call.Text, *this);
        return true;
    case TCallWindowMessage::HoldNotesAction:
        GP_WMHoldNotesAction(call.Text, THoldNotesAction(call.Value), *this);
        return true;
    case TCallWindowMessage::ShowXMLMsgForm:
        ShowPageResponse(call.CallID);
        return true;
    default:
        return false;
    }
}

void TWindowParkPage::ShowPageResponse(int32_t callID) {
    GP_CatchLogContinue("TConsoleForm.WMSHOWXMLMSGFORM", [&] {
        ParkPageTrace("WMSHOWXMLMSGFORM", QString());
        // The reply may be about a call on the operator's phone or one held in the service queue.
        TCustomCallObject* call = ParkPageCall(callID);
        // Looked up in the service queue only when the operator's phone does not have the call.
        if (!call && G_ServiceQueueList && callID >= 0)
            call = G_ServiceQueueList->ServiceCalls.FindCall(callID);
        if (!call) return;
        // A call that comes back to the operator (from park, a reclaim, a retrieve) brings its page response
        // with it: the window comes up again only while that response is still to be acted on.
        if (!call->PageResponse->HasResponse() && !call->RevertStatus.isEmpty()) return;
        TXMLMsgReplyForm form(
            [this](const QString& number) {
                // The form gets the name for a number through this; an unknown number gives an
                // empty text.
                TCallForDetails details;
                return LookUpNumber(number, details) ? details.Name : QString();
            },
            &FWindow);
        form.SetEnvironment(call);
        // Recorded before exec, because CloseCallForms can be called while the dialog runs its own
        // event loop and needs both the form and the id to find it.
        FReplyForm = &form;
        FReplyCallID = callID;
        form.exec();
        FReplyCallID = -1;
    });
}

// ---- Windows the messages open ---------------------------------------------------------------------------

std::vector<TPagingGroupChoice> TWindowParkPage::OperatorPageGroups() const {
    std::vector<TPagingGroupChoice> groups;
    if (!FLists) return groups;
    for (int i = 0; i < FLists->OperatorPageGroups.GetCount(); ++i)
        if (const TPageGroup* group = FLists->OperatorPageGroups.GetItem(i))
            groups.push_back({group->Reference, group->Name});
    return groups;
}

// Chooses the groups offered for a target. A target in a region with two groups of its own gets
// those two; one without a region, or whose region has none, gets the operator's groups. The
// AlwaysUseOperatorPageGroups setting skips the search.
std::vector<TPagingGroupChoice> TWindowParkPage::PageGroupsFor(const TPagingTarget& target) const {
    if (!FLists || (Qelcfg && Qelcfg->AlwaysUseOperatorPageGroups)) return OperatorPageGroups();
    // The target's directory region: the one of the group, or of the contact that owns the number.
    const TPageLocation* region = nullptr;
    if (target.IsGroup) {
        // A group that is not found, or has no location, leaves the region null and so ends in the
        // operator's groups.
        if (const TPageGroup* group = FLists->PageGroups.Find(target.GroupRef)) region = group->Location;
    } else if (const QString digits = ReturnNumericOnlyString(target.Number); !digits.isEmpty()) {
        const std::optional<TContactSummary> found = GP_Service<IContactSummaryLookup>().FindNumber(digits);
        if (found && found->Contact)
            if (const QString ref = GP_ContactRegionRef(*found->Contact); !ref.isEmpty())
                region = FLists->PageLocations.Find(ref);
    }
    if (!region || region->LocationGroups->GetCount() == 0) return OperatorPageGroups();
    std::vector<TPagingGroupChoice> groups;
    for (int i = 0; i < region->LocationGroups->GetCount(); ++i)
        if (const TPageGroup* group = region->LocationGroups->GetItem(i))
            groups.push_back({group->Reference, group->Name});
    return groups;
}

std::vector<TPagingMessageGroup> TWindowParkPage::PageMessageGroups() const {
    std::vector<TPagingMessageGroup> groups;
    if (!FLists) return groups;
    for (int i = 0; i < FLists->PageMessages.GetCount(); ++i) {
        const auto* header = dynamic_cast<const TPageMessage*>(FLists->PageMessages.GetObject(i));
        // Only headers of the kind REQ are offered; other kinds are left out together with their
        // items.
        if (!header || header->Kind != QLatin1String("REQ")) continue;
        TPagingMessageGroup group{header->Name, header->Number1, header->Flag, {}};
        // The values go in by position, Text2 and Text3 ahead of Text1, so this order has to stay
        // in step with the members of the receiving structure.
        for (int j = 0; j < header->MessageItems->GetCount(); ++j)
            if (const auto* item = dynamic_cast<const TPageMessageItem*>(header->MessageItems->GetObject(j)))
                group.Messages.push_back({item->Text2, item->Text3, item->Text1, item->Flag, item->Number2});
        // A header without items is still listed, with no messages under it.
        groups.push_back(std::move(group));
    }
    return groups;
}

// An empty reference means the operator cancelled.
QString TWindowParkPage::ChoosePageGroup() {
    TSelectPageGroupForm picker(&FWindow);
    picker.SetEnvironment(OperatorPageGroups());
    return picker.exec() == QDialog::Accepted ? picker.Selected().Reference : QString();
}

// Runs the paging window for a number or a group and reports through ok whether it was accepted.
// The callbacks are set before SetEnvironment, so that the form has them from the moment it learns
// its target.
void TWindowParkPage::ShowPaging(TLocalCall* call, const QString& target, bool targetIsGroup, bool& ok) {
    TPagingForm form(PageMessageGroups(), &FWindow);
    form.SetServiceQueueAvailable(G_ServiceQueueList && G_ServiceQueueList->GetCount() > 0);
    form.CandidateGroups = [this](const TPagingTarget& to) { return PageGroupsFor(to); };
    // Either the number or the group reference is filled, never both: a group target goes out with
    // an empty number, and a number with an empty group.
    form.SendPage = [](const TXMLMsgPage& page, const TPagingTarget& to, int32_t callID) {
        return GP_SendXMLMessage(&page, QString(), to.IsGroup ? QString() : to.Number, callID,
                                 to.IsGroup ? to.GroupRef : QString());
    };
    form.ParkAndPage = [](const TXMLMsgPage& page, const TPagingTarget& to, TLocalCall* paged) {
        TParkForPage what;
        // Borrowed, not copied: the page belongs to the form and has to last only for the call to
        // GP_ParkForPage.
        what.Page = &page;
        what.PageForExt = to.IsGroup ? QString() : to.Number;
        what.PageForGroup = to.IsGroup ? to.GroupRef : QString();
        what.CallForName = to.IsGroup ? to.GroupName : to.ContactName;
        what.CallForNoUR = to.NoUR;
        what.CallForRID = to.RID;
        what.CallForDDID = to.DDID;
        what.CallForRRG = to.RRG;
        return GP_ParkForPage(what, paged, false);
    };
    TPagingTarget to;
    to.IsGroup = targetIsGroup;
    if (targetIsGroup) {
        to.GroupRef = target;
        to.GroupName = GP_Service<ICallsDownload>().PageGroupName(target);
    } else {
        to.Number = target;
        TCallForDetails details;
        // A number without a known owner is still offered for paging, with the name left empty.
        if (LookUpNumber(target, details)) to.ContactName = details.Name;
    }
    form.SetEnvironment(call, to, targetIsGroup);
    ok = form.exec() == QDialog::Accepted;
}

// Hands out the details HoldNotesAction copied, and only for the contact they were copied for. An
// empty or different reference returns false and leaves the caller's details as they were.
bool TWindowParkPage::ContactDetails(const QString& contactRef, TCallForDetails& details) {
    // The contact as the hold-with-notes action found it: the directory may have been searched again since,
    // taking its contact objects with it.
    if (contactRef.isEmpty() || contactRef != FHoldNotesContactRef) return false;
    details = FHoldNotesContact;
    return true;
}

// Searches with the digits only but returns the number as it was given. When it returns false the
// caller's details are untouched.
bool TWindowParkPage::LookUpNumber(const QString& number, TCallForDetails& details) {
    const QString digits = ReturnNumericOnlyString(number);
    if (digits.isEmpty()) return false;
    const std::optional<TContactSummary> found = GP_Service<IContactSummaryLookup>().FindNumber(digits);
    if (!found) return false;
    // Cleared first, so that no field from an earlier contact is left standing beside the new
    // ones.
    details = TCallForDetails{};
    details.Name = found->DisplayName;
    details.Number = number;
    details.TechNo = found->TechNo;
    details.NoUR = found->NoUR;
    details.RRG = found->RRG;
    return true;
}

// notes is both the text to start from and the result, and it changes only when the operator
// accepts.
bool TWindowParkPage::ShowHoldNotes(const QString& callForExt, const QString& callForName,
                                    THoldNotesAction action, QString& notes) {
    THoldForm form(&FWindow);
    form.SetEnvironment(callForExt, callForName, action, notes);
    // Lets CloseHoldForm end this dialog from outside; its reject then takes the same way out as a
    // cancel.
    FHoldForm = &form;
    if (form.exec() != QDialog::Accepted) {
        FHoldNotesAnsweredCallID = -1; // the act ends here
        return false;
    }
    notes = form.Notes();
    return true;
}

// The trigger runs the park before it returns, so PerformPark works while the answer is set.
// std::exchange empties the field at the same time, so a later park does not inherit the answer.
void TWindowParkPage::ExecuteParkAction(bool personal) {
    // The park that ends a park with notes: a presence warning the operator went on past when the act began
    // is not asked again, and the answer goes with the act.
    FPanels.SetPresenceAnswered(std::exchange(FHoldNotesAnsweredCallID, -1));
    // The guard withdraws the answer however the act ends, an exception included.
    const auto actDone = qScopeGuard([this] { FPanels.SetPresenceAnswered(-1); });
    TriggerParkAction(personal);
}

// Goes through the action rather than calling PerformPark, so a park started by a drop or by the
// notes takes the same way as one from the tool bar.
void TWindowParkPage::TriggerParkAction(bool personal) {
    if (QAction* action = FWindow.Actions().Action(personal ? QStringLiteral("PersonalCallParkAction")
                                                            : QStringLiteral("CallControlParkAction")))
        action->trigger();
}

// Asks for a code modally and translates the dialog's result; code is written only for cerOK. Any
// result other than accept, abort or ignore counts as a cancel.
TCodeEntryResult TWindowParkPage::AskCode(const QString& caption, TLocalCall* call, QString& code) {
    TCodeForm form(&FWindow);
    form.SetEnvironment(caption, call);
    FCodeForm = &form;
    // Without a call the id is -1, which the id of a real call does not match, so CloseCodeEntry
    // then leaves the window open.
    FCodeCallID = call ? call->CallID : -1;
    const int result = form.exec();
    FCodeForm = nullptr;
    FCodeCallID = -1;
    if (result == QDialog::Accepted) {
        code = form.GetCode();
        return cerOK;
    }
    if (result == mrAbort) return cerAbort;
    if (result == mrIgnore) return cerIgnore;
    return cerCancel;
}

void TWindowParkPage::ShowSalutation(const QString& greeting, TLocalCall* call) {
    TSalutationForm form(&FWindow);
    form.SetEnvironment(greeting, call);
    FSalutation = &form;
    FSalutationCallID = call ? call->CallID : -1;
    form.exec();
    // Forgotten as soon as exec returns, since the form is a local object and ends with this
    // method.
    FSalutation = nullptr;
    FSalutationCallID = -1;
}

// Closes the reply window and the salutation of a call that has ended. The ids are compared
// because a window may be open for another call, which must stay.
void TWindowParkPage::CloseCallForms(int32_t callID) {
    GP_CatchLogContinue("TConsoleForm.CloseCallForms", [&] {
        if (FReplyForm && FReplyForm->isVisible() && FReplyCallID == callID) {
            ParkPageTrace("CloseCallForms",
                          QStringLiteral("Page reply of the ended call closed,CallID:%1").arg(callID));
            FReplyForm->reject();
        }
        if (FSalutation && FSalutation->isVisible() && FSalutationCallID == callID) {
            ParkPageTrace("CloseCallForms",
                          QStringLiteral("Salutation of the ended call closed,CallID:%1").arg(callID));
            FSalutation->accept();
        }
    });
}

// Ends the code window from outside, if it is open for this call. The mrAbort passed on is the
// result AskCode reports as cerAbort, so its caller can tell this from a cancel by the operator.
void TWindowParkPage::CloseCodeEntry(int32_t callID) {
    GP_CatchLogContinue("TConsoleForm.CloseCodeEntry", [&] {
        if (!FCodeForm || !FCodeForm->isVisible() || FCodeCallID != callID) return;
        ParkPageTrace("CloseCodeEntry",
                      QStringLiteral("Code window of the call closed,CallID:%1").arg(callID));
        // Abort: the code is no longer the console's to send, nor the call the operator's to give up.
        FCodeForm->CloseUnasked(mrAbort);
    });
}

// Takes no call id and closes whichever hold window is open. ShowHoldNotes then returns false, and
// the notes written so far are dropped.
void TWindowParkPage::CloseHoldForm() {
    GP_CatchLogContinue("TConsoleForm.CloseHoldForm", [&] {
        if (!FHoldForm || !FHoldForm->isVisible()) return;
        ParkPageTrace("CloseHoldForm", QStringLiteral("Hold window of the ended call closed"));
        FHoldForm->reject();
    });
}

// ---- Dragging a call onto a park device ------------------------------------------------------------------

TParkDrop TWindowParkPage::DropAction(const QDropEvent& event) {
    // Gathers the facts for GP_ParkDropAction. This runs for each drag event and not just the
    // drop, and it does change something: the row under the mouse gets selected.
    TParkDragFacts facts;
    TCallListKind kind = clkCurrentCalls;
    int32_t callID = -1;
    // Data that is no dragged call, or a call from another list, leaves this false, and the drag
    // is refused.
    facts.FromCurrentCalls = GP_DraggedCall(event.mimeData(), kind, callID) && kind == clkCurrentCalls;
    const TLocalCall* call = ParkPageCall(callID);
    facts.CallSelected = call != nullptr;
    facts.DataCall = call && call->Instance == ICDAC_INSTANCE_DATA;
    facts.StandaloneCall = call && call->IsStandaloneCall();
    // The row under the mouse becomes the selected device.
    if (FParkView) {
        const QModelIndex at = FParkView->indexAt(event.position().toPoint());
        // A point outside the rows leaves the selection as it was; a row already current is not
        // set again on each mouse move.
        if (at.isValid() && FParkView->currentIndex() != at) FParkView->setCurrentIndex(at);
    }
    QString rowText;
    const TParkDevice* device = FPanels.SelectedParkDevice(rowText);
    facts.DeviceSelected = device != nullptr;
    facts.DeviceFree = device && device->IsState(pdsFree);
    facts.DeviceInService = device && device->GetStatusImageIndex() != piOutOfService;
    // The states are brought up to date before isEnabled is read below; otherwise a call event not
    // yet worked into the buttons could decide the drop wrongly.
    FPanels.SettleToolButtonStates();
    const auto enabled = [&](const char* name) {
        const QAction* action = FWindow.Actions().Action(QString::fromLatin1(name));
        return action && action->isEnabled();
    };
    facts.ParkEnabled = enabled("CallControlParkAction");
    facts.PersonalParkEnabled = enabled("PersonalCallParkAction");
    // The preference counts only where personal park is available at all; otherwise a drag without
    // Ctrl means an ordinary park.
    facts.OneKeyPersonalPark = G_DBUserPreferences && G_DBUserPreferences->OneKeyPersonalCallPark &&
                               G_LocalEnvironment && G_LocalEnvironment->IsPersonalCallParkAvailable();
    facts.Ctrl = event.modifiers() & Qt::ControlModifier;
    return GP_ParkDropAction(facts);
}

// Entering and moving only work out the answer, which tells the drag source whether a drop is
// possible; the drop itself also carries it out. The answer starts as refused, so a failure while
// it is being worked out refuses the drag.
void TWindowParkPage::HandleParkDrag(QDropEvent& event) {
    TParkDrop drop = pdRefused;
    GP_CatchLogContinue("TConsoleForm.ParkedDevicesListDragDrop", [&] {
        drop = DropAction(event);
        if (drop == pdRefused || event.type() != QEvent::Drop) return;
        QString rowText, state;
        if (const TParkDevice* device = FPanels.SelectedParkDevice(rowText)) device->GetStateName(state);
        ParkPageTrace("ParkedDevicesListDragDrop", QStringLiteral("ParkStatus:") + state);
        // The dragged call is the one the actions work on.
        TCallListKind kind = clkCurrentCalls;
        int32_t callID = -1;
        // PerformPark works on the selected current call, which need not be the dragged one, so
        // the dragged call is selected before the action is triggered.
        if (GP_DraggedCall(event.mimeData(), kind, callID))
            if (auto* current =
                    qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("CurrentCallList"))))
                current->setCurrentIndex(FPanels.CurrentCalls().index(FPanels.CurrentCalls().RowOf(callID)));
        switch (drop) {
        case pdPark:
        case pdPersonalPark:
            ParkPageTrace("ParkedDevicesListDragDrop", QStringLiteral("Call Park action to be initiated"));
            TriggerParkAction(drop == pdPersonalPark);
            break;
        case pdTransfer: {
            const bool blind = !G_DBUserPreferences || G_DBUserPreferences->PerformBlindXFerOnDragDrop;
            CC_TransferToPark(!blind);
            break;
        }
        default:
            break;
        }
    });
    if (drop != pdRefused)
        event.acceptProposedAction();
    else
        event.ignore();
}

// Takes over the drag events of the park list's viewport. Returning true keeps the view's own drag
// handling from answering them a second time.
bool TWindowParkPage::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (FParkView && watched == FParkView->viewport() &&
        (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        // Enter and move events derive from QDropEvent, which makes this cast valid for all three
        // types. A leave event does not, and it goes on to the base class.
        HandleParkDrag(*static_cast<QDropEvent*>(event));
        return true;
    }
    return QObject::eventFilter(watched, event);
}
