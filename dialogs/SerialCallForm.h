#pragma once
// The serial call of one call: the numbers the caller is passed to in turn, what happens when the list is
// done, and the call's notes. Start keeps the list and starts the calls, OK keeps the list on the call
// (sending it as call data), Cancel keeps nothing.

#include <QDialog>

#include <cstdint>
#include <functional>

class QButtonGroup;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TLocalCall;

class TSerialCallForm final : public QDialog {
public:
    // The three ways the dialog closes.
    enum TSerialCallResult : int32_t { scrCancel = 0, scrStart = 1, scrKeep = 2 };

    explicit TSerialCallForm(QWidget* parent = nullptr);

    // Fills the dialog from the call's serial call (made when the call has none yet).
    void SetEnviroment(TLocalCall* call);
    // The name shown beside a number: the contact's name, empty for none. Unset: no names.
    std::function<QString(const QString& number)> ContactNameOf;
    int32_t HelpContext() const { return 56; }

    // The handlers, as the buttons run them.
    void AddButtonClick();
    void ReplaceButtonClick();
    void DeleteButtonClick();
    void ClearButtonClick();
    void NumberUpClick();
    void NumberDownClick();
    void NumberListClick();
    void NumbersComboBoxChange();
    void OkButtonClick();
    void StartButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ValidateNumber(const QString& number);
    void ExchangeItems(int32_t from, int32_t to);
    void FillRow(QTreeWidgetItem* row, const QString& number, const QString& keptName);
    // The list, completion action and notes onto the call; nullptr when the call is gone.
    TLocalCall* StoreOnCall();

    // By its id: the call may end while the dialog is open.
    int32_t FCallID = -1;
    QTreeWidget* FNumberList;
    QComboBox* FNumbersComboBox;
    QToolButton* FNumberUp;
    QToolButton* FNumberDown;
    QPushButton* FAddButton;
    QPushButton* FReplaceButton;
    QPushButton* FDeleteButton;
    QPushButton* FClearButton;
    QButtonGroup* FCallCompletionRadio;
    QPlainTextEdit* FNotes;
    QPushButton* FStartButton;
    QPushButton* FOkButton;
    QPushButton* FCancelButton;
};
