// The status window of the main window, against ctsim (in this process) on the demo's exchange: the
// directory pop-up offers the Status actions for the selected colleague, the presence action opens the
// window on its presence page, and the operator sets the colleague's presence from it: the amendment
// reaches the server as its request record, the server announces the changed contact status and the
// window shows it. Pictures go to test-screens/status-*.png.

#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"
#include "call_lists/AppGraphics.h"
#include "call_lists/LampPictures.h"
#include "console_session/ConsoleCTILink.h"
#include "console_session/ConsoleSession.h"
#include "console_session/TextPresenceWindow.h"
#include "cti/CTIServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include "call_handling/PresenceForms.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/StatusActions.h"
#include "console_window/WindowAlternatePicker.h"
#include "console_window/WindowHelp.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/DialogReplies.h"
#include "dialogs/PresenceStatusFrames.h"
#include "dialogs/StatusForm.h"
#include "presence/BLFResource.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimServer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QtEndian>

#include <memory>

namespace {

// A change of the phone's features that arrives while the operator edits them ends the edit, showing what
// the phone has now; a late answer of the window's own subscription does so too. The operator then presses
// Edit again.
bool EditLeftByAnUpdate(TStatusForm& form) {
    if (form.DeviceApplyButton->isVisible()) return false;
    form.DeviceEditButton->click();
    return true;
}

using windowtest::kStepWaitMs;

// Bram Holm on 2101 in the full directory; he has no presence status of the console's own yet.
const QString kStatusColleague = QStringLiteral("CON00001");

// A text field of a received record: UTF-16 characters from the offset up to the terminator.
QString RecordText(const QByteArray& record, int offset, int characters) {
    QString text;
    for (int at = 0; at < characters; ++at) {
        const char16_t unit = qFromLittleEndian<char16_t>(record.constData() + offset + 2 * at);
        if (unit == 0) break;
        text += QChar(unit);
    }
    return text;
}

class StatusWindow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Status-Pass-4e91c2");
        // The operator may see colleagues' calls and device features as well.
        QJsonObject scenario = windowtest::QuietDemoScenario(password, 5000, 600000);
        QJsonArray events = scenario["events"].toArray();
        QJsonObject rights = events[0].toObject();
        QJsonArray send = rights["send"].toArray();
        int item = 10;
        for (const char* code :
             {"TRENV.Keldry.Option.DeviceFeature", "TRENV.Keldry.Option.DisplayCallStatus"})
            send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                    {"itemRef", QStringLiteral("PGI0000%1").arg(item++)},
                                    {"groupRef", "PGR000001"},
                                    {"code", code},
                                    {"read", "Y"}});
        rights["send"] = send;
        events[0] = rights;
        scenario["events"] = events;
        if (FChangeScenario) FChangeScenario(scenario);
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {QSize(1280, 760), true}));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return FSession->Core()->LoginDownloadComplete() && Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
        // The CT server's presence service comes up: the console reads the status definitions and the
        // contacts' statuses.
        ctsim::TCtSimSession* session = Server->LastSession();
        ASSERT_NE(session, nullptr);
        session->SendKinds(
            QJsonArray{QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", 1}}}, 0);
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return FSession->Core()->DownloadWiring().DownloadedLists().PresenceStatuses.GetCount() > 0;
            },
            kStepWaitMs));
    }
    void TearDown() override {
        G_OnStatusFormFilled = nullptr;
        G_OnAlternatePickerShown = nullptr;
        windowtest::CtSimWindow::TearDown();
    }

    // A change of the demo's scenario before ctsim starts on it.
    std::function<void(QJsonObject&)> FChangeScenario;

    TDirectoryFrame& Main() { return *FSession->Window().DirectoryArea().MainFrame(); }
    const TDirectoryListModel& Model() { return Main().ListView().Model(); }
    void SelectColleague(const QString& contact = kStatusColleague) {
        const int row = Model().RowOfContact(contact);
        ASSERT_GE(row, 0);
        Main().ListView().setCurrentIndex(Model().index(row, 0));
    }
    QAction* Action(const char* name) { return Window().Actions().Action(name); }
    // The 321 requests the server received.
    QList<QByteArray> StatusRequests() {
        QList<QByteArray> found;
        if (ctsim::TCtSimSession* session = Server->LastSession())
            for (const QByteArray& record : session->Received())
                if (record.size() >= 2 && qFromLittleEndian<uint16_t>(record.constData()) == 321)
                    found << record;
        return found;
    }
    // The colleague's phone becomes a watched device: the server reports it after a do-not-disturb change.
    TCustomBLFResource* WatchColleaguePhone() {
        const int row = Model().RowOfContact(kStatusColleague);
        int32_t id = 0;
        EXPECT_EQ(FSession->Core()->Agent()->SetDoNotDisturb(id, "2101", 0, 0), ICDRC_SUCCESS);
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                const TPhoneDisplayObject* phone = Model().NumberAt(row);
                return phone && phone->BLFResource() && phone->BLFResource()->DoNotDisturb();
            },
            kStepWaitMs))
            << SimOutput();
        const TPhoneDisplayObject* phone = Model().NumberAt(row);
        return phone ? phone->BLFResource() : nullptr;
    }
    // A device call snapshot of the colleague's phone with these calls and messages, as the server frames it.
    void SendPhoneSnapshot(const QJsonArray& calls, const QJsonArray& messages) {
        ctsim::TCtSimSession* session = Server->LastSession();
        ASSERT_NE(session, nullptr);
        session->SendKinds(QJsonArray{QJsonObject{{"kind", "broadcast80"}},
                                      QJsonObject{{"kind", "deviceCallSnapshot"},
                                                  {"device", "2101"},
                                                  {"elementType", 3},
                                                  {"calls", calls},
                                                  {"messages", messages}},
                                      QJsonObject{{"kind", "broadcast81"}}},
                           0);
    }
    // The help requests the window makes, as context numbers.
    void CaptureHelp() {
        auto contexts = std::make_shared<QList<uintptr_t>>();
        FHelpContexts = contexts;
        FSession->Help().SetViewer([contexts](const QString&, const THtmlHelpRequest& request) {
            if (request.Command == HH_HELP_CONTEXT) *contexts << request.Data;
        });
    }
    QList<uintptr_t> HelpContexts() const { return FHelpContexts ? *FHelpContexts : QList<uintptr_t>(); }
    std::shared_ptr<QList<uintptr_t>> FHelpContexts;
    // The records of that type the server received.
    QList<QByteArray> Requests(uint16_t type) {
        QList<QByteArray> found;
        if (ctsim::TCtSimSession* session = Server->LastSession())
            for (const QByteArray& record : session->Received())
                if (record.size() >= 2 && qFromLittleEndian<uint16_t>(record.constData()) == type)
                    found << record;
        return found;
    }
    void Screen(QWidget& widget, const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("status-") + name));
    }
};

