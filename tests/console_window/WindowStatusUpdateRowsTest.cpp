// The rows the status update thread looks at in the window, against ctsim's exchange run in the test's
// process so that the subscriptions its CTI listener received can be counted: a call held for a colleague
// shows in the calls in progress with the lamp of the colleague's phone, which the thread's passes
// subscribed at most once under the call's number; the rows of the cross-tab window and of the presence
// window's alternates, shown over the directory, have their lamps subscribed once each although the
// directory tab behind shows other rows, and the presence of those colleagues who have an address is
// subscribed once each at ctsim's presence server, however many passes look at them. The groups and numbers
// the passes and calls look up are the session's downloaded ones: an unknown number is dialled in the
// operator's group, and an own presence status's alternate number is the colleague of that number. With trace
// logging on, the passes log the requests they open and the queued server connect; the lamps they take and
// the presence subscription steps only with full logging on.
//
// Pictures are saved in test-screens/ (status-update-rows-<name>.png).

#include "CtSimWindowFixture.h"

#include "call_handling/CallRequestLines.h"

#include "call_handling/PresenceStartup.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_session/ConsolePresence.h"
#include "console_session/ConsoleSession.h"
#include "console_window/AlternatePickerForm.h"
#include "console_window/CallPanels.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowAlternatePicker.h"
#include "console_window/WindowLamps.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/AltNumbersFrame.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "directory/PhoneBLF.h"
#include "presence/BLFResource.h"
#include "presence/PresenceStatus.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/model/DisplayColumn.h"
#include "session/processing/DownloadedLists.h"
#include "support/TestScreens.h"
#include "support/TraceLogCapture.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

