// The phone side of the presence window: which lamp concerns the contact's extension, the extension's
// state and its lines on the "Phone" page, the on-demand subscriptions the window opens for the extension
// while it is open, and browsing the directory behind it with Ctrl+Up and Ctrl+Down.

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "cti/CTIServer.h"
#include "cti/OnDemandBLF.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "directory/PhoneBLF.h"
#include "presence/BLFResource.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/contacts/ContactRows.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

// Keeps, per driver, the resource subscriptions MonitorResource asked the server for.
// ClearSubscriptions sends the same list back as a "Close" request, so what goes in here decides
// what is closed when the window resets or closes.
struct TPresenceSetWarningForm::TOpenedSubscriptions {
    std::map<QString, std::vector<TDeviceSubscription>> ByDriver;
};

// Deleting needs the complete type, which is defined just above, so the deleter has to live in
// this source.
void TPresenceSetWarningForm::TOpenedSubscriptionsDelete::operator()(TOpenedSubscriptions* opened) const {
    delete opened;
}

namespace {

const QString kWarningForm = QStringLiteral("TPresenceSetWarningForm.");

// The text lands between quotes, so a caller adds fields by closing and reopening them inside it:
// for a null lamp, RefreshPhoneStatus produces
// "TPresenceSetWarningForm.RefreshPhoneStatus","Matched","None","No device".
void WarningTrace(const char* routine, const QString& text) {
    GP_WriteTraceLog(QStringLiteral("\"") + kWarningForm + QLatin1String(routine) + QStringLiteral("\",\"") +
                     text + QStringLiteral("\""));
}

// Adds to a sorted list that keeps each text once.
void AddSorted(QStringList& list, const QString& text) {
    // The binary search relies on the list being sorted already; inserting at the found place
    // keeps it so for the next call.
    const auto at = std::lower_bound(list.begin(), list.end(), text);
    if (at == list.end() || *at != text) list.insert(at, text);
}

// A line's index: its text read as an integer; none when it is no number.
std::optional<int32_t> LineIndexOf(const QString& text) {
    // toInt gives 0 on failure, so the flag is what tells the line "0" from a text that is no
    // number; " 12 " reads as 12, an empty text as none.
    bool number = false;
    const int32_t value = text.trimmed().toInt(&number);
    return number ? std::optional<int32_t>(value) : std::nullopt;
}

// What identifies a device on the lines list.
QString LineKeyOf(const TCustomBLFDevice* device) {
    // The key is stored in column 0 of a row and is also the key into FLineDevices, so both must
    // come from here. Devices without a DDID that share a directory number share one row.
    return device->DDID().isEmpty() ? device->DeviceDN() : device->DDID();
}

} // namespace

// Covers a window destroyed without passing through done(); removing a filter that is not
// installed does nothing.
TPresenceSetWarningForm::~TPresenceSetWarningForm() {
    qApp->removeEventFilter(this);
}

// Has to run before any refresh, reset or close: those use the widgets made here, and
// ClearSubscriptions dereferences FOpened without a check.
void TPresenceSetWarningForm::BuildPhonePage() {
    FOpened.reset(new TOpenedSubscriptions);
    auto* layout = new QVBoxLayout(FPhonePage);
    auto* state = new QHBoxLayout;
    PhoneStatusImage = new QLabel(FPhonePage);
    PhoneStatusImage->setFixedSize(32, 32);
    PhoneStatusText = new QLabel(FPhonePage);
    state->addWidget(PhoneStatusImage);
    state->addWidget(PhoneStatusText, 1);
    layout->addLayout(state);
    auto* number = new QHBoxLayout;
    number->addWidget(new QLabel(QStringLiteral("BLF Subscription Number:"), FPhonePage));
    lbTechNo = new QLabel(FPhonePage);
    number->addWidget(lbTechNo, 1);
    layout->addLayout(number);
    LinesEnhancedColumnsListView = new QTreeWidget(FPhonePage);
    LinesEnhancedColumnsListView->setRootIsDecorated(false);
    LinesEnhancedColumnsListView->setColumnCount(3);
    LinesEnhancedColumnsListView->setHeaderLabels({QString(), strDIRECTORY_NUMBER_TEXT, strSTATUS_TEXT});
    QHeaderView* header = LinesEnhancedColumnsListView->header();
    // Rows stand in the order of their line index, which UpdateResourceLine works out on
    // insertion, so the headers take no clicks.
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(30);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 16 + 2 * 4);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(LinesEnhancedColumnsListView, 1);
    // The current row decides what GetSelectedCall returns, so the call buttons are worked out
    // again whenever it moves.
    connect(LinesEnhancedColumnsListView, &QTreeWidget::currentItemChanged, this, [this] {
        if (OnButtonStates) OnButtonStates();
    });
}

