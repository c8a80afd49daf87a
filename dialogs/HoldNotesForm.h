#pragma once
// The notes typed for a call that is held or parked with notes, or whose held notes are edited. Enter
// closes with OK (Ctrl+Enter starts a new line); the first press of Page Up or Page Down closes it with OK
// too, so that the operator's hold key on a keyboard block finishes the hold.

#include "call_handling/CallWindowHandlers.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class THoldForm final : public QDialog {
public:
    explicit THoldForm(QWidget* parent = nullptr);

    // The caption names the action and the party: the name with the number in brackets, or either alone.
    void SetEnvironment(const QString& number, const QString& name, THoldNotesAction action,
                        const QString& notes);
    QString Notes() const;
    // The help page of the action last set up.
    int32_t HelpContext() const { return FHelpContext; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* FHeldNotes;
    QPushButton* FOkBtn;
    int32_t FHelpContext = 75;
};

// The party text of the caption: "name (number)", the name or the number alone, or empty.
QString GP_HoldFormPartyText(const QString& number, const QString& name);
