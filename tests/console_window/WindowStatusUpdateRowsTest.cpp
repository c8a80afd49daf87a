// The rows the status update thread looks at in the window, against ctsim's exchange run in the test's
// process so that the subscriptions its CTI listener received can be counted: a call held for a colleague
// shows in the calls in progress with the lamp of the colleague's phone, which the thread's passes
// subscribed at most once under the call's number; the rows of the cross-tab window and of the presence
// window's alternates, shown over the directory, have their lamps subscribed once each although the
// directory tab behind shows other rows. The groups and numbers the passes and calls look up are the
// session's downloaded ones: an unknown number is dialled in the operator's group, and an own presence
// status's alternate number is the colleague of that number.
// Pictures are saved in test-screens/ (status-update-rows-<name>.png).

#include "CtSimWindowFixture.h"

#include "call_handling/CallRequestLines.h"

#include "call_handling/PresenceStartup.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallPanels.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowLamps.h"
#include "console_window/WindowPresenceWarning.h"
#include "dialogs/AltNumbersFrame.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "presence/BLFResource.h"
#include "presence/PresenceStatus.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/model/DisplayColumn.h"
#include "session/processing/DownloadedLists.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QtEndian>

#include <optional>

namespace {

using windowtest::kStepWaitMs;

// Bram Varga of Legal, whose phone has no lamp device: his alternates are two colleagues of Legal far from
// him in the directory's order. In this exchange every colleague of Legal without a lamp device has the
// technical number his phone is watched by, so that the console may subscribe it on demand.
const QString kVarga = QStringLiteral("CON00053");
const QStringList kVargaAlternates = {QStringLiteral("CON00125"), QStringLiteral("CON00197")};

// The demo without random callers, with Bram Varga's alternates and the technical numbers of Legal.
QJsonObject RowsScenario(const QString& password, const QString& folder) {
    QJsonObject scenario = windowtest::QuietDemoScenario(password, 60000);
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray properties = configuration["contactProperty"].toArray();
    properties.append(QJsonObject{{"propertyRef", "PRP000032"}, {"fieldName", "ALTERNATE_CONTACT_REF"}});
    configuration["contactProperty"] = properties;
    QJsonArray items = configuration["contactItem"].toArray();
    for (int i = 0; i < kVargaAlternates.size(); ++i)
        items.append(QJsonObject{{"itemRef", QStringLiteral("ITM9000%1").arg(i + 1)},
                                 {"contactRef", kVarga},
                                 {"propertyRef", "PRP000032"},
                                 {"value", kVargaAlternates[i]},
                                 {"sequence", i + 1}});
    configuration["contactItem"] = items;
    // The directory's numbers are the scenario's own here, not the included file's.
    QFile file(folder + QStringLiteral("/directory.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonObject directory =
        QJsonDocument::fromJson(file.readAll()).object()["configuration"].toObject();
    QSet<QString> legal;
    for (const QJsonValue& contact : directory["contactDetails"].toArray())
        if (contact["field5"].toString() == "Legal") legal.insert(contact["contactRef"].toString());
    QSet<QString> lamps;
    for (const QJsonValue& number : directory["dirGroupNumber"].toArray())
        if (number["blf"].toString() == "Y") lamps.insert(number["contactRef"].toString());
    QJsonArray numbers = configuration["contactNumber"].toArray();
    for (const QJsonValue& value : directory["contactNumber"].toArray()) {
        QJsonObject number = value.toObject();
        const QString contact = number["contactRef"].toString();
        if (legal.contains(contact) && !lamps.contains(contact) && number["numberType"].toInt() == 1)
            number["techNumber"] = number["number"];
        numbers.append(number);
    }
    configuration["contactNumber"] = numbers;
    scenario["configuration"] = configuration;
    QJsonArray includes = scenario["include"].toArray();
    for (int i = 0; i < includes.size(); ++i) {
        QJsonObject include = includes[i].toObject();
        QJsonArray kinds = include["kinds"].toArray();
        for (int k = kinds.size() - 1; k >= 0; --k)
            if (kinds[k].toString() == "contactNumber") kinds.removeAt(k);
        include["kinds"] = kinds;
        includes[i] = include;
    }
    scenario["include"] = includes;
    return scenario;
}

class WindowStatusUpdateRows : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Rows-Pass-81c0d2");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(
            RowsScenario(password, testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios"))),
            password, {.InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
    void TearDown() override {
        if (FSession) {
            const QString calls = Ctl({"calls"});
            for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
                Ctl({"hangup", call.section(' ', 0, 0)});
            platform::pumpUntil(
                [&] { return Panels().CurrentCalls().rowCount() + Panels().CallProgress().rowCount() == 0; },
                kStepWaitMs);
        }
        CtSimWindow::TearDown();
    }

    // The resource subscriptions the CTI listener received (from the mark on) that open a lamp under that
    // tag.
    int Subscriptions(const QString& tag, size_t mark = 0) const {
        int count = 0;
        const QRegularExpression opened(QStringLiteral("process=\"Open\""));
        const auto& received = Server->CTI()->Received();
        for (size_t i = mark; i < received.size(); ++i)
            if (received[i].XML.contains(QStringLiteral("<Resources")) && received[i].XML.contains(opened) &&
                received[i].XML.contains(QStringLiteral("tag=\"%1\"").arg(tag)))
                ++count;
        return count;
    }
    TDirectoryArea& Area() { return Window().DirectoryArea(); }
    TDirectoryListView& Main() { return Area().MainFrame()->ListView(); }
    // The contacts of a list's rows the operator sees now, in order, each once.
    static QStringList ContactsSeenIn(QAbstractItemView& list) {
        QStringList contacts;
        const int count = list.model()->rowCount();
        if (count == 0 || !list.isVisible()) return contacts;
        const QModelIndex top = list.indexAt(QPoint(1, 1));
        const QModelIndex bottom = list.indexAt(QPoint(1, list.viewport()->height() - 2));
        const int last = bottom.isValid() ? bottom.row() : count - 1;
        auto* directory = dynamic_cast<TDirectoryListView*>(&list);
        auto* alternates = dynamic_cast<TAltNumbersModel*>(list.model());
        for (int row = top.isValid() ? top.row() : 0; row <= last; ++row) {
            const TCustomContactRepository* contact = directory ? directory->Model().ContactAt(row)
                                                      : alternates && row < int(alternates->Rows().size())
                                                          ? alternates->Rows()[size_t(row)].Contact
                                                          : nullptr;
            if (contact && !contacts.contains(contact->ContactRef)) contacts << contact->ContactRef;
        }
        return contacts;
    }
    // The contacts the list over the directory shows that the directory tab does not: the lamps of those
    // whose phones are watched on demand are subscribed from the mark on, each once.
    void ExpectSubscribed(QAbstractItemView& list, size_t ctiMark) {
        QStringList over;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                over = ContactsSeenIn(list);
                for (const QString& behind : ContactsSeenIn(Main()))
                    over.removeAll(behind);
                return !over.isEmpty();
            },
            kStepWaitMs))
            << "the list shows no contact the directory tab does not";
        QStringList lamps;
        for (const QString& ref : over) {
            TCustomContactRepository* contact = Main().Model().ContactAt(Main().Model().RowOfContact(ref));
            ASSERT_NE(contact, nullptr) << ref.toStdString();
            const TPhoneDisplayObject* phone = contact->Phones().GetPreferredNumber();
            if (phone && phone->GetNumberType() == ntINTNL && !phone->BLFEnabled &&
                !phone->TechNumber.isEmpty())
                lamps << phone->NumberRef();
        }
        ASSERT_FALSE(lamps.isEmpty()) << over.join(' ').toStdString();
        const auto missing = [&] {
            QStringList left;
            for (const QString& tag : lamps)
                if (Subscriptions(tag, ctiMark) == 0) left << tag;
            return left;
        };
        EXPECT_TRUE(platform::pumpUntil([&] { return missing().isEmpty(); }, kStepWaitMs))
            << "not asked for: " << missing().join(' ').toStdString() << " (of "
            << over.join(' ').toStdString() << ")";
        for (const QString& tag : lamps)
            EXPECT_EQ(Subscriptions(tag, ctiMark), 1) << tag.toStdString();
    }
    // Bram Varga's row chosen and in view in the directory tab.
    int SelectVarga() {
        int row = -1;
        [&] {
            ASSERT_TRUE(
                platform::pumpUntil([&] { return Main().Model().RowOfContact(kVarga) >= 0; }, kStepWaitMs));
            row = Main().Model().RowOfContact(kVarga);
            Main().SelectRow(row);
            Main().scrollTo(Main().Model().index(row, 0), QAbstractItemView::PositionAtCenter);
        }();
        return row;
    }
    void Run(const char* name) {
        QAction* action = Window().Actions().Action(name);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs)) << name;
        action->trigger();
    }
    void ClickFirstRow(const char* list) {
        QAbstractItemView* view = View(list);
        ASSERT_NE(view, nullptr);
        const QRect rect = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // A caller answered and held for the colleague on that number, chosen in the directory.
    void HoldCallerFor(const QString& number) {
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
        ClickFirstRow("CurrentCallList");
        TDirectoryListView* directory = nullptr;
        int found = -1;
        for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
            if (auto* list = dynamic_cast<TDirectoryListView*>(view); list && list->isVisible())
                for (int r = 0; r < list->model()->rowCount(); ++r)
                    if (const TPhoneDisplayObject* phone = list->Model().NumberAt(r);
                        phone && phone->Number() == number) {
                        directory = list;
                        found = r;
                    }
        ASSERT_NE(directory, nullptr) << "no directory row for " << number.toStdString();
        directory->scrollTo(directory->model()->index(found, 0));
        const QRect rect = directory->visualRect(directory->model()->index(found, 0));
        QTest::mouseClick(directory->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(directory->SelectedRow(), found);
        ASSERT_NO_FATAL_FAILURE(Run("CallControlHoldAction"));
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CallProgress().rowCount() == 1; }, kStepWaitMs))
            << Lists().toStdString();
    }
    const TServiceQCall* Held() const {
        return dynamic_cast<const TServiceQCall*>(
            G_ServiceQueueList ? G_ServiceQueueList->ServiceCalls.FindCall(1001) : nullptr);
    }
    // "active" once the held call shows a subscribed lamp; empty before.
    QString HeldLamp() const {
        const TServiceQCall* held = Held();
        const auto* lamp = held ? dynamic_cast<const TCustomBLFResource*>(held->BLFResource) : nullptr;
        return lamp && lamp->IsSubscriptionActive() ? QStringLiteral("active") : QString();
    }
    // What the window hands the status update thread of the calls in progress now (for a failure).
    QString Collected() {
        std::vector<TShownRow> rows;
        Window().Lamps().CollectVisibleCalls(true, rows);
        QString text = QStringLiteral("calls in view due: %1 of %2 rows")
                           .arg(rows.size())
                           .arg(Panels().CallProgress().rowCount());
        QAbstractItemView* view = Window().Lamps().CallProgressView();
        text += QStringLiteral(" view %1 visible %2").arg(view != nullptr).arg(view && view->isVisible());
        if (const TServiceQCall* held = Held())
            text += QStringLiteral(" for '%1' rrg '%2' blocked %3 group %4 next '%5' res %6")
                        .arg(held->CallForExt, held->CallForRRG)
                        .arg(held->BLFBlocked())
                        .arg(GP_GetRRGDetails(held->CallForRRG) != nullptr)
                        .arg(held->GetNextRefreshTime().toString())
                        .arg(held->BLFResource != nullptr);
        for (const TShownRow& row : rows)
            text += QStringLiteral("\n%1 call %2 dn %3 driver '%4' exists %5 state %6 requested %7")
                        .arg(row.Key)
                        .arg(row.CallID)
                        .arg(row.DN, row.Driver)
                        .arg(row.ResourceExists)
                        .arg(row.ResourceState)
                        .arg(row.PhoneRequested);
        return text;
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("status-update-rows-") + name));
    }
};

