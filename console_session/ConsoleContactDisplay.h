#pragma once
// What the directory's rows ask of the console while they are drawn: the resource repository groups the
// logon download filled (a contact's own, else the operator's) with their names, the names of the
// directory regions, the keywords of important notes, and the presence statuses the text presence window
// holds, else the contact's own. Registered for its lifetime, with the factory of the contacts' presence,
// the database contacts' lamp answer and the text form of the contact lists.

#include "directory/ContactDisplayServices.h"
#include "presence/ContactPresence.h"
#include "presence/DBContactStatus.h"

class TConsoleCore;
class TTextPresenceWindow;

class TConsoleContactDisplay final : public IContactDisplayServices,
                                     public IContactPresenceHost,
                                     public IContactRowsUI {
public:
    TConsoleContactDisplay(TConsoleCore& core, const TTextPresenceWindow& window);
    ~TConsoleContactDisplay() override;
    TConsoleContactDisplay(const TConsoleContactDisplay&) = delete;
    TConsoleContactDisplay& operator=(const TConsoleContactDisplay&) = delete;

    const TRRGDetails* FindRRG(const QString& rrgRef) override;
    // The operator's own group.
    const TRRGDetails* PriorityRRG() override;
    // The names the logon download gave the group and the directory region; empty for an unknown one.
    QString RRGName(const QString& rrgRef) override;
    QString RegionName(const QString& regionRef) override;
    // The window's status of a contact it watches, else the contact's own status of that source.
    TCustomPresenceStatus* WatchedStatus(const QString& contactRef, int32_t driverType) override;
    TPresenceStatusView PresenceStatus(const TCustomContactRepository& contact, int32_t driverType) override;
    QStringList ImportantNoteKeywords() override;
    // Renamed number columns are a directory tab's header texts: the headless console has no tabs.
    // The display text of the number column of that caption (its own caption until the operator's field
    // headers rename it); empty when there is no such column.
    QString NumberColumnText(const QString& caption) override;
    // One of the contact's directory-group numbers has its lamp flag set: a database contact's as the
    // database lists them, a downloaded contact's as the download filed them.
    bool HasBLFGroupNumber(const TCustomContactRepository& contact) override;

    // IContactPresenceHost
    const TRRGDetails* ContactGroup(const TCustomContactRepository& contact) override;
    // At the presence engine, while there is one.
    void CloseSubscriptions(std::span<TCustomPresenceStatus* const> statuses,
                            TPresenceSourceSet sources) override;

    // IContactRowsUI: the text console shows no contact lists; its panels count as shown once the logon
    // download is complete.
    bool AllPanelsShown() override;
    // Passed on to the rows a front end shows, when it shows any.
    void RepaintContactRows(const QString& contactRef, const QString& caption) override;
    // Passed on to the window that shows the contact's alternates, when one is open.
    void RemoveAlternateRow(const QString& ownerRef, const QString& itemRef) override;
    void ShowAlternates(const QString& contactRef) override;
    // Passed on to the directory tabs a front end shows, when it shows any: the presence actions follow
    // while the contact is the selected one (the open hint follows through the presence forms). The
    // headless console has neither (its presence lines come from the text presence window).
    void PresenceChanged(const QString& contactRef, int32_t driverType) override;

private:
    TConsoleCore& FCore;
    const TTextPresenceWindow& FWindow;
    TContactPresenceFactory FPresenceFactory;
    TDBContactLamps FDBLamps;
};