namespace {

using windowtest::kStepWaitMs;

// Bram Varga of Legal, whose phone has no lamp device: his alternates are two colleagues of Legal far from
// him in the directory's order. In this exchange every colleague of Legal without a lamp device has the
// technical number his phone is watched by, so that the console may subscribe it on demand.
const QString kVarga = QStringLiteral("CON00053");
const QStringList kVargaAlternates = {QStringLiteral("CON00125"), QStringLiteral("CON00197")};

// The presence address a colleague is given by the rows' exchange: his e-mail field, and the domain the
// resource group's presence configuration adds.
QString AddressOf(const QString& contactRef) {
    return contactRef.toLower() + QStringLiteral("@example.com");
}

// The demo without random callers, with Bram Varga's alternates and the technical numbers of Legal. When
// addressed is given, every colleague of Legal also has an e-mail field (see AddressOf), and addressed holds
// their contacts.
QJsonObject RowsScenario(const QString& password, const QString& folder, QSet<QString>* addressed = nullptr) {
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
    if (addressed) {
        *addressed = legal;
        int item = 0;
        for (const QString& contact : legal)
            items.append(
                QJsonObject{{"itemRef", QStringLiteral("ITM91%1").arg(++item, 3, 10, QLatin1Char('0'))},
                            {"contactRef", contact},
                            {"propertyRef", "PRP000002"},
                            {"value", AddressOf(contact).section('@', 0, 0)},
                            {"sequence", 1}});
        configuration["contactItem"] = items;
    }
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
            RowsScenario(password, testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios")),
                         &Addressed),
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
    // The addresses ctsim's presence server was asked to watch for the session, each as often as asked.
    int PresenceSubscriptions(const QString& address) const {
        int count = 0;
        const QString uri = QStringLiteral("address=\"%1\"").arg(address);
        for (const ctsim::TCtSimPresenceMessage& message : Server->Presence()->Received())
            if (message.XML.contains(QStringLiteral("event=\"Event.Subscription\"")) &&
                message.XML.contains(QStringLiteral("process=\"Open\"")))
                count += int(message.XML.count(uri));
        return count;
    }
    // A whole pass of the status update thread has ended after this call: the pass under way may have
    // taken its rows before, so two more are waited for.
    bool LaterPassesEnded() {
        const TConsolePresence& presence = FSession->Session().Presence();
        const int64_t passes = presence.StatusUpdatePasses();
        return platform::pumpUntil([&] { return presence.StatusUpdatePasses() >= passes + 2; }, kStepWaitMs);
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
    // whose phones are watched on demand are subscribed from the mark on, and the presence of those with
    // an address in the session, each once, also after a later pass over the rows.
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
        QStringList addresses;
        for (const QString& ref : over)
            if (Addressed.contains(ref)) addresses << AddressOf(ref);
        ASSERT_FALSE(addresses.isEmpty()) << over.join(' ').toStdString();
        const auto missing = [&] {
            QStringList left;
            for (const QString& tag : lamps)
                if (Subscriptions(tag, ctiMark) == 0) left << tag;
            for (const QString& address : addresses)
                if (PresenceSubscriptions(address) == 0) left << address;
            return left;
        };
        EXPECT_TRUE(platform::pumpUntil([&] { return missing().isEmpty(); }, kStepWaitMs))
            << "not asked for: " << missing().join(' ').toStdString() << " (of "
            << over.join(' ').toStdString() << ")";
        EXPECT_TRUE(LaterPassesEnded());
        for (const QString& tag : lamps)
            EXPECT_EQ(Subscriptions(tag, ctiMark), 1) << tag.toStdString();
        for (const QString& address : addresses)
            EXPECT_EQ(PresenceSubscriptions(address), 1) << address.toStdString();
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

    // The colleagues of Legal, whom the exchange gives presence addresses.
    QSet<QString> Addressed;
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
    // under it first); an active lamp is not asked for again by the passes that follow.
    EXPECT_TRUE(LaterPassesEnded());
    EXPECT_LE(Subscriptions("2102"), 1);
}

// The cross-tab window over the directory shows every colleague of Legal: the passes look at its rows, not
// at the tab behind it, which shows the contacts around Bram Varga. Those only the window shows have their
// lamps and their presence subscribed.
TEST_F(WindowStatusUpdateRows, TheCrossTabWindowsRowsHaveTheirLampsAndPresenceSubscribed) {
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
// tab behind it does not show, and subscribe their lamps and presence.
TEST_F(WindowStatusUpdateRows, ThePresenceWindowsAlternatesHaveTheirLampsAndPresenceSubscribed) {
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

// The alternate picker, opened for Bram Varga's forward destination, shows the directory from its first
// row: scrolled to one of his alternates, far from him in the directory's order, its rows are the ones the
// passes look at, not the tab's behind it: his alternate of Legal there has his presence subscribed too.
TEST_F(WindowStatusUpdateRows, TheAlternatePickersRowsHaveTheirLampsAndPresenceSubscribed) {
    const int row = SelectVarga();
    ASSERT_GE(row, 0);
    TCustomContactRepository* varga = Main().Model().ContactAt(row);
    const size_t ctiMark = Server->CTI()->Received().size();
    bool checked = false;
    const auto unhook = qScopeGuard([] { G_OnAlternatePickerShown = nullptr; });
    G_OnAlternatePickerShown = [&](TAlternatePickerForm& picker) {
        // The picker is modal: it is looked at and closed from inside its own loop.
        QTimer::singleShot(0, &picker, [&] {
            [&] {
                TDirectoryListView& list = picker.AlternateDirectoryListView();
                ASSERT_TRUE(platform::pumpUntil(
                    [&] { return picker.isVisible() && list.Model().RowOfContact(kVargaAlternates[0]) >= 0; },
                    kStepWaitMs));
                ASSERT_TRUE(picker.SelectContact(kVargaAlternates[0]));
                list.scrollTo(list.Model().index(list.SelectedRow(), 0), QAbstractItemView::PositionAtCenter);
                ExpectSubscribed(list, ctiMark);
                EXPECT_TRUE(testsupport::SaveTestScreen(
                    picker, testsupport::BuildPath(QStringLiteral("test-screens")),
                    QStringLiteral("status-update-rows-alternate-picker")));
                checked = true;
            }();
            picker.reject();
        });
    };
    EXPECT_EQ(
        GP_PickForwardDestination(Area(), Window().Actions(), QStringLiteral("Forward Destination"), varga),
        nullptr);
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

// A log line's fields as a pattern: each "…" stands for a field's value.
QRegularExpression LinePattern(const QString& fields) {
    QStringList parts = fields.split(QStringLiteral("…"));
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    return QRegularExpression(QStringLiteral("^") + parts.join(QStringLiteral("[^\"]*")) +
                              QStringLiteral("$"));
}

// What the passes and the presence subscriptions write to the trace log. The test's log is opened with
// full logging on before the session starts, so that the presence start-up's lines are in it.
class WindowStatusUpdateTrace : public windowtest::CtSimWindow {
protected:
    // ctsim on the rows' exchange, changed by the test when asked, and the operator logged in.
    void StartLogged(const std::function<void(QJsonObject&)>& change = {}) {
        BeforeSession = [this] {
            // The settings' own log gives way to the test's.
            GP_RemoveRuntimeTraceLog();
            ASSERT_NO_FATAL_FAILURE(Log.Open(Folder.path(), 1000000));
            G_FullLoggingOn = true;
        };
        const QString password = QStringLiteral("Trace-Pass-5b19e7");
        QJsonObject scenario =
            RowsScenario(password, testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios")));
        if (change) change(scenario);
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {.InProcess = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
    }
    void TearDown() override {
        CtSimWindow::TearDown();
        if (Log.IsOpen()) Log.Close(true);
    }

    TDirectoryListView& Main() { return Window().DirectoryArea().MainFrame()->ListView(); }
    // The contact's row scrolled into view; the contact's preferred phone.
    const TPhoneDisplayObject* ShowContact(const QString& contactRef) {
        const TDirectoryListModel& model = Main().Model();
        if (!platform::pumpUntil([&] { return model.RowOfContact(contactRef) >= 0; }, kStepWaitMs))
            return nullptr;
        const int row = model.RowOfContact(contactRef);
        Main().scrollTo(model.index(row, 0), QAbstractItemView::PositionAtCenter);
        const TCustomContactRepository* contact = model.ContactAt(row);
        return contact ? contact->Phones().GetPreferredNumber() : nullptr;
    }
    // A contact not in view whose preferred phone is an extension the console may subscribe on demand
    // and has no lamp yet: in view, a pass subscribes it.
    QString ContactWithoutLamp() {
        const TDirectoryListModel& model = Main().Model();
        const int shownFrom = Main().indexAt(QPoint(1, 1)).row();
        const int shownTo = Main().indexAt(QPoint(1, Main().viewport()->height() - 2)).row();
        for (int row = model.rowCount() - 1; row >= 0; --row) {
            if (row >= shownFrom && (shownTo < 0 || row <= shownTo)) continue;
            const TCustomContactRepository* contact = model.ContactAt(row);
            const TPhoneDisplayObject* phone = contact ? contact->Phones().GetPreferredNumber() : nullptr;
            if (phone && phone->GetNumberType() == ntINTNL && !phone->BLFEnabled &&
                !GP_IsBLFBlocked(*phone) && !phone->BLFResource())
                return contact->ContactRef;
        }
        return {};
    }
    // The lines from the index on that match the pattern.
    QStringList Matching(const QRegularExpression& pattern, qsizetype from = 0) const {
        QStringList found;
        const QStringList lines = Log.Lines();
        for (qsizetype i = from; i < lines.size(); ++i)
            if (pattern.match(lines[i]).hasMatch()) found << lines[i];
        return found;
    }
    // The lines (see LinePattern) that are not in the log yet.
    QStringList Missing(const QStringList& expected) const {
        const QStringList lines = Log.Lines();
        QStringList missing;
        for (const QString& fields : expected) {
            const QRegularExpression pattern = LinePattern(fields);
            if (std::none_of(lines.begin(), lines.end(),
                             [&](const QString& line) { return pattern.match(line).hasMatch(); }))
                missing << fields;
        }
        return missing;
    }

    QTemporaryDir Folder;
    testsupport::TraceLogCapture Log;
};

// With full logging on, a pass over the rows in view logs the lamp of Bram Varga's phone it takes and
// the one request it opens for it; Alice Anderson, in view from the start, subscribes her presence with
// the presence server's driver step by step; the server connect the engine queued is logged with its run
// time. With full logging off (tracing still on) another colleague's lamp brought into view is requested
// and logged as such, but the lamps taken and the subscription steps are not.
TEST_F(WindowStatusUpdateTrace, ThePassesAndThePresenceSubscriptionAreLoggedInFullOnlyWithFullLogging) {
    // The CTI and presence servers take accounts of their own, which the logon download delivers: with
    // every detail logged, neither password may reach the log.
    ASSERT_NO_FATAL_FAILURE(StartLogged([](QJsonObject& scenario) {
        QJsonObject configuration = scenario["configuration"].toObject();
        QJsonArray properties = configuration["environmentProperty"].toArray();
        for (const auto& [section, group, user, password] :
             {std::tuple{"cti", "CTILOW", "cti-operator", "Cti-Secret-61"},
              std::tuple{"presence", "PRSLOW", "prs-operator", "Prs-Secret-62"}}) {
            QJsonObject part = scenario[QLatin1String(section)].toObject();
            part["user"] = QLatin1String(user);
            part["password"] = QLatin1String(password);
            scenario[QLatin1String(section)] = part;
            properties.append(QJsonObject{{"propertyUnique", QLatin1String(group)},
                                          {"propertyName", QLatin1String(user)},
                                          {"password", QLatin1String(password)},
                                          {"propertyKind", QLatin1String(group)}});
        }
        configuration["environmentProperty"] = properties;
        scenario["configuration"] = configuration;
    }));
    const TPhoneDisplayObject* phone = ShowContact(kVarga);
    ASSERT_NE(phone, nullptr);
    ASSERT_FALSE(phone->TechNumber.isEmpty());
    const QString driver =
        QStringLiteral("Driver:XMPP1\",\"Type:dtXMPPonSite\",\"PresenceConnectionTrans:…\","
                       "\"EngineConnectionTrans:…\"");
    const QString email = QStringLiteral("EMail:alice.anderson@example.com");
    const QStringList expected = {
        QStringLiteral("\"TStatusUpdateThread.AddOfflineEvent\",\"EventType: retPresenceServerConnect\","
                       "\"RunAt:…\""),
        QStringLiteral("\"TStatusUpdateThread.GetVisibleItems\",\"DN:%1\",\"RID:…\",\"Tag:%2\","
                       "\"AllowAvailabilityCheck:No\",\"AvailabilityCheck:No\"")
            .arg(phone->TechNumber, phone->NumberRef()),
        QStringLiteral("\"TStatusUpdateThread.ProcessVisibleItemsRefresh\","
                       "\"G_CTIServer.OpenResourceSubscription\",\"Array length: …\""),
        QStringLiteral("\"TRemotePresenceDriver.Subscribe\",\"") + driver +
            QStringLiteral(",\"AlreadySubscribing:No\",\"Contact:Alice Anderson\""),
        QStringLiteral("\"TPresenceDriver.AddSubscription\",\"New URI\",\"NewSubscription\",\"Driver:XMPP1\","
                       "\"Type:dtXMPPonSite\",\"") +
            email + QStringLiteral("\",\"Contact:Alice Anderson\""),
        QStringLiteral("\"TPresenceDriver.Subscribe\",\"Connection transaction number updated\",\"") +
            driver + QStringLiteral(",\"Contact:Alice Anderson\""),
        QStringLiteral("\"TRemotePresenceDriver.Subscribe\",\"ValidEmail:Yes\",\"") + email +
            QStringLiteral("\""),
        QStringLiteral("\"TRemotePresenceDriver.Subscribe\",\"Updated Next Refresh Time\","
                       "\"NextRefreshTDS:…\""),
        QStringLiteral("\"TPresenceEngine.SendRemoteSubscription\",\"SendSubscriptionRequest\","
                       "\"Requesting:1\""),
    };
    EXPECT_TRUE(platform::pumpUntil([&] { return Missing(expected).isEmpty(); }, kStepWaitMs))
        << "not logged:\n"
        << Missing(expected).join('\n').toStdString();
    // Run and refresh times are written as every time in the log; the lengths count the requests.
    const struct {
        const char* Field;
        const char* Value;
    } values[] = {
        {"RunAt:", "\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"},
        {"NextRefreshTDS:", "\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"},
        {"Array length: ", "[1-9]\\d*"},
    };
    for (const auto& v : values) {
        const QString field = QRegularExpression::escape(QString::fromLatin1(v.Field));
        const QStringList lines = Matching(QRegularExpression(QStringLiteral("\"") + field));
        EXPECT_FALSE(lines.isEmpty()) << v.Field;
        for (const QString& line : lines)
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("\"%1%2\"").arg(field, QString::fromLatin1(v.Value)))
                    .match(line)
                    .hasMatch())
                << line.toStdString();
    }

    EXPECT_FALSE(Log.Text().contains(QStringLiteral("-Secret-6")));

    G_FullLoggingOn = false;
    const qsizetype mark = Log.Lines().size();
    const QString other = ContactWithoutLamp();
    ASSERT_FALSE(other.isEmpty()) << "no other colleague whose lamp is subscribed on demand";
    ASSERT_NE(ShowContact(other), nullptr);
    const QRegularExpression opened(QStringLiteral("^\"TStatusUpdateThread.ProcessVisibleItemsRefresh\","
                                                   "\"G_CTIServer.OpenResourceSubscription\""));
    EXPECT_TRUE(platform::pumpUntil([&] { return !Matching(opened, mark).isEmpty(); }, kStepWaitMs))
        << other.toStdString();
    EXPECT_EQ(Matching(QRegularExpression(QStringLiteral("^\"(TStatusUpdateThread\\.GetVisibleItems|"
                                                         "TRemotePresenceDriver\\.|TPresenceDriver\\.)")),
                       mark),
              QStringList());
}

// The CTI driver lets resources and devices be monitored only at the level between (neither a resource's
// status nor a device's control): the pass that finds
// Bram Varga's lamp due names the driver in the log and opens nothing.
TEST_F(WindowStatusUpdateTrace, ADriverWithoutOnDemandMonitoringIsNamedInsteadOfARequest) {
    ASSERT_NO_FATAL_FAILURE(StartLogged([](QJsonObject& scenario) {
        QJsonObject cti = scenario["cti"].toObject();
        cti["drivers"] = QJsonArray{QJsonObject{{"name", "Main"},
                                                {"number", "1"},
                                                {"resource", QJsonArray{"Monitor"}},
                                                {"device", QJsonArray{"Monitor"}}}};
        scenario["cti"] = cti;
    }));
    ASSERT_NE(ShowContact(kVarga), nullptr);
    const QRegularExpression refused(
        LinePattern(QStringLiteral("\"TStatusUpdateThread.DoUpdateResourceSubscription\","
                                   "\"OnDemand monitoring not currently available for CTIDriver:Main\"")));
    EXPECT_TRUE(platform::pumpUntil([&] { return !Matching(refused).isEmpty(); }, kStepWaitMs));
    EXPECT_EQ(Matching(QRegularExpression(QStringLiteral("G_CTIServer.Open(Resource|Device)Subscription"))),
              QStringList());
}

} // namespace