// Replaces the whole set; the toolbar only shows the actions, and they stay the property of
// whoever made them.
void TPresenceSetWarningForm::SetCallControlActions(const QList<QAction*>& actions) {
    CallControlActionToolBar->clear();
    CallControlActionToolBar->addActions(actions);
}

// False without an extension or when its RID is the word "NULL" in any case. An empty RID counts
// as set here, unlike in MonitorResource, which treats empty and "NULL" alike.
bool TPresenceSetWarningForm::RidSet() const {
    const TPhoneDisplayObject* extension = FSubject.Extension;
    return extension && extension->RID().compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0;
}

// Rows and device pointers go together: a key left in FLineDevices would keep pointing at a device
// that may be freed.
void TPresenceSetWarningForm::ClearLines() {
    LinesEnhancedColumnsListView->clear();
    FLineDevices.clear();
}

void TPresenceSetWarningForm::ShowLampOf(TCustomBLFResource* resource) {
    const QString text = resource->GetStateText(RidSet());
    const QPixmap picture = LampPicture ? LampPicture(resource->GetStateImageIndex(RidSet())) : QPixmap();
    PhoneStatusText->setText(text);
    PhoneStatusImage->setPixmap(picture);
    PhoneSummaryText->setText(PageCaption(kPresencePhonePage) + QStringLiteral(" ") + text);
    // Scaling a null pixmap makes Qt log a warning, so a missing picture is passed on as it is and
    // simply clears the label.
    PhoneSummaryImage->setPixmap(
        picture.isNull() ? picture : picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    RefreshButtonRow(kPresencePhonePage);
}

// Runs for any lamp that changes, and with null to show that there is none. A lamp that does not
// concern the extension leaves the screen untouched; otherwise the number is shown, a subscription
// is asked for if needed, and then the page, its state and its lines follow. The alternates-only
// mode has no phone side.
void TPresenceSetWarningForm::RefreshPhoneStatus(TCustomBLFResource* resource) {
    if (FMode == pwmAlternatesOnly) return;
    GP_CatchLogContinue("TPresenceSetWarningForm.RefreshPhoneStatus", [&] {
        TPhoneDisplayObject* extension = FSubject.Extension;
        // 1. Whether the lamp concerns the window: the first match wins.
        QString reason;
        // A missing lamp or extension is not a mismatch: the reason "None" lets the pass go on,
        // which is how Reset(nullptr-style refresh) hides the page.
        if (!resource || !extension) {
            reason = QStringLiteral("None");
        } else {
            auto* device = dynamic_cast<TCustomBLFDevice*>(resource);
            if (extension->BLFResource() == resource)
                reason = QStringLiteral("Match on status");
            else if (dynamic_cast<TOnDemandBLFDevice*>(resource) && resource->RID == extension->RID())
                reason = QStringLiteral("Match on RID");
            else if (resource->HasTag(extension->NumberRef()))
                reason = QStringLiteral("Match on TAG:") + extension->NumberRef();
            else if (device && device->DeviceDN() == extension->Number())
                reason = QStringLiteral("Match on Extension:") + extension->Number();
            else if (device && extension->BLFResource() && device->Owner() == extension->BLFResource())
                reason = QStringLiteral("Match on device resource");
            // A static device is the extension's only when its group lights lamps from the CT server; any
            // other lamp only when it does not.
            if (!reason.isEmpty() &&
                (dynamic_cast<TBLFDevice*>(resource) != nullptr) != extension->BLFEnabled)
                reason.clear();
            if (reason.isEmpty()) return;
        }
        // 2.
        const QString techNo = extension ? extension->TechNumber : QString();
        // With TechNumber 4021 and RID R7 the label reads "4021 (R7)"; without a lamp or with an
        // empty RID just "4021".
        const QString shown = resource && !resource->RID.isEmpty()
                                  ? techNo + QStringLiteral(" (") + resource->RID + ')'
                                  : techNo;
        WarningTrace("RefreshPhoneStatus",
                     QStringLiteral("Matched\",\"") + reason + QStringLiteral("\",\"") +
                         (resource ? QStringLiteral("%1 %2").arg(resource->RID, resource->DDID())
                                   : QStringLiteral("No device")));
        WarningTrace("RefreshPhoneStatus", QStringLiteral("Setting techno and RID on screen to ") + shown);
        // Set before the early returns below, so the number is current even when the pass stops
        // there; the not-found text further down is built from this label.
        lbTechNo->setText(shown);
        // 3. A subscription already asked for is not asked again while it retries.
        if (resource && extension && (resource->RetriesSet() || resource->IsUnknownOnDemand()) &&
            FSubscribedNumbers.contains(extension->NumberRef())) {
            WarningTrace("RefreshPhoneStatus",
                         QStringLiteral("Already subscribing:") + extension->NumberRef());
            // The page, its lines and the state picture stay as the last complete pass left them.
            return;
        }
        // 4.
        if (!extension) {
            EnsureCorrectDeviceVisibility(resource);
            return;
        }
        // 5.
        if (!extension->BLFEnabled) {
            // Asks when there is no lamp, when the lamp wants its RID cleared, or when control
            // level is not active and the state is unknown, active, suspended or retrying. An
            // inactive lamp that is neither retrying nor clearing its RID is left alone.
            // MonitorResource takes the pointer by reference, so a lamp it finds serves the steps
            // below.
            const int32_t state = resource ? resource->GetSubscriptionState() : gsUnknown;
            if (!resource || resource->ClearRID() ||
                (!resource->IsLevelActive(slControl) &&
                 (state == gsUnknown || state == gsActive || state == gsSuspended || resource->RetriesSet())))
                GP_CatchLogContinue("TPresenceSetWarningForm.MonitorResource",
                                    [&] { MonitorResource(resource); });
        }
        // 6.
        if (!resource) {
            // The pointer may have been null on entry and filled in by MonitorResource, so only
            // now is it certain that there is no lamp to show.
            WarningTrace("RefreshPhoneStatus", QStringLiteral("No device"));
            EnsureCorrectDeviceVisibility(nullptr);
            return;
        }
        // 7.
        EnsureCorrectDeviceVisibility(resource);
        auto* device = dynamic_cast<TCustomBLFDevice*>(resource);
        if (resource->GetSubscriptionState() == gsInactive) {
            // An inactive lamp may be on its way out: nothing keeps pointing at it.
            if (FPhoneResource == resource) FPhoneResource = nullptr;
            // For an inactive device this removes its row and its entry in FLineDevices.
            if (device) UpdateResourceLine(device);
            WarningTrace("RefreshPhoneStatus", QStringLiteral("Device not active"));
            return;
        }
        if (device) UpdateResourceLine(device);
        const bool dummyDevice =
            device && dynamic_cast<TOnDemandBLFDummyResource*>(device->Owner()) != nullptr;
        // Only these lamps set the state shown for the whole extension. Any other device, such as
        // one line of an on-demand resource, changes its own row and leaves the page's picture and
        // text alone.
        if (dynamic_cast<TBLFDevice*>(resource) ||
            (dynamic_cast<TOnDemandBLFResource*>(resource) && !device) || dummyDevice) {
            ShowLampOf(resource);
            if (resource->GetSubscriptionState() == gsUnknown)
                lbTechNo->setText(
                    QString(strRESOURCE_NOT_FOUND_TXT).replace(QStringLiteral("%s"), lbTechNo->text()));
        }
        // The first lamp that gets this far is bound to an extension that has none, so later
        // refreshes match it at once by pointer. A lamp matched in another way does not displace
        // one already bound, and FPhoneResource follows only the bound one.
        if (!extension->BLFResource()) GP_SetBLFResource(*extension, resource);
        if (extension->BLFResource() == resource) FPhoneResource = resource;
        // FPages and the button list run in parallel, so a page's index is its button's row. The
        // index is -1 when the page is not shown, which can happen for a device, since devices do
        // not add the page.
        if (const int row = int(FPages.indexOf(kPresencePhonePage)); row >= 0)
            ButtonsListView->item(row)->setText(PageCaption(kPresencePhonePage));
        // Brings in the lines the resource already has; inactive ones lose their row instead.
        for (int32_t i = 0; i < resource->DeviceCount(); ++i)
            if (TCustomBLFDevice* line = resource->Device(i)) UpdateResourceLine(line);
        if (OnButtonStates) OnButtonStates();
    });
}

void TPresenceSetWarningForm::EnsureCorrectDeviceVisibility(TCustomBLFResource* resource) {
    // Devices leave the buttons alone.
    if (dynamic_cast<TCustomBLFDevice*>(resource)) return;
    const bool active = resource && resource->GetSubscriptionState() != gsInactive;
    const bool shown = FPages.contains(kPresencePhonePage);
    // The buttons are rebuilt only when the page has to appear or go, so repeated refreshes do not
    // disturb the operator's selection.
    if (shown != active) {
        int32_t selected = ButtonsListView->currentRow();
        if (active) {
            // The phone page goes in at index 1, so the summary must be at 0 first. With one page
            // A selected by the operator, prepending moves A from row 0 to 1 and the insertion
            // moves it to 2, so A stays selected. If the operator has chosen nothing, the summary
            // is selected.
            if (FPages.isEmpty() || FPages.first() != kPresenceSummaryPage) {
                FPages.prepend(kPresenceSummaryPage);
                ++selected;
            }
            FPages.insert(1, kPresencePhonePage);
            selected = FUserChose ? (selected >= 1 ? selected + 1 : selected) : 0;
        } else {
            FPages.removeAt(FPages.indexOf(kPresencePhonePage));
            // Keeps the row within the shorter list: with the summary and phone pages only and row
            // 1 selected, the result is min(1, 0) = 0, the summary.
            selected = std::min<int32_t>(selected, int32_t(FPages.size()) - 1);
        }
        RebuildButtons(selected);
    }
    PhoneSummaryText->setVisible(active);
}

void TPresenceSetWarningForm::UpdateResourceLine(TCustomBLFDevice* device) {
    const QString key = LineKeyOf(device);
    QTreeWidget* lines = LinesEnhancedColumnsListView;
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < lines->topLevelItemCount() && !item; ++i)
        if (lines->topLevelItem(i)->data(0, Qt::UserRole).toString() == key) item = lines->topLevelItem(i);
    if (device->GetSubscriptionState() == gsInactive) {
        if (item) {
            // Position and selection are read before the row is taken out, as the tree may move
            // its current item itself. Taking an item hands over its ownership, hence the delete.
            // The row that moves up is then selected, or the last one: removing row 2 of three
            // selects min(2, 1) = 1.
            const int at = lines->indexOfTopLevelItem(item);
            const bool selected = lines->currentItem() == item;
            delete lines->takeTopLevelItem(at);
            FLineDevices.remove(key);
            if (selected && lines->topLevelItemCount() > 0)
                lines->setCurrentItem(lines->topLevelItem(std::min(at, lines->topLevelItemCount() - 1)));
        }
    } else {
        if (!item) {
            item = new QTreeWidgetItem;
            item->setData(0, Qt::UserRole, key);
            // Before the first row whose line index is not below the device's; a row that is no number
            // counts as the one before it, and a device that is no number goes last.
            int at = lines->topLevelItemCount();
            // With rows 1, 3, 5 a device of index 4 stops at the 5 and is inserted at row 2. With
            // rows 1, x, 3 the x counts as 1, so index 2 goes in before the 3. An equal index puts
            // the new device before the old one.
            if (const std::optional<int32_t> own = LineIndexOf(device->LID)) {
                std::optional<int32_t> previous;
                for (int i = 0; i < lines->topLevelItemCount(); ++i) {
                    const TCustomBLFDevice* other =
                        FLineDevices.value(lines->topLevelItem(i)->data(0, Qt::UserRole).toString());
                    std::optional<int32_t> index = other ? LineIndexOf(other->LID) : std::nullopt;
                    if (!index) index = previous;
                    previous = index;
                    if (index && *index >= *own) {
                        at = i;
                        break;
                    }
                }
            }
            lines->insertTopLevelItem(at, item);
        }
        // Written on every refresh, not just for a new row, so a new device object with the same
        // key replaces the old pointer.
        FLineDevices.insert(key, device);
        item->setIcon(0, LampPicture ? QIcon(LampPicture(device->GetStateImageIndex(RidSet()))) : QIcon());
        item->setText(1, device->DeviceDN());
        item->setText(2, device->GetStateText(RidSet()));
        if (OnButtonStates) OnButtonStates();
    }
    // Keeps a line selected whenever there is one, so that GetSelectedCall has a row to work on.
    if (!lines->currentItem() && lines->topLevelItemCount() > 0)
        lines->setCurrentItem(lines->topLevelItem(0));
}

