#pragma once
// The presence of the directory's contacts in text form: for each contact whose resource group (as the
// directory's rows find it) names a remote presence source and whose field for that source holds an
// address (by the directory's rule), one status per source, which
// the status update thread subscribes like the rows in view of a directory list. Each change of a status
// that the server reported becomes one line ("presence Alice Anderson (alice@example.com): Away").
// Rows are made and dropped on the main thread; the status update thread reads them under the lock.

#include "directory/ContactDisplayServices.h"
#include "presence/PresenceStatus.h"
#include "presence/model/PresenceContact.h"
#include "settings/QelTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

class TContactList;
class TRRGDetails;
class IConsoleLines;
class TTextPresenceWindow;

// The status as the directory's rows draw it; not present for none.
TPresenceStatusView GP_PresenceStatusView(const TCustomPresenceStatus* status);

// One contact as the window shows it.
class TTextPresenceRow final : public IPresenceContact {
public:
    TTextPresenceRow(TTextPresenceWindow& window, QString key, QString name, TRRGDetails* group);
    ~TTextPresenceRow() override;
    TTextPresenceRow(const TTextPresenceRow&) = delete;
    TTextPresenceRow& operator=(const TTextPresenceRow&) = delete;

    // A status of that remote source for the address.
    void AddStatus(TDriverType type, const QString& address);
    bool Empty() const;

    QString Key() const override { return FKey; }
    QString FullName() const override { return FName; }
    // A row holds the contact's presence statuses only: no phones (their lamps are the lamp lines'), no
    // unavailable marking of a list row and no alternates' rows that refer to it.
    bool HasUnavailablePresence() const override { return false; }
    IPhoneRow* Phone(int32_t /*numberType*/) const override { return nullptr; }
    void RemoveStatusNumbers() override {}
    void RefreshScreenFromPresence(TCustomPresenceStatus* status) override;
    bool IsPresenceSourceConfigured(int32_t driverType) const override;
    void AddAlternateReferrer(const QString& /*key*/, IPresenceContact* /*contact*/) override {}
    void RemoveAlternateReferrer(const QString& /*key*/) override {}

    TRRGDetails* Group() const { return FGroup; }
    const std::array<std::unique_ptr<TCustomPresenceStatus>, kDriverTypeCount>& Statuses() const {
        return FStatuses;
    }
    QString Address(TDriverType type) const { return FAddresses[type]; }

private:
    TTextPresenceWindow& FWindow;
    const QString FKey;
    const QString FName;
    TRRGDetails* const FGroup;
    std::array<QString, kDriverTypeCount> FAddresses;
    std::array<std::unique_ptr<TCustomPresenceStatus>, kDriverTypeCount> FStatuses;
    // The last code printed per source, so that a repeated report is no new line.
    std::array<int32_t, kDriverTypeCount> FShown;
};

class TTextPresenceWindow {
public:
    explicit TTextPresenceWindow(const IConsoleLines& ui);
    ~TTextPresenceWindow();
    TTextPresenceWindow(const TTextPresenceWindow&) = delete;
    TTextPresenceWindow& operator=(const TTextPresenceWindow&) = delete;

    // Main thread: shows the contacts of the list in place of what was shown; a contact without a group,
    // or without an address for any remote source of its group, is not shown. Returns the rows shown.
    int32_t Show(TContactList& contacts);
    // Main thread: shows nothing; after the drivers have let go of the statuses.
    void Hide();
    int32_t RowCount() const;

    // For the status update thread: the keys of the rows shown, each due at every pass (the thread asks
    // each status only when its own time has come).
    QStringList Keys() const;
    bool FindContactPresence(const QString& key,
                             std::array<TCustomPresenceStatus*, kDriverTypeCount>& statuses,
                             TRRGDetails*& group) const;
    // The row of the contact; nullptr for a contact the window does not show.
    IPresenceContact* Row(const QString& key) const;
    // The row's address for the source; empty for a contact the window does not show.
    QString PresenceURI(IPresenceContact* contact, TDriverType type) const;
    // The status of the contact's source as the directory's rows draw it; none for a contact not shown.
    TPresenceStatusView StatusView(const QString& key, int32_t driverType) const;
    // Every shown status has had a state from the server.
    bool AllStatesReceived() const;

    // The line of a status change, printed on the main thread.
    void StatusChanged(const QString& line);
    // On the main thread: the rows a front end shows and the open presence windows follow the contact's
    // changed status of that source.
    void ContactChanged(const QString& key, int32_t driverType);

private:
    void AddRow(std::unique_ptr<TTextPresenceRow> row);

    const IConsoleLines& FUI;
    // Lines from other threads go through the main thread's queue; dropped once the window is gone.
    QObject FContext;
    mutable std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TTextPresenceRow>> FRows;
};