// Farid (2102) has no static lamp device: his lamp is subscribed on demand. Held for him, the call shows
// in the calls in progress; the status update thread's passes take the row, attach the lamp the CTI
// link files under the call's number and subscribe it in one request; later passes find it active and
// ask for nothing more.
TEST_F(WindowStatusUpdateRows, ACallHeldForAColleagueShowsHisLampSubscribedOnce) {
    ASSERT_NO_FATAL_FAILURE(HoldCallerFor(QStringLiteral("2102")));
    ASSERT_NE(Held(), nullptr);
    EXPECT_TRUE(platform::pumpUntil([&] { return HeldLamp() == "active"; }, kStepWaitMs))
        << "subscriptions under 2102: " << Subscriptions("2102") << "\n"
        << Collected().toStdString() << "\n"
        << SimOutput();
    Picture("held-call-lamp");
    // One request under the call's number at most (none when the link filed the colleague's row's lamp
    // under it first); an active lamp is not asked for again.
    EXPECT_LE(Subscriptions("2102"), 1);
}

// The cross-tab window over the directory shows every colleague of Legal: the passes look at its rows, not
// at the tab behind it, which shows the contacts around Bram Varga.
TEST_F(WindowStatusUpdateRows, TheCrossTabWindowsRowsHaveTheirLampsSubscribed) {
    const int row = SelectVarga();
    ASSERT_GE(row, 0);
    int department = -1;
    for (int column = 0; column < Main().Model().columnCount(); ++column)
        if (Main().Model().headerData(column, Qt::Horizontal).toString() == "Department") department = column;
    ASSERT_GE(department, 0);
    Main().Model().Columns()[size_t(department)].Line1->Indexed = true;
    const QModelIndex target = Main().Model().index(row, department);
    Main().scrollTo(target);
    QRect cell;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            cell = Main().visualRect(target);
            return Main().isVisible() && !cell.isEmpty() &&
                   Main().viewport()->rect().contains(cell.center()) &&
                   Main().indexAt(cell.center()) == target;
        },
        kStepWaitMs));
    const size_t ctiMark = Server->CTI()->Received().size();
    QTest::mouseClick(Main().viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    TCrossTabSearchForm* crossTab = Area().CrossTabForm();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return crossTab->isVisible() && crossTab->ListView().Model().rowCount() > 0; }, kStepWaitMs));
    EXPECT_EQ(crossTab->windowTitle(), "Lateral Search [Department = Legal]");
    ASSERT_NO_FATAL_FAILURE(ExpectSubscribed(crossTab->ListView(), ctiMark));
    EXPECT_TRUE(testsupport::SaveTestScreen(*crossTab, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("status-update-rows-cross-tab")));
    QTest::keyClick(crossTab, Qt::Key_Escape);
    EXPECT_FALSE(crossTab->isVisible());
}