// Asks the server to watch the extension, at most once per number until ClearSubscriptions, unless
// the lamp wants its RID cleared. The parameter is in and out: a lamp the server already has is
// handed back to the caller.
void TPresenceSetWarningForm::MonitorResource(TCustomBLFResource*& resource) {
    TPhoneDisplayObject* extension = FSubject.Extension;
    // 1.
    if (!FSubject.BLFPreference) {
        WarningTrace("MonitorResource", QStringLiteral("User has disabled BLF"));
        return;
    }
    if (!extension || GP_IsBLFBlocked(*extension)) return;
    // 2.
    if (FSubscribedNumbers.contains(extension->NumberRef())) {
        WarningTrace("MonitorResource", QStringLiteral("Already subscribing"));
        if (!resource || !resource->ClearRID()) return;
        WarningTrace("MonitorResource", QStringLiteral("ClearRid detected, continuing"));
    }
    // 3.
    TCTIServer* cti = Link.CTIServer ? Link.CTIServer() : nullptr;
    // Nothing has been recorded yet, so a later refresh tries again once the server is connected;
    // the same holds when the group is not found.
    if (!cti || !cti->Connected()) return;
    QString driver, partitions;
    if (!Link.GroupOf || !Link.GroupOf(*extension, driver, partitions)) {
        WarningTrace("MonitorResource",
                     QStringLiteral("RRG not assigned to operator - device will not be subscribed"));
        return;
    }
    // 4.
    const QString ddid = GP_GetBLFResourceKey(*extension);
    // A subscription that already exists is preferred to a new request; it replaces only a missing
    // lamp or an unknown on-demand one.
    if (!resource || resource->IsUnknownOnDemand()) {
        TCustomBLFResource* found =
            cti->FindSubscription(driver, extension->NumberRef(), ddid, extension->Number());
        if (found && (!resource || found != resource)) resource = found;
    }
    // 5.
    if (resource && resource->IsLevelActive(slControl)) return;
    TDeviceSubscription request;
    request.DN = extension->TechNumber;
    const bool extensionRidUnset = extension->RID().isEmpty() ||
                                   extension->RID().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0;
    // A lamp that wants its RID cleared is asked for without one. Otherwise, if the extension's
    // RID is empty or "NULL" and the lamp has R7, R7 is sent; in the remaining cases the
    // extension's own value goes out as it stands.
    if (resource && resource->ClearRID())
        request.RID.clear();
    else
        request.RID =
            extensionRidUnset && resource && !resource->RID.isEmpty() ? resource->RID : extension->RID();
    request.DDID = ddid;
    request.Partition = partitions;
    request.Tag = extension->NumberRef();
    request.Level = QStringLiteral("Control");
    request.Driver = driver;
    request.AvailabilityCheck = resource && resource->AvailabilityCheck() && extensionRidUnset;
    // Recorded before the driver's abilities are checked, so the number counts as asked for even
    // when neither kind of monitoring is available.
    AddSorted(FSubscribedNumbers, extension->NumberRef());
    // 6.
    if (Link.CanMonitorResource && Link.CanMonitorResource(driver)) {
        WarningTrace("MonitorResource", QStringLiteral("Open Resource Subscription"));
        AddSorted(FSubscribedDrivers, driver);
        std::vector<TDeviceSubscription> requests;
        // Sends up to two requests in one call: "Status" without a DDID, left out when that level
        // is already active, then "Control" with it.
        if (!resource || !resource->IsLevelActive(slStatus)) {
            TDeviceSubscription status = request;
            status.Level = QStringLiteral("Status");
            status.DDID.clear();
            requests.push_back(status);
        }
        requests.push_back(request);
        cti->OpenResourceSubscription(requests);
        // Appended rather than replaced, since one driver may serve several extensions while the
        // window is open.
        for (const TDeviceSubscription& opened : requests)
            FOpened->ByDriver[driver].push_back(opened);
    } else if (Link.CanMonitorDevice && Link.CanMonitorDevice(driver)) {
        WarningTrace("MonitorResource", QStringLiteral("Open Device Subscription"));
        cti->OpenDeviceSubscription({request});
    } else {
        WarningTrace("MonitorResource", QStringLiteral("On demand monitoring not available"));
    }
}

