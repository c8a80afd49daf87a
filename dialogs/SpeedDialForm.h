#pragma once
// The speed dial dialog: adds a speed dial or edits one (number, name, company, private or public),
// checks the entries against the operator's speed dials, confirms a change of privacy, sends the change to
// the CT server and stays open until the server confirms it (the session's confirmation handling closes
// it through GP_CloseSpeedDialForm).

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class TFilterAlignEdit;
class TSpeedDial;
class TSpeedDialSortList;

// What the dialog would send: the reference (empty for a new speed dial) and the owner (the operator's
// agent reference for a private one, empty for a public one).
struct TSpeedDialChange {
    QString Reference;
    QString Owner;
    QString Number;
    QString Name;
    QString Company;
};

// Why the typed entries cannot be sent; sdcOk when they can.
enum TSpeedDialCheck : uint8_t { sdcOk, sdcNoNumber, sdcNoName, sdcNumberInUse, sdcNameInUse };

// The checks of the dialog (and of a contact dropped on the list), on trimmed texts: a number and a name
// are needed; the entry listed under the name (or, when that is the edited one, the entry after it) must
// not have this very number; the entry listed under the number (likewise) must not have this name, letter
// case aside. edited: the speed dial being edited, nullptr when adding.
TSpeedDialCheck GP_CheckSpeedDial(const TSpeedDialSortList& list, const TSpeedDial* edited,
                                  const QString& number, const QString& name);
// The message of a failed check; empty for sdcOk.
QString GP_SpeedDialCheckText(TSpeedDialCheck check);

class TSpeedDialForm final : public QDialog {
public:
    // Sends the change; 0 when sent (the invoke id kept by the caller for the confirmation).
    using TSender = std::function<int32_t(const TSpeedDialChange& change)>;
    // Asks a yes/no question (caption, text); true for yes. Unset: a message box.
    using TAsker = std::function<bool(const QString& caption, const QString& text)>;
    // Tells the operator (text). Unset: a message box.
    using TTeller = std::function<void(const QString& text)>;

    TSpeedDialForm(const TSpeedDialSortList& list, const QString& operatorRef, TSender sender,
                   QWidget* parent = nullptr);
    ~TSpeedDialForm() override;

    // Prepares the dialog for the entry (nullptr: a new, private speed dial). numeric: the number takes
    // only the numeric characters; vioc: the private check box takes the first focus.
    void SetEnvironment(const TSpeedDial* entry, bool numeric, bool vioc);
    void OkButtonClick();
    bool Modified() const { return FModified; }
    bool WaitingForServer() const { return FWaiting; }

    TAsker Ask;
    TTeller Tell;
    // Opens the help of a context (the Help button's 98); unset: the button does nothing.
    std::function<void(int32_t context)> ShowHelp;

    TFilterAlignEdit& NumberEdit() { return *FNumberEdit; }
    QLineEdit& NameEdit() { return *FNameEdit; }
    QLineEdit& CompanyEdit() { return *FCompanyEdit; }
    QCheckBox& PersonalCheckBox() { return *FPersonalCheckBox; }

private:
    void EditChange() { FModified = true; }
    bool AskYesNo(const QString& caption, const QString& text);
    void Inform(const QString& text);

    const TSpeedDialSortList& FList;
    QString FOperatorRef;
    TSender FSender;
    const TSpeedDial* FEntry = nullptr;
    QString FEntryReference;
    bool FEntryPrivate = false;
    bool FModified = false;
    bool FWaiting = false;
    TFilterAlignEdit* FNumberEdit;
    QLineEdit* FNameEdit;
    QLineEdit* FCompanyEdit;
    QCheckBox* FPersonalCheckBox;
};

// The confirmation of the open speed dial dialog's change closes it with OK; nothing when none is open.
void GP_CloseSpeedDialForm();
