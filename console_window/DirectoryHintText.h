#pragma once
// The directory lists' hint over a contact's row: the window's one TDirectoryHint filled from the contact
// (its default presence status, its calendar, its information texts and the lamp of its number), kept
// for the row it was last made for.

#include "call_lists/DirectoryListHint.h"
#include "console_window/PresenceHint.h"

#include <QObject>

class TCustomContactRepository;
class TPhoneDisplayObject;

// The lamp of the row's number as the hint shows it (DirectoryHintLamp.cpp: the lamps' headers and the
// contact display's may not meet in one source).
void GP_HintPhoneOf(const TPhoneDisplayObject& phone, THintPhone& lamp);
// The hint text of a contact's row: phone is the row's number (a contact row's is its preferred number).
QString GP_ReturnHintStr(TDirectoryHint& hint, TCustomContactRepository& contact, TPhoneDisplayObject* phone);

class TDirectoryHintText final : public QObject, public IDirectoryListHint {
public:
    // Registered for the lists for its lifetime; a child of the window.
    explicit TDirectoryHintText(QObject* parent);
    ~TDirectoryHintText() override;

    QString HintText(TCustomContactRepository& contact) override;
    // The key of the row the hint was last made for.
    const QString& ShownContact() const { return FShownContact; }

private:
    TDirectoryHint FHint;
    QString FShownContact;
};