void TPresenceSetWarningForm::ClearSubscriptions() {
    GP_CatchLogContinue("TPresenceSetWarningForm.ClearSubscriptions", [&] {
        TCTIServer* cti = Link.CTIServer ? Link.CTIServer() : nullptr;
        if (!cti)
            WarningTrace("ClearSubscriptions", QStringLiteral("G_CTIServer = nil, nothing to clear"));
        else if (FSubscribedDrivers.isEmpty())
            WarningTrace("ClearSubscriptions", QStringLiteral("No drivers found, nothing to clear"));
        else
            WarningTrace("ClearSubscriptions",
                         QStringLiteral("Clearing %1 drivers").arg(FSubscribedDrivers.size()));
        // Forgotten even without a server, so that the next refresh is free to subscribe again.
        FSubscribedNumbers.clear();
        if (cti) {
            // Only what this window opened is closed: the status update thread and the status window
            // keep the subscriptions of their own.
            for (qsizetype i = FSubscribedDrivers.size() - 1; i >= 0; --i) {
                const QString& driver = FSubscribedDrivers[i];
                auto opened = FOpened->ByDriver.find(driver);
                if (opened != FOpened->ByDriver.end() && Link.CanMonitorResource &&
                    Link.CanMonitorResource(driver)) {
                    uint32_t transNo = 0;
                    cti->ResourceSubscriptionRequest(transNo, QStringLiteral("Close"), opened->second);
                }
            }
        }
        FSubscribedDrivers.clear();
        FOpened->ByDriver.clear();
    });
}

