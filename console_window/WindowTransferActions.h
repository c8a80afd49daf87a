#pragma once
// The actions of the window that hand a call on: blind transfer, start conference, camp-on, transfer to
// voicemail, re-establish (repeat the operator's last step with a call that came back) and retrieve the
// last transferred call. Each works out the call and the number from the selection and hands the work to
// the dial procedure, the call-control and park procedures, or a request of its own; where the work goes
// on after the action has returned it posts a call message to the window. Main thread.

#include "call_handling/CallWindowHandlers.h"

#include <QObject>

#include <functional>

class QAction;
class TCallEventHub;
class TCallPanels;
class TConsoleWindow;
class TLocalCall;
class TPhoneDisplayObject;
class TCustomContactRepository;

struct TToolButtonFacts;

// The contact and number row chosen in the shown directory tab, as the action states read them: the
// transfer actions are offered for the chosen number.
void GP_FillChosenRowFacts(TConsoleWindow& window, TToolButtonFacts& facts);

// Whom a call is for as the operator chose it: the contact and number row chosen in the open presence
// window, else in the shown directory tab (chosen set); without a chosen row, the contact who owns the
// number the call is already for, with its row of that number. nullptr (and row nullptr) for nobody.
TCustomContactRepository* GP_CallForContact(TConsoleWindow& window, const TLocalCall& call,
                                            TPhoneDisplayObject*& row, bool& chosen);
// The contact's row of that number (dialling characters compared), else its preferred one.
TPhoneDisplayObject* GP_ContactNumberRow(const TCustomContactRepository& contact, const QString& number);
// The call-for details of a contact and one of its number rows (nullptr: the name alone).
TCallForDetails GP_CallForDetailsOf(TCustomContactRepository& contact, const TPhoneDisplayObject* row);

// Whom a call is for, written into the call before it is held: the contact and number row chosen in the
// open presence window, else in the shown directory tab. Without a chosen row the call keeps its details
// and the contact is the one who owns the number the call is already for. Returns that contact (nullptr:
// none).
TCustomContactRepository* GP_FillCallForFromChosenRow(TConsoleWindow& window, TLocalCall& call);

class TWindowTransferActions final : public QObject {
public:
    // Binds the handlers to the window's actions; lives as long as the panels.
    TWindowTransferActions(TConsoleWindow& window, TCallPanels& panels);

    // The call event hub that remembers the last call the operator transferred (none: nothing to
    // retrieve). Set while a session runs.
    static void AttachHub(TCallEventHub* hub);

    void BlindTransferAction(QAction* sender);
    void StartConferenceAction(QAction* sender);
    void ReEstablishAction(QAction* sender);
    void CamponAction();
    void TransferToVoicemailAction(QAction* sender);
    void RetrieveLastXFerCallAction();

private:
    // A click or key in a directory list chooses another contact: the actions follow it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    TLocalCall* SelectedCall() const;
    // The contact and number row chosen in the open presence window, else in the active directory tab.
    void SelectedNumberRow(TCustomContactRepository*& contact, TPhoneDisplayObject*& number) const;
    void ReEstablishActive(TLocalCall* call);
    void ReEstablishHeld(int32_t callID, bool ignoreLastNumber);

    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
};