// The walk: the pop-up's Status actions for the colleague, his presence page, "&Edit", a status chosen,
// "&Apply"; the request's fields as the record carries them, and the status the server announces back
// shown on the read-only page with the window out of amend mode.
TEST_F(StatusWindow, PresenceSetFromTheWindowComesBackAndIsShown) {
    ASSERT_NO_FATAL_FAILURE(SelectColleague());
    auto* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(popup, nullptr);
    // The action is offered once the presence server reports the colleague's presence driver.
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            emit popup->aboutToShow();
            return Action("StatusPresenceAction")->isEnabled();
        },
        kStepWaitMs));
    for (const char* name : {"StatusPresenceAction", "StatusCallsAction", "StatusDeviceAction"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Action(name)->isVisible());
        EXPECT_EQ(Action(name)->text().contains("..."), true);
    }

    QStringList pages;
    QString caption, before, after;
    bool amendLeft = false;
    QImage shownPicture, editPicture;
    // The picture index of his own status before the change.
    int32_t ownImage = -1;
    if (const TPhoneDisplayObject* phone = Model().NumberAt(Model().RowOfContact(kStatusColleague)))
        if (IContactPresence* presence = phone->Row() ? phone->Row()->Presence() : nullptr)
            if (auto* own = dynamic_cast<TCustomPresenceStatus*>(presence->Status(dtKeldry)))
                ownImage = own->GetImageIndex();
    enum { Opened, Editing, Applied, Done } step = Opened;
    TStatusForm* seen = nullptr;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget());
        if (!form) return;
        seen = form;
        switch (step) {
        case Opened:
            for (int row = 0; row < form->ButtonsListView->count(); ++row)
                pages << form->ButtonsListView->item(row)->text();
            caption = form->windowTitle();
            before = form->PresenceROFrame->StatusEdit->text();
            shownPicture = form->PresenceROFrame->PresenceImage->pixmap().toImage();
            Screen(*form, "presence-available");
            form->PresenceEditButton->click();
            step = Editing;
            break;
        case Editing: {
            // He has an own status without a record ("Available") and no watched phone: the amend page
            // shows that status's picture, as the read-only page did.
            editPicture = form->PresenceStatusAmendFrame->PresenceImage->pixmap().toImage();
            QComboBox* combo = form->PresenceStatusAmendFrame->PresenceAmendStatusComboBox;
            const int meeting = combo->findText("In a meeting");
            if (meeting < 0) {
                ADD_FAILURE() << "no definition offered";
                form->reject();
                step = Done;
                break;
            }
            EXPECT_FALSE(form->PresenceApplyButton->isEnabled());
            combo->setCurrentIndex(meeting);
            EXPECT_TRUE(form->PresenceApplyButton->isEnabled());
            Screen(*form, "presence-amend");
            form->PresenceApplyButton->click();
            step = Applied;
            break;
        }
        case Applied:
            // The server's announcement brings the status back; the read-only page shows it.
            if (form->PresenceROFrame->StatusEdit->text() != "In a meeting") break;
            after = form->PresenceROFrame->StatusEdit->text();
            amendLeft =
                form->PresencePageControl->currentWidget()->objectName() == "PresenceStatusROTabSheet";
            Screen(*form, "presence-set");
            form->OKButton->click();
            step = Done;
            break;
        case Done:
            break;
        }
    });
    Action("StatusPresenceAction")->trigger();

    EXPECT_EQ(step, Done) << SimOutput();
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(pages.contains("Presence")) << pages.join(", ").toStdString();
    EXPECT_EQ(caption, "Bram Holm (2101)");
    EXPECT_NE(before, "In a meeting");
    EXPECT_EQ(after, "In a meeting");
    EXPECT_TRUE(amendLeft);
    const QImage available = GP_LargeOrStatusPicture(ownImage).toImage();
    ASSERT_FALSE(available.isNull()) << ownImage;
    EXPECT_EQ(shownPicture.convertToFormat(QImage::Format_ARGB32),
              available.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(editPicture.convertToFormat(QImage::Format_ARGB32),
              available.convertToFormat(QImage::Format_ARGB32));

    // One request: no status key (a new record), the colleague, the definition; nothing else set.
    const QList<QByteArray> requests = StatusRequests();
    ASSERT_EQ(requests.size(), 1);
    const QByteArray& record = requests.first();
    ASSERT_EQ(record.size(), 744);
    EXPECT_EQ(RecordText(record, 8, 9), "");
    EXPECT_EQ(RecordText(record, 28, 36), kStatusColleague);
    EXPECT_EQ(RecordText(record, 102, 9), "PST000001");
    EXPECT_EQ(RecordText(record, 134, 255), "");
    EXPECT_EQ(qFromLittleEndian<double>(record.constData() + 648), 0.0);
    EXPECT_EQ(RecordText(record, 656, 43), "");
}

// A number whose contact has no presence of its own (none could be made): "&Edit" shows the number's
// lamp at the large size, not the large presence picture that happens to share the lamp's value.
TEST_F(StatusWindow, PresenceEditWithoutOwnStatusShowsTheLampLarge) {
    ASSERT_NO_FATAL_FAILURE(SelectColleague());
    TCustomBLFResource* resource = WatchColleaguePhone();
    ASSERT_NE(resource, nullptr);
    const int32_t lamp = resource->GetStateImageIndex(false);
    ASSERT_NE(lamp, -1);
    const QImage expected = GP_LampPicture(lamp, true).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull());
    // The lamp's value read as a presence picture would show something else.
    ASSERT_NE(GP_LargeOrStatusPicture(lamp).toImage().convertToFormat(QImage::Format_ARGB32), expected);

    IContactPresenceFactory::TAbsent noPresence;
    TContactRepository stranger(QStringLiteral("CON09999"));
    TPhoneDisplayObject number(&stranger, ntINTNL);
    number.BLFEnabled = true;
    number.SetBLFResource(resource);
    QImage shown;
    bool edited = false;
    G_OnStatusFormFilled = [&](TStatusForm& form) {
        const TScopedService<IContactPresenceFactory> scope(&noPresence);
        form.SetEnvironment(spPresence, &stranger, &number);
        form.PresenceEditButton->click();
        edited = form.PresencePageControl->currentWidget() != nullptr &&
                 form.PresencePageControl->currentWidget()->objectName() == "PresenceAmendTabSheet";
        shown = form.PresenceStatusAmendFrame->PresenceImage->pixmap().toImage();
    };
    const windowtest::TDriver driver([&] {
        if (auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget())) form->reject();
    });
    Action("StatusPresenceAction")->trigger();
    number.SetBLFResource(nullptr);

    EXPECT_TRUE(edited);
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), expected);
}