// The order matters: clearing the subscriptions first empties FSubscribedNumbers, without which
// the refreshes below would take the number as already asked for.
void TPresenceSetWarningForm::Reset() {
    WarningTrace("Reset", QStringLiteral("Resetting Presence window"));
    ClearSubscriptions();
    // A freed device may be one the lines or the phone page showed: they are filled again from the lamps
    // that are left.
    ClearLines();
    FPhoneResource = nullptr;
    // The null pass hides the page and may itself find a lamp or subscribe; the extension's own
    // lamp, if it has one, then fills the page again.
    RefreshPhoneStatus(nullptr);
    if (FSubject.Extension && FSubject.Extension->BLFResource())
        RefreshPhoneStatus(FSubject.Extension->BLFResource());
}

// Goes from the current row through its key to the device and its current call; null in any other
// mode, without a row, or when the key has no device.
TCallDeviceSnapShot* TPresenceSetWarningForm::GetSelectedCall() const {
    if (FMode != pwmAlternatesWithPresence) return nullptr;
    const QTreeWidgetItem* item = LinesEnhancedColumnsListView->currentItem();
    if (!item) return nullptr;
    const TCustomBLFDevice* device = FLineDevices.value(item->data(0, Qt::UserRole).toString());
    return device ? device->CurrentCall() : nullptr;
}

void TPresenceSetWarningForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FInitialising = false;
    // Key events go to whichever child has the focus, so the filter sits on the application.
    // Showing the window again does no harm: Qt does not install the same filter twice.
    qApp->installEventFilter(this);
}

// Accepting, rejecting and closing a QDialog all end up here. FClosing is set only while the
// window lets go of its subscriptions, filter and rows, and the dialog itself finishes last.
void TPresenceSetWarningForm::done(int result) {
    GP_CatchLogContinue("TPresenceSetWarningForm.FormClose", [&] {
        FPrepared = false;
        FClosing = true;
        ClearSubscriptions();
        FSerialCall = false;
        qApp->removeEventFilter(this);
        // The list lets go of the contact's rows.
        AltNumbersFrame->SetEnvironment(nullptr, nullptr, TAltNumbersSource{});
    });
    FClosing = false;
    QDialog::done(result);
}

// While the window is active, Ctrl+Up and Ctrl+Down (Ctrl alone) go to the directory list behind it; on
// key up the window takes the contact selected there.
bool TPresenceSetWarningForm::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isActiveWindow()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees the events of the whole application, so the target must belong to this
        // window. FBrowsing keeps the copy sent below from being handled here again.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            key->modifiers() == Qt::ControlModifier && widget && widget->window() == this && !FBrowsing) {
            QAbstractItemView* list = BrowseList ? BrowseList() : nullptr;
            if (list) {
                FBrowsing = true;
                // The copy drops Ctrl, so the list treats it as a plain arrow key. Press and
                // release are both passed on, but only the release makes the window take the
                // contact, so holding the key down scrolls without reloading each time.
                QKeyEvent copy(key->type(), key->key(), Qt::NoModifier);
                QCoreApplication::sendEvent(list, &copy);
                FBrowsing = false;
                if (event->type() == QEvent::KeyRelease) Browse(true);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPresenceSetWarningForm::Browse(bool /*keyUp*/) {
    GP_CatchLogContinue("TPresenceSetWarningForm.BrowseDirectory", [&] {
        TPresenceWarningSubject subject;
        TCustomContactRepository* contact = nullptr;
        // Nothing is touched when there is no contact or the list still stands on the one shown,
        // as at either end of the list.
        if (!BrowsedSubject || !BrowsedSubject(subject, contact) || !contact || contact == FContact) return;
        // Painting is held back while contact, subject and pages change, so the operator sees one
        // redraw.
        setUpdatesEnabled(false);
        FContact = contact;
        // Showing alternate numbers only, the number left out is the one the new contact is known by.
        if (FMode == pwmAlternatesOnly) {
            const TPhoneDisplayObject* preferred = contact->Phones().GetPreferredNumber();
            subject.Alternates.ExcludedType = preferred ? preferred->GetNumberType() : -1;
        }
        subject.Alternates.ListKind = FMode;
        // FContact and FSubject must both belong to the new contact before ShowSubject runs; the
        // mode stays that of the open window and is copied into the subject's list kind.
        FSubject = subject;
        ShowSubject();
        setUpdatesEnabled(true);
    });
}
