/*
 * Keeps a row for each contact that has a presence address and prints a line when a new status is
 * reported for it. Show builds the rows from the contact list and the driver settings of a group,
 * and each row owns its status objects. A status reports through its row's
 * RefreshScreenFromPresence, which drops repeats and passes the text to StatusChanged, where
 * printing is moved to the main thread. FLock guards the row list between Show, Hide and the
 * look-ups.
 */
#include "console_ui/TextPresenceWindow.h"

#include "console_ui/TextConsoleUI.h"
#include "core/ExceptionHandling.h"
#include "platform/Messages.h"
#include "session/contacts/ContactList.h"
#include "session/environment/RRGDetails.h"
#include "session/processing/DownloadedLists.h"

namespace {

constexpr TDriverType kTextRemoteTypes[] = {dtXMPPonSite, dtHalcot, dtUCMA};

std::unique_ptr<TCustomPresenceStatus> TextRemoteStatus(TDriverType type, IPresenceContact* contact) {
    const TPresenceImageSet images{};
    switch (type) {
    case dtXMPPonSite:
        return std::make_unique<TXMPPPresenceStatus>(images, contact);
    case dtHalcot:
        return std::make_unique<THalcotPresenceStatus>(images, contact);
    case dtUCMA:
        return std::make_unique<TUCMAPresenceStatus>(images, contact);
    default:
        return nullptr;
    }
}

} // namespace

QString GP_TextPresenceAddress(const QString& fieldValue, const QString& domain) {
    const QString value = fieldValue.trimmed();
    if (value.isEmpty() || value.contains(QLatin1Char('@')) || domain.trimmed().isEmpty()) return value;
    return value + QLatin1Char('@') + domain.trimmed();
}

TTextPresenceRow::TTextPresenceRow(TTextPresenceWindow& window, QString key, QString name, TRRGDetails* group)
    : FWindow(window), FKey(std::move(key)), FName(std::move(name)), FGroup(group) {
    // Codes below 0 are not printed, so -2 matches no reported code and the first real one gets
    // its line.
    FShown.fill(-2);
}

TTextPresenceRow::~TTextPresenceRow() = default;

void TTextPresenceRow::AddStatus(TDriverType type, const QString& address) {
    FAddresses[type] = address;
    FStatuses[type] = TextRemoteStatus(type, this);
}

bool TTextPresenceRow::Empty() const {
    return std::none_of(FStatuses.begin(), FStatuses.end(), [](const auto& status) { return bool(status); });
}

bool TTextPresenceRow::IsPresenceSourceConfigured(int32_t driverType) const {
    // The range is checked before the array is indexed, because the driver type arrives as a plain
    // integer.
    return driverType >= 0 && driverType < kDriverTypeCount && FStatuses[driverType] != nullptr;
}

void TTextPresenceRow::RefreshScreenFromPresence(TCustomPresenceStatus* status) {
    // Only what the server reported: a status let go by its driver falls back to "not subscribed".
    const int32_t code = status ? status->StatusCode() : -1;
    if (!status || code < 0) return;
    const TDriverType type = status->DriverType();
    // One line per change and driver: codes 3, 3, -1, 3 print once, since -1 returns earlier and
    // leaves 3 remembered.
    if (FShown[type] == code) return;
    FShown[type] = code;
    QString text = status->GetStatusText();
    if (text.isEmpty()) text = status->StatusCodeToText(code);
    FWindow.StatusChanged(QStringLiteral("presence %1 (%2): %3").arg(FName, FAddresses[type], text));
}

TTextPresenceWindow::TTextPresenceWindow(const TTextConsoleUI& ui) : FUI(ui) {}

TTextPresenceWindow::~TTextPresenceWindow() {
    Hide();
}