// The presence window on Bram Varga lists his alternates: the passes look at its list, whose colleagues the
// tab behind it does not show.
TEST_F(WindowStatusUpdateRows, ThePresenceWindowsAlternatesHaveTheirLampsSubscribed) {
    ASSERT_GE(SelectVarga(), 0);
    TCustomContactRepository* varga = Main().Model().ContactAt(Main().Model().RowOfContact(kVarga));
    ASSERT_TRUE(platform::pumpUntil([&] { return varga->Alternates.Count() == 2; }, kStepWaitMs))
        << "the alternates did not arrive";
    QAction* open = Window().Actions().Action("ContactsViewAltNosPresenceAction");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return open->isVisible() && open->isEnabled(); }, kStepWaitMs));
    auto* hook = dynamic_cast<TWindowPresenceWarning*>(
        Window().findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
    ASSERT_NE(hook, nullptr);
    const size_t ctiMark = Server->CTI()->Received().size();
    bool checked = false;
    // The window is modal: it is looked at and closed from inside its own loop.
    QTimer::singleShot(0, &Window(), [&] {
        TPresenceSetWarningForm* form = hook->Form();
        if (!form) return;
        [&] {
            ASSERT_TRUE(platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
            EXPECT_EQ(form->Contact(), varga);
            ASSERT_TRUE(form->AltNumbersFrame->isVisible());
            ExpectSubscribed(form->AltNumbersFrame->DirectoryListView(), ctiMark);
            EXPECT_TRUE(testsupport::SaveTestScreen(*form,
                                                    testsupport::BuildPath(QStringLiteral("test-screens")),
                                                    QStringLiteral("status-update-rows-alternates")));
            checked = true;
        }();
        form->CloseButton->click();
    });
    open->trigger();
    EXPECT_TRUE(checked);
}

// A number the directory does not know is dialled in the operator's resource group, the group the CT
// server downloaded for him: the make-call request carries its PKID.
TEST_F(WindowStatusUpdateRows, AnUnknownNumberIsDialledInTheOperatorsGroup) {
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    const size_t mark = Server->LastSession()->Received().size();
    QTest::mouseClick(dialBox, Qt::LeftButton);
    QTest::keyClicks(dialBox, "01632960999");
    QTest::keyClick(dialBox, Qt::Key_Return);
    const auto madeCall = [&]() -> std::optional<TCallRequestRecord> {
        const auto& received = Server->LastSession()->Received();
        for (size_t i = mark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == requestlines::kCallRequest)
                if (const auto request = requestlines::Decode<TCallRequestRecord>(received[i]);
                    request.Operation == 5)
                    return request;
        return std::nullopt;
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return madeCall().has_value(); }, kStepWaitMs));
    EXPECT_EQ(madeCall()->DialString, "01632960999");
    EXPECT_EQ(madeCall()->ResourceGroupReference, "RRG000001");
}