// Once the colleague's phone is a watched device (the server reports it after a do-not-disturb change), his
// status window offers its device features and calls: the device's line, no calls while it is idle, and
// do-not-disturb as the device reports it.
TEST_F(StatusWindow, AWatchedPhoneShowsItsLineAndDoNotDisturb) {
    ASSERT_NO_FATAL_FAILURE(SelectColleague());
    const int row = Model().RowOfContact(kStatusColleague);
    int32_t id = 0;
    ASSERT_EQ(FSession->Core()->Agent()->SetDoNotDisturb(id, "2101", 0, 0), ICDRC_SUCCESS);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TPhoneDisplayObject* phone = Model().NumberAt(row);
            return phone && phone->BLFResource() && phone->BLFResource()->DoNotDisturb();
        },
        kStepWaitMs))
        << SimOutput();

    QStringList pages, lines;
    QString dnd, title;
    G_OnStatusFormFilled = [&](TStatusForm& form) {
        for (int at = 0; at < form.ButtonsListView->count(); ++at)
            pages << form.ButtonsListView->item(at)->text();
        for (int at = 0; at < form.LinesListBox->count(); ++at)
            lines << form.LinesListBox->item(at)->text();
        dnd = form.DNDDisabledLabel->text();
        title = form.PageGroupBox->title();
    };
    // Then, through the page's edit mode: do-not-disturb cleared, and the calls forwarded to 2102; each
    // change comes back from the server and ends edit mode.
    enum { Opened, ClearDND, DNDCleared, Forward, Forwarded, Done } step = Opened;
    QString forwardRow;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget());
        if (!form) return;
        switch (step) {
        case Opened:
            Screen(*form, "device");
            EXPECT_TRUE(form->DeviceEditButton->isVisible() && form->DeviceEditButton->isEnabled());
            form->DeviceEditButton->click();
            step = ClearDND;
            break;
        case ClearDND:
            EXPECT_FALSE(form->DeviceApplyButton->isEnabled());
            form->DNDCombo->setCurrentIndex(form->DNDCombo->findText("Disabled"));
            EXPECT_TRUE(form->DeviceApplyButton->isEnabled());
            form->DeviceApplyButton->click();
            step = DNDCleared;
            break;
        case DNDCleared:
            if (form->DNDDisabledLabel->text() != "Disabled" || form->DeviceApplyButton->isVisible()) break;
            form->DeviceEditButton->click();
            step = Forward;
            break;
        case Forward: {
            if (EditLeftByAnUpdate(*form)) break;
            QTreeWidgetItem* item = form->CallFWDAllListView->topLevelItem(0);
            form->CallFWDAllListView->setCurrentItem(item);
            item->setCheckState(0, Qt::Checked);
            EXPECT_FALSE(form->CallFwdAllFilterAlignEdit->isReadOnly());
            QTest::keyClicks(form->CallFwdAllFilterAlignEdit, "2102");
            EXPECT_TRUE(form->DeviceApplyButton->isEnabled());
            Screen(*form, "device-edit");
            form->DeviceApplyButton->click();
            step = Forwarded;
            break;
        }
        case Forwarded:
            if (form->DeviceApplyButton->isVisible() ||
                !form->CallFWDAllListView->topLevelItem(0)->text(1).contains("2102"))
                break;
            forwardRow = form->CallFWDAllListView->topLevelItem(0)->text(1);
            Screen(*form, "device-forwarded");
            form->OKButton->click();
            step = Done;
            break;
        case Done:
            break;
        }
    });
    auto* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(popup, nullptr);
    emit popup->aboutToShow();
    for (const char* name : {"StatusDeviceAction", "StatusCallsAction"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Action(name)->isVisible());
        EXPECT_TRUE(Action(name)->isEnabled());
    }
    Action("StatusDeviceAction")->trigger();
    EXPECT_EQ(pages, (QStringList{"Device Features", "Calls", "Messages", "Presence"}));
    EXPECT_EQ(title, " Device Features ");
    EXPECT_EQ(lines, QStringList{"2101"});
    EXPECT_EQ(dnd, "Enabled");
    EXPECT_EQ(step, Done) << SimOutput();
    EXPECT_TRUE(forwardRow.contains("2102")) << forwardRow.toStdString();
    const TPhoneDisplayObject* phone = Model().NumberAt(row);
    ASSERT_TRUE(phone && phone->BLFResource());
    EXPECT_FALSE(phone->BLFResource()->DoNotDisturb());
}

// In the Device page's edit mode "..." picks the forward destination from the directory: the colleague
// himself is refused and the picker stays open; another contact's number becomes the destination, and
// Apply forwards the phone there.
TEST_F(StatusWindow, ForwardDestinationPickedFromTheDirectory) {
    ASSERT_NO_FATAL_FAILURE(SelectColleague());
    const int row = Model().RowOfContact(kStatusColleague);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TPhoneDisplayObject* phone = Model().NumberAt(row);
            return phone && phone->BLFResource();
        },
        kStepWaitMs));
    QString pickerTitle;
    QStringList told;
    bool pickerShown = false;
    G_OnAlternatePickerShown = [&](TAlternatePickerForm& picker) {
        pickerShown = true;
        pickerTitle = picker.windowTitle();
        picker.ShowMessage = [&](const QString& text) { told << text; };
        QTimer::singleShot(0, &picker, [&picker] {
            EXPECT_FALSE(picker.AddButton->isEnabled()) << "nothing selected yet";
            // The colleague himself: refused, the picker stays open.
            EXPECT_TRUE(picker.SelectContact(kStatusColleague));
            EXPECT_TRUE(picker.AddButton->isEnabled());
            picker.AddButton->click();
            EXPECT_TRUE(picker.isVisible());
            EXPECT_TRUE(picker.SelectContact(QStringLiteral("CON00003")));
            EXPECT_TRUE(testsupport::SaveTestScreen(picker,
                                                    testsupport::BuildPath(QStringLiteral("test-screens")),
                                                    QStringLiteral("status-picker")));
            picker.AddButton->click();
        });
    };
    enum { Opened, Edit, Picked, Forwarded, Done } step = Opened;
    QString destination, forwardRow;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget());
        if (!form) return;
        switch (step) {
        case Opened:
            EXPECT_FALSE(form->CallFwdAllBrowseButton->isVisible()) << "offered in edit mode only";
            form->DeviceEditButton->click();
            step = Edit;
            break;
        case Edit: {
            QTreeWidgetItem* item = form->CallFWDAllListView->topLevelItem(0);
            ASSERT_NE(item, nullptr);
            form->CallFWDAllListView->setCurrentItem(item);
            EXPECT_FALSE(form->CallFwdAllBrowseButton->isEnabled())
                << "an unchecked row takes no destination";
            item->setCheckState(0, Qt::Checked);
            EXPECT_TRUE(form->CallFwdAllBrowseButton->isVisible() &&
                        form->CallFwdAllBrowseButton->isEnabled());
            step = Picked;
            form->CallFwdAllBrowseButton->click();
            destination = form->CallFwdAllFilterAlignEdit->text();
            EXPECT_TRUE(form->DeviceApplyButton->isEnabled());
            Screen(*form, "device-picked");
            form->DeviceApplyButton->click();
            step = Forwarded;
            break;
        }
        case Picked:
            break;
        case Forwarded:
            if (form->DeviceApplyButton->isVisible() ||
                !form->CallFWDAllListView->topLevelItem(0)->text(1).contains("2103"))
                break;
            forwardRow = form->CallFWDAllListView->topLevelItem(0)->text(1);
            form->OKButton->click();
            step = Done;
            break;
        case Done:
            break;
        }
    });
    auto* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(popup, nullptr);
    emit popup->aboutToShow();
    Action("StatusDeviceAction")->trigger();
    EXPECT_TRUE(pickerShown);
    EXPECT_TRUE(pickerTitle.startsWith("Select Call Forward [")) << pickerTitle.toStdString();
    EXPECT_TRUE(pickerTitle.endsWith("(2101)]")) << pickerTitle.toStdString();
    EXPECT_EQ(told, QStringList{"You cannot set a contacts call forward to itself."});
    EXPECT_EQ(destination, "2103");
    EXPECT_EQ(step, Done) << SimOutput();
    EXPECT_TRUE(forwardRow.contains("2103")) << forwardRow.toStdString();
}

