#pragma once
// The frames that show a contact's presence in the status window: one status of any source, read only,
// and the console's own status of the contact, which the operator may change and store on the CT server.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTime>
#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;
class TCustomPresenceStatus;
class TKeldryPresenceStatus;
class TPresenceStatus;

// What a status definition of the server allows in each field: "N" not allowed, "R" required, anything
// else optional.
enum class TPresenceFieldState { NotAllowed, Required, Optional };

struct TPresenceDefinitionRules {
    bool DoNotDisturb = false;
    TPresenceFieldState Notes = TPresenceFieldState::NotAllowed;
    TPresenceFieldState ExpiryDate = TPresenceFieldState::NotAllowed;
    TPresenceFieldState ExpiryTime = TPresenceFieldState::NotAllowed;
    TPresenceFieldState AlternateNumber = TPresenceFieldState::NotAllowed;
};

// The rules of a definition record; every field "N" without one ("Available").
TPresenceDefinitionRules GP_PresenceDefinitionRules(const TPresenceStatus* definition);

// The large picture of an image index; a null pixmap shows none.
using TPresenceImageSource = std::function<QPixmap(int32_t imageIndex)>;

class TPresenceStatusROFrame : public QWidget {
public:
    explicit TPresenceStatusROFrame(QWidget* parent = nullptr);

    void UpdateScreenDetails(TCustomPresenceStatus* status);
    void UpdateFontSize(int32_t size);

    TPresenceImageSource LargeImages;

    QLabel* PresenceImage = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* CreatedLabel = nullptr;
    QLabel* ExpiryDateLabel = nullptr;
    QLabel* ExpiryTimeLabel = nullptr;
    QLabel* AlternateNumberLabel = nullptr;
    QLabel* NotesLabel = nullptr;
    QLabel* DoNotDisturbLabel = nullptr;
    QLabel* AvailableLabel = nullptr;
    QLineEdit* StatusEdit = nullptr;
    QLineEdit* CreatedEdit = nullptr;
    QLineEdit* ExpiryDateEdit = nullptr;
    QLineEdit* ExpiryTimeEdit = nullptr;
    QLineEdit* AlternateNumberEdit = nullptr;
    QPlainTextEdit* NotesMemo = nullptr;

protected:
    // The edits stretch to the frame's width whenever it changes.
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();
    bool FNotesBelowStatus = false;
};

class TPresenceStatusAmendFrame : public QWidget {
public:
    explicit TPresenceStatusAmendFrame(QWidget* parent = nullptr);

    // Shows the contact's own status (or none) among the server's definitions, in display order.
    void UpdateScreenDetails(int32_t imageIndex, const QString& contactRef, TKeldryPresenceStatus* ownStatus,
                             const QList<TPresenceStatus*>& definitions);
    // Validates the entries and sends them; true when a request went to the server.
    bool UpdatePresenceChanges();
    // True when the entries satisfy the definition; otherwise the operator is told why and the offending
    // control has the focus.
    bool ValidatePresenceStatus(const TPresenceStatus* definition);

    // The selected definition; nullptr for "Available".
    TPresenceStatus* SelectedDefinition() const;
    bool ExpiryDateSet() const { return FExpiryDateSet; }
    bool ExpiryTimeSet() const { return FExpiryTimeSet; }

    TPresenceImageSource LargeImages;
    // The clock the expiry is checked against and the pickers start from.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    QLabel* PresenceImage = nullptr;
    QLabel* DoNotDisturbLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* ExpiryDateLabel = nullptr;
    QLabel* ExpiryTimeLabel = nullptr;
    QLabel* AlternateNumberLabel = nullptr;
    QLabel* NotesLabel = nullptr;
    QLabel* NoteLabel = nullptr;
    QComboBox* PresenceAmendStatusComboBox = nullptr;
    QDateEdit* PresenceAmendExpiryDateDateTimePicker = nullptr;
    QTimeEdit* PresenceAmendExpiryTimeDateTimePicker = nullptr;
    QLineEdit* PresenceAmendAlternateNumberFilterAlignEdit = nullptr;
    QPlainTextEdit* PresenceAmendNotesMemo = nullptr;

private:
    // Applies the chosen definition's field states and clears the entries.
    void StatusChosen();
    void ApplyFieldState(QLabel* label, QWidget* control, TPresenceFieldState state);
    bool Fail(QWidget* control, const QString& message);

    QString FContactRef;
    TKeldryPresenceStatus* FOwnStatus = nullptr;
    QList<TPresenceStatus*> FDefinitions;
    bool FExpiryDateSet = false;
    bool FExpiryTimeSet = false;
    bool FFilling = false;
};
