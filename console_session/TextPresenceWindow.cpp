#include "console_session/TextPresenceWindow.h"

#include "call_handling/PresenceForms.h"
#include "console_session/ConsoleLines.h"
#include "console_session/RowsInView.h"
#include "core/ExceptionHandling.h"
#include "directory/ContactDisplay.h"
#include "platform/Messages.h"
#include "session/contacts/ContactList.h"
#include "session/environment/RRGDetails.h"

namespace {

constexpr TDriverType kTextRemoteTypes[] = {dtXMPPonSite, dtHalcot, dtUCMA};

std::unique_ptr<TCustomPresenceStatus> TextRemoteStatus(TDriverType type, IPresenceContact* contact) {
    const TPresenceImageSet images = GP_PresenceImageSet(type);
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

TPresenceStatusView GP_PresenceStatusView(const TCustomPresenceStatus* status) {
    TPresenceStatusView view;
    if (!status) return view;
    view.Present = true;
    view.Text = status->GetStatusText();
    view.ImageIndex = status->GetImageIndex();
    if (const auto* refresh = dynamic_cast<const TCustomRefreshPresenceStatus*>(status)) {
        view.RefreshDriven = true;
        view.NextRefreshTime = refresh->GetNextRefreshTime();
    }
    return view;
}

TTextPresenceRow::TTextPresenceRow(TTextPresenceWindow& window, QString key, QString name, TRRGDetails* group)
    : FWindow(window), FKey(std::move(key)), FName(std::move(name)), FGroup(group) {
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
    return driverType >= 0 && driverType < kDriverTypeCount && FStatuses[driverType] != nullptr;
}

void TTextPresenceRow::RefreshScreenFromPresence(TCustomPresenceStatus* status) {
    // Only what the server reported: a status let go by its driver falls back to "not subscribed".
    const int32_t code = status ? status->StatusCode() : -1;
    if (!status || code < 0) return;
    const TDriverType type = status->DriverType();
    if (FShown[type] == code) return;
    FShown[type] = code;
    QString text = status->GetStatusText();
    if (text.isEmpty()) text = status->StatusCodeToText(code);
    FWindow.StatusChanged(QStringLiteral("presence %1 (%2): %3").arg(FName, FAddresses[type], text));
    FWindow.ContactChanged(FKey, type);
}

TTextPresenceWindow::TTextPresenceWindow(const IConsoleLines& ui) : FUI(ui) {}

TTextPresenceWindow::~TTextPresenceWindow() {
    Hide();
}

int32_t TTextPresenceWindow::Show(TContactList& contacts) {
    Hide();
    std::lock_guard contactsGuard(contacts.Lock);
    for (int32_t index = 0; index < contacts.GetCount(); ++index) {
        TContactDetails* contact = contacts.GetItem(index);
        if (!contact || !contact->Repository) continue;
        const TContactRowDisplay display(*contact->Repository);
        // The groups belong to the session's lists, which the display only reads.
        auto* group = const_cast<TRRGDetails*>(display.GetRRGDetails());
        if (!group) continue;
        auto row = std::make_unique<TTextPresenceRow>(*this, contact->ContactRef,
                                                      contact->Repository->FullName(), group);
        for (const TDriverType type : kTextRemoteTypes) {
            if (!group->DomainDetails[type].ValidIDField) continue;
            const QString address = display.GetPresenceURI(type);
            if (!address.isEmpty()) row->AddStatus(type, address);
        }
        if (!row->Empty()) AddRow(std::move(row));
    }
    return RowCount();
}

void TTextPresenceWindow::AddRow(std::unique_ptr<TTextPresenceRow> row) {
    std::lock_guard guard(FLock);
    FRows.push_back(std::move(row));
}

void TTextPresenceWindow::Hide() {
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
        for (int32_t type = 0; type < kDriverTypeCount; ++type)
            statuses[type] = row->Statuses()[type].get();
        group = row->Group();
        return true;
    }
    return false;
}

IPresenceContact* TTextPresenceWindow::Row(const QString& key) const {
    std::lock_guard guard(FLock);
    for (const auto& row : FRows)
        if (row->Key() == key) return row.get();
    return nullptr;
}

QString TTextPresenceWindow::PresenceURI(IPresenceContact* contact, TDriverType type) const {
    std::lock_guard guard(FLock);
    for (const auto& row : FRows)
        if (row.get() == contact) return row->Address(type);
    return QString();
}

TPresenceStatusView TTextPresenceWindow::StatusView(const QString& key, int32_t driverType) const {
    TPresenceStatusView view;
    if (driverType < 0 || driverType >= kDriverTypeCount) return view;
    std::lock_guard guard(FLock);
    for (const auto& row : FRows) {
        if (row->Key() != key) continue;
        return GP_PresenceStatusView(row->Statuses()[driverType].get());
    }
    return view;
}

bool TTextPresenceWindow::AllStatesReceived() const {
    std::lock_guard guard(FLock);
    for (const auto& row : FRows)
        for (const auto& status : row->Statuses()) {
            const auto* remote = dynamic_cast<const TCustomRefreshPresenceStatus*>(status.get());
            if (remote && !remote->StateReceived.load()) return false;
        }
    return true;
}

void TTextPresenceWindow::ContactChanged(const QString& key, int32_t driverType) {
    const auto tell = [key, driverType] {
        if (IRowsInView* shown = GP_FindService<IRowsInView>()) shown->RepaintContactRows(key, QString());
        GP_RefreshPresenceForms(key, driverType);
    };
    if (platform::IsMainThread())
        tell();
    else
        QMetaObject::invokeMethod(&FContext, tell, Qt::QueuedConnection);
}

void TTextPresenceWindow::StatusChanged(const QString& line) {
    if (platform::IsMainThread()) {
        FUI.Print(line);
        return;
    }
    QMetaObject::invokeMethod(
        &FContext, [this, line] { FUI.Print(line); }, Qt::QueuedConnection);
}