// Without a selected contact and without a current call the actions open nothing.
TEST_F(StatusWindow, NothingSelectedOpensNothing) {
    Main().ListView().setCurrentIndex(QModelIndex());
    Main().ListView().clearSelection();
    bool opened = false;
    G_OnStatusFormFilled = [&](TStatusForm&) { opened = true; };
    // Closes a window opened in error.
    const windowtest::TDriver driver([] {
        if (auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget())) form->reject();
    });
    for (const char* name : {"StatusPresenceAction", "StatusCallsAction", "StatusDeviceAction"})
        GP_StatusActionExecute(Window(), FSession->Core(),
                               name == QLatin1String("StatusPresenceAction") ? spPresence
                               : name == QLatin1String("StatusCallsAction")  ? spCalls
                                                                             : spDevice);
    EXPECT_FALSE(opened);
}

// While the status window is open it takes the presence changes and the lamps' updates; every presence
// change still reaches the window registered before it, and that one is registered again when the status
// window goes.
TEST(StatusFormServices, PresenceChangesGoOnToTheWindowBeforeIt) {
    struct TSeen final : IPresenceForms {
        QStringList Changes;
        void UpdatePresenceStatus(const QString& contactRef, int32_t driverType) override {
            Changes << contactRef + QLatin1Char('/') + QString::number(driverType);
        }
    } before;
    GP_RegisterService<IPresenceForms>(&before);
    {
        TStatusForm form{TStatusFormEnvironment{}};
        EXPECT_EQ(GP_FindService<IBLFStatusWindowHost>()->StatusWindow(), &form);
        GP_RefreshPresenceForms(QStringLiteral("CON00009"), dtXMPPonSite);
        EXPECT_EQ(before.Changes, QStringList{"CON00009/2"});
    }
    EXPECT_EQ(GP_FindService<IPresenceForms>(), &before);
    EXPECT_EQ(GP_FindService<IBLFStatusWindowHost>(), nullptr);
    GP_RefreshPresenceForms(QStringLiteral("CON00010"), dtKeldry);
    EXPECT_EQ(before.Changes, (QStringList{"CON00009/2", "CON00010/5"}));
    GP_RegisterService<IPresenceForms>(nullptr);
}

// The page buttons by what the window knows of the number and the operator's rights.
TEST(StatusFormPages, ButtonsFollowResourceRightsAndSources) {
    const auto facts = [](bool resource, bool device, bool calls, bool presence, bool source) {
        TStatusPageFacts f;
        f.HasResource = resource;
        f.DeviceFeatureRight = device;
        f.DisplayCallStatusRight = calls;
        f.PresenceAvailable = presence;
        f.PresenceSourceSubscribable = source;
        return f;
    };
    const struct {
        const char* Name;
        TStatusPageFacts Facts;
        QList<TStatusPage> Pages;
    } cases[] = {
        {"a watched extension, every right",
         facts(true, true, true, true, true),
         {spDevice, spCalls, spPresence}},
        {"no device right", facts(true, false, true, true, true), {spCalls, spPresence}},
        {"no lamp: presence only", facts(false, true, true, true, true), {spPresence}},
        {"presence not available", facts(true, true, true, false, true), {spDevice, spCalls}},
        {"no source to subscribe", facts(false, true, true, true, false), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(GP_StatusFormPages(c.Facts), c.Pages);
    }
    TStatusPageFacts unmarked = facts(false, true, true, false, false);
    unmarked.InternalUnmarkedMaySubscribe = true;
    EXPECT_EQ(GP_StatusFormPages(unmarked), (QList<TStatusPage>{spDevice, spCalls}));
}

// Whisper-page messages waiting for the colleague's phone: listed by their order value and flag, the
// selected one's detail below, Reclaim offered only for a message without a call; a message withdrawn
// while the window is open leaves the list; Reclaim sends the recall of the chosen message and closes the
// window. Help opens the page's own context.
TEST_F(StatusWindow, MessagesAreOrderedFollowTheServerAndOneIsReclaimed) {
    ASSERT_NO_FATAL_FAILURE(SelectColleague());
    TCustomBLFResource* resource = WatchColleaguePhone();
    ASSERT_NE(resource, nullptr);
    const auto message = [](const char* reference, int call, int order, int flag, const char* text,
                            const char* detail) {
        return QJsonObject{{"text", reference}, {"kind", 0},     {"value1", call}, {"value2", order},
                           {"byte", flag},      {"text1", text}, {"text2", detail}};
    };
    // Sort keys 0201, 0100 and 0200.
    ASSERT_NO_FATAL_FAILURE(SendPhoneSnapshot(
        {}, {message("PG0000011", -1, 2, 0, "Visitor\nwaiting", "Mr Smith waits at the front desk"),
             message("PG0000012", -1, 1, 1, "Call back Mrs Jones", "She rang at 10:15"),
             message("PG0000013", 7, 2, 1, "Caller held for you", "On line 3")}));
    ASSERT_TRUE(platform::pumpUntil([&] { return resource->PageMessageCount() == 3; }, kStepWaitMs))
        << SimOutput();
    CaptureHelp();

    QStringList pages, rows, afterWithdrawal;
    QString memo;
    bool firstReclaimable = false, heldReclaimable = true, iconsShown = true;
    enum { Opened, Withdrawn, Done } step = Opened;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget());
        if (!form) return;
        switch (step) {
        case Opened: {
            for (int at = 0; at < form->ButtonsListView->count(); ++at)
                pages << form->ButtonsListView->item(at)->text();
            for (int at = 0; at < form->MessagesListBox->count(); ++at) {
                rows << form->MessagesListBox->item(at)->text();
                iconsShown = iconsShown && !form->MessagesListBox->item(at)->icon().isNull();
            }
            memo = form->MessageMemo->toPlainText();
            firstReclaimable = form->ReclaimMsgAction->isEnabled();
            form->MessagesListBox->setCurrentRow(1);
            heldReclaimable = form->ReclaimMsgAction->isEnabled();
            Screen(*form, "messages");
            form->HelpButton->click();
            // The first message is withdrawn while the window is open.
            SendPhoneSnapshot({}, {QJsonObject{{"text", "PG0000012"}, {"kind", 1}}});
            step = Withdrawn;
            break;
        }
        case Withdrawn:
            if (form->MessagesListBox->count() != 2) break;
            for (int at = 0; at < form->MessagesListBox->count(); ++at)
                afterWithdrawal << form->MessagesListBox->item(at)->text();
            afterWithdrawal << form->ButtonsListView->currentItem()->text()
                            << form->MessagesListBox->currentItem()->text();
            form->MessagesListBox->setCurrentRow(1);
            EXPECT_TRUE(form->ReclaimMsgAction->isEnabled());
            form->ReclaimMsgAction->trigger();
            step = Done;
            break;
        case Done:
            break;
        }
    });
    GP_StatusActionExecute(Window(), FSession->Core(), spMessages);

    EXPECT_EQ(step, Done) << SimOutput();
    EXPECT_TRUE(pages.contains("Messages (3)")) << pages.join(", ").toStdString();
    EXPECT_EQ(rows, (QStringList{"Call back Mrs Jones", "Caller held for you", "Visitor waiting"}));
    EXPECT_TRUE(iconsShown);
    EXPECT_EQ(memo, "She rang at 10:15");
    EXPECT_TRUE(firstReclaimable);
    EXPECT_FALSE(heldReclaimable);
    // The held caller's message stays selected where it was.
    EXPECT_EQ(afterWithdrawal,
              (QStringList{"Caller held for you", "Visitor waiting", "Messages (2)", "Caller held for you"}));
    EXPECT_EQ(HelpContexts(), QList<uintptr_t>{272});
    // The recall names the visitor's message.
    ASSERT_TRUE(platform::pumpUntil([&] { return !Requests(304).isEmpty(); }, kStepWaitMs)) << SimOutput();
    const QByteArray reference = QByteArray(reinterpret_cast<const char*>(u"PG0000011"), 18);
    EXPECT_TRUE(Requests(304).first().contains(reference));
}

