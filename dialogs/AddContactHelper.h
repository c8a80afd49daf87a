#pragma once
// Creates one directory contact from what the operator typed on the side bar's "Add Contact" tab. The CT
// server builds a contact in steps: the contact itself first (its confirmation carries the new
// reference); once the server reports the contact added, its numbers, items, notes and its place in a
// directory group. The helper checks the values, sends the steps in order, matches the server's answers
// to its requests and reports failures and the end through its two callbacks. While it works, the tab is
// dimmed and takes no input.
//
// Main thread.

#include "core/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// Dims its target and keeps input from it while shown; it follows the target's place and size.
class TBlackoutControl : public QWidget {
public:
    explicit TBlackoutControl(QWidget* target);
    ~TBlackoutControl() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(class QPaintEvent* event) override;
    void showEvent(class QShowEvent* event) override;
    void hideEvent(class QHideEvent* event) override;

private:
    QWidget* FTarget;
};

// The values refused before anything is sent.
class EValidationFailure : public Exception {
public:
    using Exception::Exception;
};
class EInvalidExtension : public EValidationFailure {
public:
    using EValidationFailure::EValidationFailure;
};
class EInvalidExternalPhone : public EValidationFailure {
public:
    using EValidationFailure::EValidationFailure;
};
// A field's value holds markup; Field names the field (its contact property).
class EInvalidData : public EValidationFailure {
public:
    EInvalidData(const QString& message, QString field)
        : EValidationFailure(message), Field(std::move(field)) {}
    const QString Field;
};
class EInvalidNotes : public EValidationFailure {
public:
    using EValidationFailure::EValidationFailure;
};
class EInvalidAbsentMessage : public EValidationFailure {
public:
    using EValidationFailure::EValidationFailure;
};
class ENoAmendableDirGroups : public EValidationFailure {
public:
    using EValidationFailure::EValidationFailure;
};

// Where the new contact goes: the whole directory (the groups the operator may amend), or one group.
struct TAddContactTarget {
    bool WholeDirectory = true;
    QString GroupRef;
    QString GroupName;
};

class TAddContactHelper {
public:
    using TErrorEvent = std::function<void(TAddContactHelper& helper, const QString& message)>;
    using TCompleteEvent = std::function<void(TAddContactHelper& helper, bool success)>;

    // tabSheet: the tab dimmed while the helper works; contactType 1 internal, 2 external.
    TAddContactHelper(QWidget* tabSheet, TErrorEvent onError, TCompleteEvent onComplete, int32_t contactType);
    ~TAddContactHelper();
    TAddContactHelper(const TAddContactHelper&) = delete;
    TAddContactHelper& operator=(const TAddContactHelper&) = delete;

    // One typed value of the field of that contact property ("FIRST_NAME", "INTNL", "RRG_PKID", ...);
    // caption: the field's caption, for the refusal that names it.
    void AddDetail(const QString& value, const QString& propertyName, const QString& caption);
    void SetInformation(const QString& notes, const QString& absentMessage, const QString& colourText);
    // Checks the values (throws an EValidationFailure) and sends the contact request.
    void ValidateAndStart(const TAddContactTarget& target);

    // The server's answers while the helper exists; true when the id was one of its requests.
    bool HandleConfirmation(int32_t invokeId, const QString& reference);
    bool HandleFailure(int32_t invokeId, const QString& reason);
    // A contact the server reports added: for this one, its parts are sent (once the handler returned).
    void ProcessContactAddEvent(const QString& contactRef);

    const QString& ContactRef() const { return FContactRef; }
    const QStringList& Groups() const { return FGroups; }
    bool Pending() const { return FInvokeIDs.ContactID != 0; }
    TBlackoutControl& Blackout() const { return *FBlackout; }

private:
    struct TInvokeIDs {
        int32_t ContactID = 0;
        int32_t InfoID = 0;
        int32_t GroupID = 0;
        QList<int32_t> ItemIDs, AddedNumberIDs, AmendedNumberIDs, DeletedNumberIDs;
    };
    struct TDetail {
        QString Value;
        QString PropertyName;
        QString Caption;
    };

    void DoContactAddEvent();
    void Failed(const QString& message, bool ends);

    QString FDocumentKey;
    TErrorEvent FOnError;
    std::unique_ptr<TBlackoutControl> FBlackout;
    QStringList FGroups;
    QString FNotesColour;
    int32_t FContactType;
    QString FContactRef;
    std::vector<TDetail> FDetails;
    TInvokeIDs FInvokeIDs;
    QString FAbsentMessage;
    TCompleteEvent FOnComplete;
    QString FFirstNumber;
    QString FRRG;
    QString FNotes;
    // The helper may be freed by its completion callback while a posted step waits: the step checks this.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The helper while one exists (the side bar holds it); nullptr when none.
extern TAddContactHelper* G_AddContactHelper;
