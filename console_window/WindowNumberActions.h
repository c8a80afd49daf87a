#pragma once
// The call-control actions that work on a number the operator chose rather than on a call alone: Call and
// Consult (to the selected directory number, speed dial or call history entry), the pick-up of a call
// ringing at the selected directory contact's phone, the clear of the operator's own call to that contact,
// and the notes of a held call (Hold Details).
// Main thread.

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>

class TCallPanels;
class TConsoleWindow;
class TCustomContactRepository;
class TPhoneDisplayObject;
class TServiceQCall;

class TWindowNumberActions final : public QObject {
public:
    // Binds the handlers to the window's actions; lives as long as the panels.
    TWindowNumberActions(TConsoleWindow& window, TCallPanels& panels);

    // The number the operator means, with its contact and row when it comes from the directory.
    struct TChosenNumber {
        TCustomContactRepository* Contact = nullptr;
        TPhoneDisplayObject* Row = nullptr;
        QString Number;
    };
    // In this order: the selected history entry (when the action came from the history's menu), the
    // selected speed dial while the focus is in its panel, the active directory tab's selected number.
    TChosenNumber ChosenNumber(bool fromHistory) const;

    void CallAction();
    // The consultation goes to the chosen number, else to whom the selected call is for.
    void ConsultAction(bool fromHistory);
    // The call ringing at the selected directory number's phone (or the one chosen in the presence
    // window, which then closes) is picked up to the operator's phone.
    void BLFAnswerAction();
    void BLFClearAction();
    void HoldDetailsAction();
    // The history menu's Consult: a usable entry and a selected call connected or held by the operator,
    // with no consultation of its own.
    void ConsultFromHistoryState();

private:
    TServiceQCall* SelectedHeldCall() const;

    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
    QPointer<QAction> FConsultFromHistory;
};