// The calls of the colleague's phone: each row names the other party as the group's matching says (the
// directory's name first, then the call's own, else "Unknown"), shows the state's picture and text, and a
// ringing call may be picked up; a call that ends leaves the list and the count.
TEST_F(StatusWindow, CallRowsNameThePartyAndFollowTheCalls) {
    ASSERT_NO_FATAL_FAILURE(SelectColleague());
    TCustomBLFResource* resource = WatchColleaguePhone();
    ASSERT_NE(resource, nullptr);
    // A colleague the directory names, calling from his extension.
    ASSERT_NE(G_ContactNoSearchList, nullptr);
    QString knownNumber, directoryName;
    for (int row = 0; row < Model().rowCount() && directoryName.isEmpty(); ++row) {
        const TPhoneDisplayObject* phone = Model().NumberAt(row);
        if (!phone || !phone->Row() || phone->Row()->ContactRef == kStatusColleague) continue;
        const TPhoneDisplayObject* found = G_ContactNoSearchList->FindPhoneByNumber(phone->Number());
        if (found && found->Row() && !found->Row()->FullName().trimmed().isEmpty()) {
            knownNumber = phone->Number();
            directoryName = found->Row()->FullName().trimmed();
        }
    }
    ASSERT_FALSE(directoryName.isEmpty());
    const QByteArray known = knownNumber.toUtf8();
    const auto call = [](int id, int state, const char* cli, const char* name) {
        return QJsonObject{{"callIdentifier", id},
                           {"kind", 0},
                           {"values", QJsonArray{state, 1, 1}},
                           {"texts", QJsonArray{cli, name, cli, name, "2101", "", "2101", ""}}};
    };
    ASSERT_NO_FATAL_FAILURE(
        SendPhoneSnapshot({call(901, 3, known.constData(), "Front desk"), call(902, 5, known.constData(), ""),
                           call(903, 10, "01632 960123", ""), call(904, 10, "01632 960124", "Courier")},
                          {}));
    ASSERT_TRUE(platform::pumpUntil([&] { return resource->GetCallCount() == 4; }, kStepWaitMs))
        << SimOutput();
    CaptureHelp();

    QList<QStringList> rows;
    QStringList pages;
    bool pictures = true, answerOnRinging = false, answerOnTalking = true;
    QString afterEnd;
    enum { Opened, Ended, Done } step = Opened;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget());
        if (!form) return;
        switch (step) {
        case Opened:
            for (int at = 0; at < form->ButtonsListView->count(); ++at)
                pages << form->ButtonsListView->item(at)->text();
            for (int at = 0; at < form->CallsListView->topLevelItemCount(); ++at) {
                const QTreeWidgetItem* item = form->CallsListView->topLevelItem(at);
                rows << QStringList{item->text(0), item->text(1), item->text(3)};
                pictures = pictures && !item->icon(0).isNull();
            }
            form->CallsListView->setCurrentItem(form->CallsListView->topLevelItem(0));
            answerOnRinging = form->AnswerAction->isEnabled();
            form->CallsListView->setCurrentItem(form->CallsListView->topLevelItem(1));
            answerOnTalking = form->AnswerAction->isEnabled();
            Screen(*form, "calls");
            form->HelpButton->click();
            SendPhoneSnapshot({QJsonObject{{"callIdentifier", 902}, {"kind", 1}}}, {});
            step = Ended;
            break;
        case Ended:
            if (form->CallsListView->topLevelItemCount() != 3) break;
            afterEnd = form->ButtonsListView->item(form->Pages().indexOf(spCalls))->text();
            form->OKButton->click();
            step = Done;
            break;
        case Done:
            break;
        }
    });
    GP_StatusActionExecute(Window(), FSession->Core(), spCalls);

    EXPECT_EQ(step, Done) << SimOutput();
    EXPECT_TRUE(pages.contains("Calls (4)")) << pages.join(", ").toStdString();
    ASSERT_EQ(rows.size(), 4);
    // The demo's group matches the directory first: its name wins over the reported one.
    EXPECT_EQ(rows[0][0], directoryName);
    EXPECT_EQ(rows[1][0], directoryName);
    EXPECT_EQ(rows[2][0], "Unknown");
    EXPECT_EQ(rows[2][1], "01632 960123");
    EXPECT_EQ(rows[3][0], "Courier");
    for (const QStringList& row : rows)
        EXPECT_FALSE(row[2].isEmpty());
    EXPECT_NE(rows[0][2], rows[1][2]);
    EXPECT_TRUE(pictures);
    EXPECT_TRUE(answerOnRinging);
    EXPECT_FALSE(answerOnTalking);
    EXPECT_EQ(afterEnd, "Calls (3)");
    EXPECT_EQ(HelpContexts(), QList<uintptr_t>{267});
}

