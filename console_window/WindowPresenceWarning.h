#pragma once
// The presence window of the main window: "View Alternate Numbers with Presence" opens it for the contact
// selected in the active directory tab; while it is open every lamp change reaches its phone page, its
// tool bar carries the window's call-control actions, and Ctrl+Up/Down browse the directory behind it.

#include "presence/BLFPresenceWindow.h"

#include <QObject>

#include <functional>

class TConsoleCTILink;
class TConsoleWindow;
class TCustomContactRepository;
class TPresenceSetWarningForm;
struct TPresenceWarningSubject;

class TWindowPresenceWarning final : public QObject, public IBLFPresenceWindow {
public:
    // cti gives the session's CTI link holder while a session runs (nullptr otherwise).
    TWindowPresenceWarning(TConsoleWindow& window, std::function<TConsoleCTILink*()> cti);
    ~TWindowPresenceWarning() override;

    // Opens the window modally for the selected contact of the active directory tab.
    void ViewAltNosPresenceActionExecute();
    // The window while it exists (it is made once, on first use).
    TPresenceSetWarningForm* Form() const { return FForm; }

    // IBLFPresenceWindow: main thread.
    void LampChanged(TCustomBLFResource* resource) override;

private:
    TCustomContactRepository* SelectedContact() const;
    void MakeForm();

    TConsoleWindow& FWindow;
    std::function<TConsoleCTILink*()> FCTI;
    TPresenceSetWarningForm* FForm = nullptr; // a child of the window, made on first use
};

// What the window shows of a contact.
void GP_PresenceWarningSubjectOf(TCustomContactRepository& contact, TPresenceWarningSubject& subject);
// Made by the window session beside the window's other connectors.
TWindowPresenceWarning* GP_BindWindowPresenceWarning(TConsoleWindow& window,
                                                     std::function<TConsoleCTILink*()> cti);
