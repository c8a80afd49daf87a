#pragma once
// Joins the operator's other calls into the selected (primary) call: every other call that is in no
// conference is listed ticked, and one join request names the primary call and the ticked calls as the
// secondary call list. The outcome comes back as ordinary call events.

#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TLocalCall;

class TJoinCallsForm final : public QDialog {
public:
    // rowText: a call's row as the current-calls list shows it.
    explicit TJoinCallsForm(std::function<QString(TLocalCall*)> rowText, QWidget* parent = nullptr);

    void SetEnvironment(TLocalCall* primaryCall);
    // The secondary call list of the ticked rows, as sent.
    QString SecondaryCallListXML() const;

    void JoinCallsButtonClick();
    void CallsCheckListBoxClickCheck();
    void SelectAllCheckBoxClick();

private:
    void SetButtonStates();

    std::function<QString(TLocalCall*)> FRowText;
    int32_t FPrimaryCallID = -1; // by its id: the call may end while the dialog is open
    QLabel* FDescriptionLabel;
    QCheckBox* FSelectAllCheckBox;
    QListWidget* FCallsCheckListBox;
    QPushButton* FJoinCallsButton;
    QPushButton* FCancelButton;
};