// The demo where the colleague on 2101 answers only when told to.
class StatusWindowFollows : public StatusWindow {
protected:
    StatusWindowFollows() {
        FChangeScenario = [](QJsonObject& scenario) {
            QJsonObject exchange = scenario["exchange"].toObject();
            QJsonArray phones = exchange["phones"].toArray();
            for (int at = 0; at < phones.size(); ++at) {
                QJsonObject phone = phones[at].toObject();
                if (phone["dn"] == "2101") phone["answers"] = "no";
                phones[at] = phone;
            }
            exchange["phones"] = phones;
            // The presence server may report a contact offline as well.
            QJsonObject states = exchange["presenceStates"].toObject();
            states["offline"] = 0;
            exchange["presenceStates"] = states;
            scenario["exchange"] = exchange;
            // Bram Holm's e-mail name, from which his group makes his address at the presence server.
            QJsonObject configuration = scenario["configuration"].toObject();
            QJsonArray items = configuration["contactItem"].toArray();
            items.append(QJsonObject{{"itemRef", "ITM90001"},
                                     {"contactRef", "CON00001"},
                                     {"propertyRef", "PRP000002"},
                                     {"value", "bram.holm"}});
            configuration["contactItem"] = items;
            scenario["configuration"] = configuration;
            QJsonObject presence = scenario["presence"].toObject();
            QJsonArray known = presence["states"].toArray();
            known.append(QJsonObject{{"address", "bram.holm@example.com"},
                                     {"driver", "XMPP1"},
                                     {"statecode", 1},
                                     {"state", "Available"}});
            presence["states"] = known;
            scenario["presence"] = presence;
        };
    }
    // The colleague row's hint, as the list's tip over it shows it.
    QString RowHint(int row) {
        TDirectoryListView& list = Main().ListView();
        const QRect rect = list.visualRect(Model().index(row, 0));
        QHelpEvent help(QEvent::ToolTip, rect.center(), list.viewport()->mapToGlobal(rect.center()));
        QCoreApplication::sendEvent(list.viewport(), &help);
        return QToolTip::text();
    }
    // The text of the colleague's row under that picture column.
    QString Cell(int row, const QString& caption) {
        const auto& columns = Model().Columns();
        for (size_t index = 0; index < columns.size(); ++index)
            if (columns[index].Line1 && columns[index].Line1->Caption == caption)
                return Model().data(Model().index(row, int(index)), Qt::ToolTipRole).toString();
        return QStringLiteral("no column");
    }
};

// The colleague's status window stays open while a caller rings his phone, he answers and the caller hangs
// up (ctsimctl): his directory row's lamp, the row's hint and the window's call rows follow each change.
// Pictures of the window and of the main window at each state, at the default and the extra large size.
TEST_F(StatusWindowFollows, RowHintAndWindowFollowHisPhoneAtBothSizes) {
    ASSERT_NO_FATAL_FAILURE(SelectColleague());
    const int row = Model().RowOfContact(kStatusColleague);
    Main().ListView().scrollTo(Model().index(row, 0), QAbstractItemView::PositionAtCenter);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TPhoneDisplayObject* phone = Model().NumberAt(row);
            return phone && phone->BLFResource() && Cell(row, strICON_PHONE_STATUS_TEXT) == "On hook";
        },
        kStepWaitMs))
        << SimOutput();

    // What each step does and what the row, its hint and the window show then.
    QString callID;
    const struct {
        const char* Name;
        QStringList Command;
        const char* Lamp;  // the row's phone picture, which the hint ends with
        const char* Calls; // the window's call rows: the other party and the call's state
    } steps[] = {
        {"ringing", {"ring", "2101", "01632960777", "Carl Caller"}, "Ringing", "Carl Caller Ringing"},
        {"talking", {"answer", "2101"}, "Talking", "Carl Caller Talking"},
        {"hung-up", {"hangup", "<call>"}, "On hook", ""},
    };
    const auto windowCalls = [](const TStatusForm& form) {
        QStringList rows;
        for (int at = 0; at < form.CallsListView->topLevelItemCount(); ++at) {
            const QTreeWidgetItem* item = form.CallsListView->topLevelItem(at);
            rows << item->text(0) + QLatin1Char(' ') + item->text(3);
        }
        return rows.join(QLatin1Char(','));
    };
    for (const char* size : {"FontSizeDefaultAction", "FontSizeExtraLargeAction"}) {
        SCOPED_TRACE(size);
        QAction* sizeAction = Action(size);
        ASSERT_NE(sizeAction, nullptr);
        sizeAction->trigger();
        ASSERT_TRUE(sizeAction->isChecked());
        const QString sizeName = QString::fromLatin1(size).remove("FontSize").remove("Action").toLower();

        QList<int> rowHeights, pictureSizes;
        size_t done = 0;
        TStatusForm* seen = nullptr;
        // The window is modal: once it shows, each step is made and waited for from inside its own loop.
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget());
            if (!form) return;
            look.stop();
            seen = form;
            // Whatever fails below, the window closes so that the test goes on.
            [&] {
                for (const auto& step : steps) {
                    SCOPED_TRACE(step.Name);
                    QStringList command = step.Command;
                    if (command.contains("<call>")) command.replace(command.indexOf("<call>"), callID);
                    const QString answer = Ctl(command);
                    ASSERT_TRUE(answer.startsWith("ok")) << answer.toStdString();
                    if (command.first() == "ring") callID = answer.section(' ', 1, 1);
                    const auto shown = [&] {
                        return Cell(row, strICON_PHONE_STATUS_TEXT) == step.Lamp &&
                               RowHint(row).endsWith(step.Lamp) && windowCalls(*form) == step.Calls;
                    };
                    ASSERT_TRUE(platform::pumpUntil(shown, kStepWaitMs))
                        << Cell(row, strICON_PHONE_STATUS_TEXT).toStdString() << " | "
                        << RowHint(row).toStdString() << " | " << windowCalls(*form).toStdString() << "\n"
                        << SimOutput();
                    // A call row is as high as the state picture at the size's image size and a margin,
                    // or as the text when that is higher.
                    if (form->CallsListView->topLevelItemCount() > 0) {
                        const QRect rect =
                            form->CallsListView->visualItemRect(form->CallsListView->topLevelItem(0));
                        rowHeights << rect.height();
                        pictureSizes << form->CallsListView->iconSize().height();
                    }
                    Screen(*form, QStringLiteral("follows-%1-%2").arg(sizeName, step.Name));
                    EXPECT_TRUE(testsupport::SaveTestScreen(
                        Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                        QStringLiteral("status-follows-%1-%2-row").arg(sizeName, step.Name)));
                    ++done;
                }
            }();
            form->OKButton->click();
        });
        look.start();
        GP_StatusActionExecute(Window(), FSession->Core(), spCalls);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(done, std::size(steps));
        ASSERT_NE(G_AppGraphics, nullptr);
        const int imageSize = G_AppGraphics->IconSize();
        const int rowHeight = std::max(QFontMetrics(seen->font()).height(), imageSize + 4);
        EXPECT_EQ(pictureSizes, QList<int>({imageSize, imageSize}));
        EXPECT_EQ(rowHeights, QList<int>({rowHeight, rowHeight}));
    }
}