int32_t TTextPresenceWindow::Show(TContactList& contacts, const TDownloadedLists& groups,
                                  const QString& operatorGroup) {
    // Rows of an earlier Show go first, so a second call replaces them instead of doubling them.
    Hide();
    // Held for the whole loop, which works with pointers into the list. AddRow takes FLock inside
    // it, so code holding FLock must not wait for this lock.
    std::lock_guard contactsGuard(contacts.Lock);
    for (int32_t index = 0; index < contacts.GetCount(); ++index) {
        TContactDetails* contact = contacts.GetItem(index);
        if (!contact || !contact->Repository) continue;
        TRRGDetails* group = groups.FindRRG(contact->Item(TCustomContactDetails::ciRRGPkid).Value.trimmed());
        // The contact's own group decides; the operator's group stands in when it is not found,
        // and without either the contact gets no row.
        if (!group) group = groups.FindRRG(operatorGroup);
        if (!group) continue;
        auto row = std::make_unique<TTextPresenceRow>(*this, contact->ContactRef,
                                                      contact->Repository->FullName(), group);
        for (const TDriverType type : kTextRemoteTypes) {
            const TRRGDetails::TPRSNDomainDetails& domain = group->DomainDetails[type];
            if (!group->Drivers[type] || !domain.ValidIDField) continue;
            TContactItemDetails* field = contact->GetItemByFieldName(domain.IDField);
            const QString address = GP_TextPresenceAddress(field ? field->Value : QString(), domain.Domain);
            if (!address.isEmpty()) row->AddStatus(type, address);
        }
        // A row joins the list only after its statuses are set, so look-ups under FLock do not see
        // it half built.
        if (!row->Empty()) AddRow(std::move(row));
    }
    return RowCount();
}

void TTextPresenceWindow::AddRow(std::unique_ptr<TTextPresenceRow> row) {
    std::lock_guard guard(FLock);
    FRows.push_back(std::move(row));
}

void TTextPresenceWindow::Hide() {
    // Declared outside the locked block so that the rows are destroyed after FLock is released;
    // destroying a status under the lock could block if it called back into PresenceURI.
    std::vector<std::unique_ptr<TTextPresenceRow>> rows;
    {
        std::lock_guard guard(FLock);
        rows.swap(FRows);
    }
}

int32_t TTextPresenceWindow::RowCount() const {
    std::lock_guard guard(FLock);
    return int32_t(FRows.size());
}

QStringList TTextPresenceWindow::Keys() const {
    std::lock_guard guard(FLock);
    QStringList keys;
    for (const auto& row : FRows)
        keys << row->Key();
    return keys;
}

bool TTextPresenceWindow::FindContactPresence(const QString& key,
                                              std::array<TCustomPresenceStatus*, kDriverTypeCount>& statuses,
                                              TRRGDetails*& group) const {
    std::lock_guard guard(FLock);
    for (const auto& row : FRows) {
        if (row->Key() != key) continue;
        // The pointers stay owned by the row and are valid only until Hide drops it. Drivers
        // without a status give null; when no key matches, the outputs are left untouched.
        for (int32_t type = 0; type < kDriverTypeCount; ++type)
            statuses[type] = row->Statuses()[type].get();
        group = row->Group();
        return true;
    }
    return false;
}

QString TTextPresenceWindow::PresenceURI(IPresenceContact* contact, TDriverType type) const {
    std::lock_guard guard(FLock);
    for (const auto& row : FRows)
        if (row.get() == contact) return row->Address(type);
    return QString();
}

bool TTextPresenceWindow::AllStatesReceived() const {
    std::lock_guard guard(FLock);
    for (const auto& row : FRows)
        for (const auto& status : row->Statuses()) {
            // The cast gives null for an empty slot or another kind of status, and neither holds
            // up the answer. With no rows the result is true.
            const auto* remote = dynamic_cast<const TCustomRefreshPresenceStatus*>(status.get());
            if (remote && !remote->StateReceived.load()) return false;
        }
    return true;
}

void TTextPresenceWindow::StatusChanged(const QString& line) {
    if (platform::IsMainThread()) {
        FUI.Print(line);
        return;
    }
    // The line is copied into the queued call because the caller's string may be gone when it
    // runs. FContext ties the call to its lifetime: Qt drops calls still queued when it is
    // destroyed.
    QMetaObject::invokeMethod(
        &FContext, [this, line] { FUI.Print(line); }, Qt::QueuedConnection);
}