// Dev Varga's own presence status names 2102 as the number to reach him on: that is a colleague's
// extension, whom the status shows and who knows Dev names him.
TEST_F(WindowStatusUpdateRows, AnOwnStatusAlternateNumberIsTheColleagueOfThatNumber) {
    const QString dev = QStringLiteral("CON00003");
    ASSERT_TRUE(platform::pumpUntil([&] { return Main().Model().RowOfContact(dev) >= 0; }, kStepWaitMs));
    TCustomContactRepository* devRow = Main().Model().ContactAt(Main().Model().RowOfContact(dev));
    ctsim::TCtSimSession* session = Server->LastSession();
    ASSERT_NE(session, nullptr);
    // The presence service comes up (the status definitions follow), then Dev gets his status.
    session->SendKinds(
        QJsonArray{QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", 1}}}, 0);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return FSession->Core()->DownloadWiring().DownloadedLists().PresenceStatuses.GetCount() > 0; },
        kStepWaitMs));
    session->SendKinds(QJsonArray{QJsonObject{{"kind", "configurationChange"},
                                              {"state", "add"},
                                              {"recordKind", "contactStatus"},
                                              {"record", QJsonObject{{"statusKey", "CSS900201"},
                                                                     {"contactRef", dev},
                                                                     {"statusRef", "PST000001"},
                                                                     {"ownerType", "USER"},
                                                                     {"doNotDisturb", "N"},
                                                                     {"alternateNumber", "2102"}}}}},
                       0);
    const auto own = [&]() -> TKeldryPresenceStatus* {
        const IContactPresence* presence = devRow->Presence();
        return presence ? dynamic_cast<TKeldryPresenceStatus*>(presence->Status(dtKeldry)) : nullptr;
    };
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return own() && own()->AlternateNumber() == "2102" && own()->AlternateDisplay(); },
        kStepWaitMs));
    EXPECT_EQ(own()->AlternateDisplay()->Number, "2102");
    auto* target = dynamic_cast<TCustomContactRepository*>(own()->AlternateDisplay()->Contact);
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target, devRow) << "the number is taken for Dev's own";
    const TPhoneDisplayObject* extension = target->Phones().Phone(ntINTNL);
    EXPECT_TRUE(extension && extension->Number() == "2102");
    EXPECT_TRUE(target->IsReferredBy(dev));
}

} // namespace