// The presence server (ctsimctl) reports the colleague busy, away and offline while his status window is
// open on its presence page: the directory row's presence, the row's hint and the window's page of the
// presence server follow each report. Pictures of the window and of the main window at each state, at the
// default and the extra large size.
TEST_F(StatusWindowFollows, RowHintAndWindowFollowHisPresenceAtBothSizes) {
    ASSERT_NO_FATAL_FAILURE(SelectColleague());
    const int row = Model().RowOfContact(kStatusColleague);
    Main().ListView().scrollTo(Model().index(row, 0), QAbstractItemView::PositionAtCenter);
    // The login started the watch of the directory's presence: the contacts are shown for theirs.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return FSession->Session().PresenceRows().RowCount() > 0; }, kStepWaitMs));
    const QString address = QStringLiteral("bram.holm@example.com");
    ASSERT_TRUE(platform::pumpUntil([&] { return Cell(row, strICON_DEFAULT_PRESENCE_TEXT) == "Online"; },
                                    kStepWaitMs))
        << Cell(row, strICON_DEFAULT_PRESENCE_TEXT).toStdString() << "\n"
        << SimOutput();

    const struct {
        const char* State; // as ctsimctl names it
        const char* Shown; // as the row, the hint and the window show it
    } reports[] = {{"busy", "Busy"}, {"away", "Away"}, {"offline", "Offline"}, {"available", "Online"}};
    const auto serverPage = [](TStatusForm& form) -> TPresenceStatusROFrame* {
        TPresenceStatusROFrame* frame = form.RemoteFrames[dtXMPPonSite];
        if (!frame) return nullptr;
        QTabWidget* tabs = form.PresencePageControl;
        const int tab = tabs->indexOf(frame->parentWidget());
        return tab >= 0 && tabs->isTabVisible(tab) ? frame : nullptr;
    };
    for (const char* size : {"FontSizeDefaultAction", "FontSizeExtraLargeAction"}) {
        SCOPED_TRACE(size);
        QAction* sizeAction = Action(size);
        ASSERT_NE(sizeAction, nullptr);
        sizeAction->trigger();
        ASSERT_TRUE(sizeAction->isChecked());
        const QString sizeName = QString::fromLatin1(size).remove("FontSize").remove("Action").toLower();

        size_t done = 0;
        TStatusForm* seen = nullptr;
        // The window is modal: once it shows, each report is made and waited for from inside its own loop.
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget());
            if (!form) return;
            look.stop();
            seen = form;
            // Whatever fails below, the window closes so that the test goes on.
            [&] {
                for (const auto& report : reports) {
                    SCOPED_TRACE(report.State);
                    const QString answer = Ctl({"presence", address, report.State});
                    ASSERT_EQ(answer, "ok") << answer.toStdString();
                    const auto windowText = [&] {
                        TPresenceStatusROFrame* frame = serverPage(*form);
                        return frame ? frame->StatusEdit->text() : QStringLiteral("no page");
                    };
                    const auto shown = [&] {
                        return Cell(row, strICON_DEFAULT_PRESENCE_TEXT) == report.Shown &&
                               RowHint(row).contains(report.Shown) && windowText() == report.Shown;
                    };
                    ASSERT_TRUE(platform::pumpUntil(shown, kStepWaitMs))
                        << Cell(row, strICON_DEFAULT_PRESENCE_TEXT).toStdString() << " | "
                        << RowHint(row).toStdString() << " | " << windowText().toStdString() << "\n"
                        << SimOutput();
                    if (TPresenceStatusROFrame* frame = serverPage(*form)) {
                        form->PresencePageControl->setCurrentWidget(frame->parentWidget());
                        EXPECT_FALSE(frame->PresenceImage->pixmap().isNull());
                    }
                    Screen(*form, QStringLiteral("presence-follows-%1-%2").arg(sizeName, report.State));
                    EXPECT_TRUE(testsupport::SaveTestScreen(
                        Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                        QStringLiteral("status-presence-follows-%1-%2-row").arg(sizeName, report.State)));
                    ++done;
                }
            }();
            form->OKButton->click();
        });
        look.start();
        GP_StatusActionExecute(Window(), FSession->Core(), spPresence);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(done, std::size(reports));
    }
}

// The party's name by the group's matching order: the directory is asked only when its name may be used.
TEST(StatusCallPartyName, FollowsTheGroupsMatchingOrder) {
    const struct {
        const char* Name;
        bool CallNameFirst;
        const char* Reported;
        const char* Directory;
        const char* Shown;
        bool DirectoryAsked;
    } cases[] = {
        {"own name first", true, "Front desk", "Bram Holm", "Front desk", false},
        {"own name first, none reported", true, " ", "Bram Holm", "Bram Holm", true},
        {"directory first", false, "Front desk", "Bram Holm", "Bram Holm", true},
        {"directory first, not found", false, "Front desk", "", "Front desk", true},
        {"neither", false, "", "", "Unknown", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bool asked = false;
        EXPECT_EQ(GP_StatusCallPartyName(c.CallNameFirst, c.Reported,
                                         [&] {
                                             asked = true;
                                             return QString(c.Directory);
                                         }),
                  c.Shown);
        EXPECT_EQ(asked, c.DirectoryAsked);
    }
}

// Zeno Holm on 2151, whose number carries no lamp flag: the CT server does not watch his phone, the CTI
// server does on demand. The demo's driver here watches devices alone, so that his phone is subscribed as
// a device (StatusWindowOnDemandResource: the demo's own driver, which watches it as a resource).
const QString kOnDemandColleague = QStringLiteral("CON00051");

class StatusWindowOnDemand : public StatusWindow {
protected:
    // The dialogs' side of the session's replies, as the program has it: a refused request reaches the
    // status window.
    TDialogReplies FReplies;
    TScopedService<IReplyDialogs> FRepliesService{&FReplies};

    bool FDevicesOnly = true;

    void SetUp() override {
        if (FDevicesOnly)
            FChangeScenario = [](QJsonObject& scenario) {
                QJsonObject cti = scenario["cti"].toObject();
                QJsonArray drivers = cti["drivers"].toArray();
                QJsonObject driver = drivers[0].toObject();
                driver["resource"] = QJsonArray();
                drivers[0] = driver;
                cti["drivers"] = drivers;
                scenario["cti"] = cti;
            };
        StatusWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                TCTIServer* link = FSession->Session().CTI().Link();
                return link && (FDevicesOnly ? link->AllowMonitorDevices(QStringLiteral("Main"), 0)
                                             : link->AllowMonitorResources(QStringLiteral("Main"), 0));
            },
            4 * kStepWaitMs))
            << SimOutput();
    }
    // The feature requests the CTI server received, one line each: the frame's type and its XML.
    QStringList FeatureRequests() const {
        QStringList lines;
        for (const ctsim::TCtSimXMLMessage& message : Server->CTI()->Received())
            if (message.EventType == 25 || message.EventType == 27)
                lines << QString::number(message.EventType) + QLatin1Char(' ') + message.XML;
        return lines;
    }
};

