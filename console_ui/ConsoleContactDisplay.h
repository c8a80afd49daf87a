#pragma once
// What the directory's rows ask of the console while they are drawn: the resource repository groups the
// logon download filled (a contact's own, else the operator's) and the keywords of important notes, and
// the presence statuses the text presence window holds. Registered for its lifetime. The names of groups
// and regions, the renamed number columns and the directory groups' lamp flags are not the console's to
// answer: they stay empty and false, as while nothing is registered.

#include "directory/ContactDisplayServices.h"

class TConsoleCore;
class TTextPresenceWindow;

class TConsoleContactDisplay final : public IContactDisplayServices {
public:
    TConsoleContactDisplay(TConsoleCore& core, const TTextPresenceWindow& window);
    ~TConsoleContactDisplay() override;
    TConsoleContactDisplay(const TConsoleContactDisplay&) = delete;
    TConsoleContactDisplay& operator=(const TConsoleContactDisplay&) = delete;

    const TRRGDetails* FindRRG(const QString& rrgRef) override;
    // The operator's own group.
    const TRRGDetails* PriorityRRG() override;
    QString RRGName(const QString& /*rrgRef*/) override { return QString(); }
    QString RegionName(const QString& /*regionRef*/) override { return QString(); }
    TPresenceStatusView PresenceStatus(const TCustomContactRepository& contact, int32_t driverType) override;
    QStringList ImportantNoteKeywords() override;
    QString NumberColumnText(const QString& /*caption*/) override { return QString(); }
    bool HasBLFGroupNumber(const TCustomContactRepository& /*contact*/) override { return false; }

private:
    TConsoleCore& FCore;
    const TTextPresenceWindow& FWindow;
};
