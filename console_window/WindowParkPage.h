#pragma once
// Park and page on the main window: the park area (the park views' tool bar, the last parked call's
// location and whom it was for, the park device list drawn by the park row painter), the park, personal
// park, page, page response, retract and transfer-to-park actions, dragging a call onto a park device,
// and the windows the page, hold-with-notes, page reply and code messages open.

#include "call_handling/CallWindowHandlers.h"
#include "call_lists/ParkDevicesModel.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

class ICallProgressRows;
class QAbstractItemView;
class QDropEvent;
class QLineEdit;
class QToolBar;
class TCallPanels;
class TCodeForm;
class TConsoleActionRegistry;
class TConsoleWindow;
class TDownloadedLists;
class TWindowDragDrop;
struct TPagingTarget;
class TQCallPriorityList;
struct TPagingMessageGroup;
struct TPagingGroupChoice;

// What a call dragged onto a park device does: nothing, a park, a personal park, or a transfer to the
// device.
enum TParkDrop : uint8_t { pdRefused, pdPark, pdPersonalPark, pdTransfer };

struct TParkDragFacts {
    bool FromCurrentCalls = false;
    bool CallSelected = false;
    bool DataCall = false;
    bool DeviceSelected = false;
    bool DeviceFree = false;
    bool DeviceInService = false; // its lamp resource is there and in service
    bool StandaloneCall = false;
    bool ParkEnabled = false;
    bool PersonalParkEnabled = false;
    bool OneKeyPersonalPark = false; // the preference, while personal park is available
    bool Ctrl = false;
};
// The drag is accepted exactly when this is not pdRefused, and the drop runs what it says: never an
// action that is disabled at that moment.
TParkDrop GP_ParkDropAction(const TParkDragFacts& facts);

// The widths of the two edits above the park list, from the space left for them: the location 43 % of
// it, the rest for whom it was parked; neither under 50 pixels.
struct TParkEditWidths {
    int32_t Location;
    int32_t ParkedFor;
};
TParkEditWidths GP_CallParkEditWidths(int32_t space);

// Shows the operator's own camped-on calls among the held calls, or takes them away again: the calls of
// the service queue camped on by the operator with that client reference. A call that came back by itself
// (shown without being asked for) stays.
void GP_DisplayCamponCalls(bool show, const QString& clientRef, TQCallPriorityList& serviceCalls,
                           ICallProgressRows& rows);

// The park panel's content: the row of views and edits over the park device list.
QWidget* GP_MakeParkArea(TConsoleActionRegistry& actions);
class TColWidthChangeListBox;
// The parked devices list in one column (single), or sorted in as many columns of columnWidth as fit.
void GP_LayParkedDevicesList(TColWidthChangeListBox& list, bool singleColumn, int32_t columnWidth);
// In columns every row of the parked devices list takes one height, that of its tallest row (measured
// again whenever the list is filled or its font or drawing style changes); in one column each row has its
// own.
void GP_MeasureParkedDevicesList(TColWidthChangeListBox& list);

class TWindowParkPage final : public QObject, public ICallFormsWindow {
public:
    TWindowParkPage(TConsoleWindow& window, TCallPanels& panels);
    ~TWindowParkPage() override;

    // The downloaded page groups and messages the paging reads (nullptr: none).
    void AttachLists(TDownloadedLists* lists) { FLists = lists; }
    // A call message this part handles; false for others.
    bool HandleCallMessage(TCallWindowMessage message, const TCallKey& call);
    // The park list was filled again.
    void ParkListFilled();
    // Fills the park list again when a device's call or state changed since it was filled (the call
    // events change the devices without telling the list); run once a display frame.
    void RefreshParkListIfChanged();
    // The view checked in the park view tool bar.
    TParkView CheckedView() const;

    void PerformPark(bool personal);
    // A double click on the park list: a busy device gives its call back; a free one takes the selected
    // call (blind or with a consultation, as the operator prefers for drag and drop).
    void ParkListDoubleClick();
    // The dragged queued call has gone (the window's drags, WindowDragDrop).
    void CancelDrag();
    TWindowDragDrop& DragDrop() { return *FDragDrop; }
    void PageAction();
    void HoldNotesAction(THoldNotesAction action);
    void ViewPageResponseAction();
    void RetractLastPageMsgAction();
    // "Display My Camped On Calls" and "Display Salutation": the operator's choice is kept.
    void DisplayCamponCallsAction(bool checked);
    void DisplaySalutationAction(bool checked);
    // The code window for a dialled call; never logs the code.
    TCodeEntryResult AskCode(const QString& caption, TLocalCall* call, QString& code);
    // The salutation window for a ringing call.
    void ShowSalutation(const QString& greeting, TLocalCall* call);
    bool SalutationShowing() const { return FSalutation != nullptr; }
    // The call has ended: its page reply window closes (cancel) and its salutation window (OK).
    void CloseCallForms(int32_t callID);
    // The operator's current call has ended: the hold-with-notes window open for it closes (cancel).
    void CloseHoldForm();
    // An event of the call the code window is open for: the window closes (abort).
    void CloseCodeEntry(int32_t callID);

    // ICallFormsWindow
    QString ChoosePageGroup() override;
    void ShowPaging(TLocalCall* call, const QString& target, bool targetIsGroup, bool& ok) override;
    bool ContactDetails(const QString& contactRef, TCallForDetails& details) override;
    bool LookUpNumber(const QString& number, TCallForDetails& details) override;
    bool ShowHoldNotes(const QString& callForExt, const QString& callForName, THoldNotesAction action,
                       QString& notes) override;
    void ExecuteParkAction(bool personal) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindActions();
    bool ParkDevicesShown() const;
    // Runs Park (or Personal Park) as its tool button would.
    void TriggerParkAction(bool personal);
    TParkDrop DropAction(const QDropEvent& event);
    void HandleParkDrag(QDropEvent& event);
    void ShowPageResponse(int32_t callID);
    std::vector<TPagingMessageGroup> PageMessageGroups() const;
    std::vector<TPagingGroupChoice> OperatorPageGroups() const;
    // The groups the paging dialog's picker offers for its target.
    std::vector<TPagingGroupChoice> PageGroupsFor(const TPagingTarget& target) const;

    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
    TDownloadedLists* FLists = nullptr;
    QPointer<QAbstractItemView> FParkView;
    QPointer<QDialog> FSalutation;
    int32_t FSalutationCallID = -1;
    QPointer<QDialog> FReplyForm;
    int32_t FReplyCallID = -1;
    QPointer<QDialog> FHoldForm;
    QPointer<TCodeForm> FCodeForm;
    int32_t FCodeCallID = -1;
    // Whom the last hold or park with notes is for: the contact's reference and details.
    QString FHoldNotesContactRef;
    TCallForDetails FHoldNotesContact;
    // The call whose presence warning the operator went on past when the hold or park with notes began; -1
    // none.
    int32_t FHoldNotesAnsweredCallID = -1;
    TWindowDragDrop* FDragDrop = nullptr;
};