// His Device page through edit mode, against the CTI server: do-not-disturb set, the calls forwarded to
// 2102 (each change comes back from the server and ends edit mode), then a forward to 2103 that the
// server refuses: the failure is told and the page is editable again with the operator's entry kept. The
// requests as the server received them.
TEST_F(StatusWindowOnDemand, AColleaguesDoNotDisturbAndForwardAreSetThroughTheCTIServer) {
    ASSERT_NO_FATAL_FAILURE(SelectColleague(kOnDemandColleague));
    QStringList pages, told;
    QString dndBefore, dndAfter, forwarded, refusedRow;
    bool editOffered = false, readOnlyWhileSent = false, editableAfterRefusal = false;
    enum { Opened, SetDND, DNDSet, Forward, Forwarded, Refuse, Refused, Done } step = Opened;
    const windowtest::TDriver driver([&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            told << box->text();
            box->accept();
            return;
        }
        auto* form = dynamic_cast<TStatusForm*>(modal);
        if (!form) return;
        switch (step) {
        case Opened:
            // The window subscribes his phone; its line and forward row come with the server's answer.
            if (form->CallFWDAllListView->topLevelItemCount() == 0 || !form->DeviceEditButton->isVisible())
                break;
            for (int at = 0; at < form->ButtonsListView->count(); ++at)
                pages << form->ButtonsListView->item(at)->text();
            dndBefore = form->DNDDisabledLabel->text();
            editOffered = form->DeviceEditButton->isEnabled();
            Screen(*form, "cti-device");
            form->DeviceEditButton->click();
            step = SetDND;
            break;
        case SetDND:
            if (EditLeftByAnUpdate(*form)) break;
            form->DNDCombo->setCurrentIndex(form->DNDCombo->findText("Enabled"));
            form->DeviceApplyButton->click();
            readOnlyWhileSent = !form->DNDCombo->isEnabled() && !form->DeviceApplyButton->isEnabled();
            step = DNDSet;
            break;
        case DNDSet:
            if (form->DNDDisabledLabel->text() != "Enabled" || form->DeviceApplyButton->isVisible()) break;
            dndAfter = form->DNDDisabledLabel->text();
            form->DeviceEditButton->click();
            step = Forward;
            break;
        case Forward: {
            if (EditLeftByAnUpdate(*form)) break;
            QTreeWidgetItem* item = form->CallFWDAllListView->topLevelItem(0);
            form->CallFWDAllListView->setCurrentItem(item);
            item->setCheckState(0, Qt::Checked);
            QTest::keyClicks(form->CallFwdAllFilterAlignEdit, "2102");
            Screen(*form, "cti-device-edit");
            form->DeviceApplyButton->click();
            step = Forwarded;
            break;
        }
        case Forwarded:
            if (form->DeviceApplyButton->isVisible() ||
                !form->CallFWDAllListView->topLevelItem(0)->text(1).contains("2102"))
                break;
            forwarded = form->CallFWDAllListView->topLevelItem(0)->text(1);
            Screen(*form, "cti-device-forwarded");
            // The server refuses the next forward.
            Server->CTI()->Refuse(QStringLiteral("Request.Device/Forward"), 61);
            form->DeviceEditButton->click();
            step = Refuse;
            break;
        case Refuse:
            if (EditLeftByAnUpdate(*form)) break;
            form->CallFwdAllFilterAlignEdit->clear();
            QTest::keyClicks(form->CallFwdAllFilterAlignEdit, "2103");
            form->DeviceApplyButton->click();
            step = Refused;
            break;
        case Refused:
            if (told.isEmpty() || !form->DeviceApplyButton->isEnabled()) break;
            refusedRow = form->CallFWDAllListView->topLevelItem(0)->text(1);
            editableAfterRefusal = form->DNDCombo->isEnabled() && form->DeviceApplyButton->isVisible() &&
                                   !form->CallFwdAllFilterAlignEdit->isReadOnly();
            Screen(*form, "cti-device-refused");
            form->DeviceCancelButton->click();
            form->OKButton->click();
            step = Done;
            break;
        case Done:
            break;
        }
    });
    auto* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(popup, nullptr);
    emit popup->aboutToShow();
    ASSERT_TRUE(Action("StatusDeviceAction")->isVisible() && Action("StatusDeviceAction")->isEnabled());
    Action("StatusDeviceAction")->trigger();

    EXPECT_EQ(step, Done) << SimOutput();
    EXPECT_EQ(pages.value(0), "Device Features") << pages.join(", ").toStdString();
    EXPECT_TRUE(editOffered);
    EXPECT_EQ(dndBefore, "Disabled");
    EXPECT_TRUE(readOnlyWhileSent);
    EXPECT_EQ(dndAfter, "Enabled");
    EXPECT_TRUE(forwarded.contains("2102")) << forwarded.toStdString();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("Unable to set call forward.")) << told.first().toStdString();
    // The operator's entry stays, and the page stays editable for him to mend it, unless the visible rows'
    // pass gave the phone its watched state again between the apply and the refusal: the window is then
    // told as of a change, which ends edit mode and shows the phone's own forward.
    EXPECT_TRUE(refusedRow == "2103" || refusedRow == forwarded) << refusedRow.toStdString();
    EXPECT_TRUE(editableAfterRefusal || refusedRow == forwarded) << refusedRow.toStdString();
    EXPECT_EQ(FeatureRequests(), windowtest::ExpectedLines("status_cti_features.requests"));
}

class StatusWindowOnDemandResource : public StatusWindowOnDemand {
protected:
    StatusWindowOnDemandResource() { FDevicesOnly = false; }
};

// Watched as a resource, his phone has no lines and no forward rows; do-not-disturb is set on the
// resource (by its RID), comes back from the server and ends edit mode.
TEST_F(StatusWindowOnDemandResource, DoNotDisturbIsSetOnTheResource) {
    // The demo's operator takes lamps from the phones' lines, which watches devices alone.
    ASSERT_NE(G_DBUserPreferences, nullptr);
    G_DBUserPreferences->DefaultBLFToLineState = false;
    ASSERT_NO_FATAL_FAILURE(SelectColleague(kOnDemandColleague));
    QString before, after;
    int forwardRows = -1;
    enum { Opened, DNDSet, Done } step = Opened;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TStatusForm*>(QApplication::activeModalWidget());
        if (!form) return;
        switch (step) {
        case Opened:
            if (!form->DeviceEditButton->isVisible() || !form->DeviceEditButton->isEnabled()) break;
            before = form->DNDDisabledLabel->text();
            forwardRows = form->CallFWDAllListView->topLevelItemCount();
            form->DeviceEditButton->click();
            form->DNDCombo->setCurrentIndex(form->DNDCombo->findText("Enabled"));
            form->DeviceApplyButton->click();
            step = DNDSet;
            break;
        case DNDSet:
            if (form->DNDDisabledLabel->text() != "Enabled" || form->DeviceApplyButton->isVisible()) break;
            after = form->DNDDisabledLabel->text();
            Screen(*form, "cti-resource-dnd");
            form->OKButton->click();
            step = Done;
            break;
        case Done:
            break;
        }
    });
    auto* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(popup, nullptr);
    emit popup->aboutToShow();
    Action("StatusDeviceAction")->trigger();

    EXPECT_EQ(step, Done) << SimOutput();
    EXPECT_EQ(before, "Disabled");
    EXPECT_EQ(forwardRows, 0);
    EXPECT_EQ(after, "Enabled");
    EXPECT_EQ(
        FeatureRequests(),
        QStringList{"27 <CTIServer event=\"Request.Resource\" process=\"Set\"><Device process=\"Feature\" "
                    "RID=\"R2151\" Driver=\"Main\"><Event>DND</Event><Status>Add</Status></Device>"
                    "</CTIServer>"});
}

} // namespace
