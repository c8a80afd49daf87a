// The alternates side of the presence window: the contact's alternate numbers under the presence section
// (alone in the alternate-numbers-only mode), kept current while the window is open, and the row the
// window's call-control actions work on.

#include "core/ExceptionHandling.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/contacts/ContactRows.h"

#include <QLabel>
#include <QTreeView>

void TPresenceSetWarningForm::ShowAlternates() {
    TAltNumbersSource source = FSubject.Alternates;
    source.ListKind = FMode;
    AltNumbersFrame->SetEnvironment(FContact, FSubject.AlternateColumns, source);
}

void TPresenceSetWarningForm::RefreshAlternates(TCustomContactRepository* contact) {
    GP_CatchLogContinue("TPresenceSetWarningForm.RefreshAlternates", [&] {
        if (!contact || contact != FContact) return;
        TAltNumbersSource source = FSubject.Alternates;
        source.ListKind = FMode;
        AltNumbersFrame->UpdateScreen(FContact, source);
    });
}

void TPresenceSetWarningForm::RemoveAlternate(const TCustomAlternateDisplayObject* alternate) {
    GP_CatchLogContinue("TPresenceSetWarningForm.RemoveAlternate",
                        [&] { AltNumbersFrame->RemoveItemFromScreen(alternate); });
}

bool TPresenceSetWarningForm::GetSelectedObject(TCustomContactRepository*& contact, TPhoneDisplayObject*& row,
                                                QString& number) const {
    contact = nullptr;
    row = nullptr;
    number.clear();
    const QTreeView& list = AltNumbersFrame->DirectoryListView();
    if (list.hasFocus() && AltNumbersFrame->Model().rowCount() > 0) {
        // A row picked in the list; nothing picked yet, the contact the window shows.
        if (const TAltNumbersRow* selected = AltNumbersFrame->SelectedItem()) {
            contact = selected->Contact;
            row = selected->NumberRow();
            number = selected->Number();
            return !number.isEmpty();
        }
    }
    contact = FContact;
    row = FContact ? FContact->Phones().GetPreferredNumber() : nullptr;
    number = row ? row->Number() : QString();
    return !number.isEmpty();
}
