// A colleague's alternate numbers in the presence window, against ctsim in this process: Bram Holm (2101)
// has Chloe Okafor as his assistant and Dev Varga and Elin Dubois as alternates. "View Alternate Numbers"
// lists them without his own extension and without the presence section; Call on Elin's row rings her,
// and the request the server received equals a hand-written file. "with Presence" shows the same list
// under the presence section. Pictures: test-screens/alternates-*.png.

#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"

#include "call_handling/CallRequestLines.h"
#include "call_handling/DialKey.h"
#include "call_lists/AppGraphics.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/ConsoleActions.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/HeaderPainting.h"
#include "console_window/WindowContactActions.h"
#include "console_window/WindowPresenceWarning.h"
#include "dialogs/ContactDetailsForm.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/contacts/ContactRows.h"
#include "session/model/DisplayColumn.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QtEndian>

#include <tuple>

namespace {

using windowtest::kStepWaitMs;

const QString kAbsentColleague = QStringLiteral("CON00001");
// A colleague in the directory whose one number is blank.
constexpr const char* kBlankNumberColleague = "CON00990";

// The demo with the properties that name assistants and alternates, and Bram Holm's.
QJsonObject AlternatesScenario(const QString& password) {
    QJsonObject scenario = windowtest::QuietDemoScenario(password, 5000, 600000);
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray properties = configuration["contactProperty"].toArray();
    properties.append(QJsonObject{{"propertyRef", "PRP000031"}, {"fieldName", "ASSISTANT_CONTACT_REF"}});
    properties.append(QJsonObject{{"propertyRef", "PRP000032"}, {"fieldName", "ALTERNATE_CONTACT_REF"}});
    configuration["contactProperty"] = properties;
    QJsonArray items = configuration["contactItem"].toArray();
    const struct {
        const char* Item;
        const char* Property;
        const char* Value;
        int Sequence;
    } named[] = {{"ITM90001", "PRP000031", "CON00002", 1},
                 {"ITM90002", "PRP000032", "CON00003", 1},
                 {"ITM90003", "PRP000032", "CON00004", 2}};
    for (const auto& item : named)
        items.append(QJsonObject{{"itemRef", item.Item},
                                 {"contactRef", kAbsentColleague},
                                 {"propertyRef", item.Property},
                                 {"value", item.Value},
                                 {"sequence", item.Sequence}});
    // Alice Anderson, the demo's colleague on 2101, has Chloe Okafor as her assistant too.
    items.append(QJsonObject{{"itemRef", "ITM90004"},
                             {"contactRef", windowtest::kDemoAliceRef},
                             {"propertyRef", "PRP000031"},
                             {"value", "CON00002"},
                             {"sequence", 1}});
    for (const auto& [item, property, value] :
         {std::tuple{"ITM90005", "PRP000011", "Nadia"}, std::tuple{"ITM90006", "PRP000012", "Brandt"}})
        items.append(QJsonObject{{"itemRef", item},
                                 {"contactRef", kBlankNumberColleague},
                                 {"propertyRef", property},
                                 {"value", value},
                                 {"sequence", 1}});
    configuration["contactItem"] = items;
    QJsonArray contacts = configuration["contactDetails"].toArray();
    contacts.append(QJsonObject{{"contactRef", kBlankNumberColleague},
                                {"contactType", 1},
                                {"field3", "Brandt"},
                                {"field4", "Nadia"},
                                {"field5", "Facilities"}});
    configuration["contactDetails"] = contacts;
    QJsonArray groupNumbers = configuration["dirGroupNumber"].toArray();
    groupNumbers.append(QJsonObject{{"groupNumberRef", "DGN90001"},
                                    {"contactRef", kBlankNumberColleague},
                                    {"groupRef", "GRP00001"},
                                    {"blf", "N"}});
    configuration["dirGroupNumber"] = groupNumbers;
    QJsonArray numbers = configuration["contactNumber"].toArray();
    numbers.append(QJsonObject{
        {"numberRef", "NUM90001"}, {"contactRef", kBlankNumberColleague}, {"numberType", 1}, {"number", ""}});
    configuration["contactNumber"] = numbers;
    scenario["configuration"] = configuration;
    return scenario;
}

class WindowAlternateNumbers : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Alternates-Pass-5c81d0");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(AlternatesScenario(password), password,
                                              {.Size = {1280, 760}, .InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Model().RowOfContact(kAbsentColleague) >= 0; }, kStepWaitMs));
        TCustomContactRepository* bram = Model().ContactAt(Model().RowOfContact(kAbsentColleague));
        ASSERT_TRUE(platform::pumpUntil([&] { return bram->Alternates.Count() == 2 && bram->Assistant(); },
                                        kStepWaitMs))
            << "the assistant and alternates did not arrive";
        Main().ListView().SelectRow(Model().RowOfContact(kAbsentColleague));
        Main().ListView().setFocus();
    }

    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    const TDirectoryListModel& Model() { return Main().ListView().Model(); }
    TWindowPresenceWarning* Hook() {
        return dynamic_cast<TWindowPresenceWarning*>(
            Window().findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
    }
    // The action as the directory menu offers it for the selection.
    bool MenuOffers(const char* name) {
        auto* menu = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
        if (!menu) return false;
        emit menu->aboutToShow();
        return Window().Actions().Action(name)->isEnabled();
    }
    // The rows' numbers and names (column texts joined), as the list shows them.
    static QStringList RowNumbers(TPresenceSetWarningForm& form) {
        QStringList numbers;
        for (const TAltNumbersRow& row : form.AltNumbersFrame->Model().Rows())
            numbers << row.Number();
        return numbers;
    }
    // Runs the action; steps acts in the presence window once it is up (modal), then it is closed.
    void WithWindow(const char* action, const std::function<void(TPresenceSetWarningForm&)>& steps) {
        QAction* shown = Window().Actions().Action(action);
        // The action opens the window for the selected row: Bram's, selected again should the list have
        // been filled anew since. The selection's states reach the actions once the window has looked at
        // it.
        const auto bramSelected = [&] {
            const TCustomContactRepository* row = Model().ContactAt(Main().ListView().SelectedRow());
            return row && row->ContactRef == kAbsentColleague;
        };
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                if (!bramSelected()) Main().ListView().SelectRow(Model().RowOfContact(kAbsentColleague));
                // The row's menu works the states out afresh, as the operator's right click does, should
                // the row's data have arrived after the selection's states were worked out.
                if (bramSelected() && !shown->isEnabled()) MenuOffers(action);
                return bramSelected() && shown->isEnabled();
            },
            kStepWaitMs))
            << action;
        RunWindow(action, steps);
    }
    // Runs the action as it stands; the steps as for WithWindow. The steps are queued only now: queued
    // before the action is ready, they would run in that wait, before the window was asked for, and
    // find none.
    void RunWindow(const char* action, const std::function<void(TPresenceSetWarningForm&)>& steps) {
        QAction* shown = Window().Actions().Action(action);
        bool ran = false;
        bool done = false;
        QTimer::singleShot(0, &Window(), [&] {
            TPresenceSetWarningForm* form = nullptr;
            const bool up = platform::pumpUntil(
                [&] {
                    form = Hook() ? Hook()->Form() : nullptr;
                    return form && form->isVisible();
                },
                kStepWaitMs);
            if (up) {
                ran = true;
                steps(*form);
            }
            if (form && form->isVisible()) form->CloseButton->click();
            done = true;
        });
        shown->trigger();
        // The window is modal: the steps ran in its loop; otherwise they run now.
        platform::pumpUntil([&] { return done; }, 2 * kStepWaitMs);
        EXPECT_TRUE(ran) << action;
    }
    // The action enabled as the window works the states out for what is chosen now.
    bool Offered(const char* action) {
        QAction* shown = Window().Actions().Action(action);
        return platform::pumpUntil(
            [&] {
                Window().CallPanels().SetupToolButtonState();
                return shown->isEnabled();
            },
            kStepWaitMs);
    }
    // The contact details form the action opens: the names, the contact type and the first business
    // number it shows, joined; empty when no form opened.
    QString DetailsFormOf(const char* action) {
        TWindowContactActions* contacts = nullptr;
        for (QObject* child : Window().findChildren<QObject*>(QStringLiteral("WindowContactActions")))
            if (auto* candidate = dynamic_cast<TWindowContactActions*>(child)) contacts = candidate;
        EXPECT_NE(contacts, nullptr);
        if (!contacts) return QString();
        QString shown;
        contacts->OnFormShown = [&](TUpdateContactForm& form) {
            QTimer::singleShot(0, &form, [&form, &shown] {
                shown =
                    QStringList{
                        form.Field(QStringLiteral("FirstNameEdit"))->text(),
                        form.Field(QStringLiteral("LastNameEdit"))->text(),
                        form.findChild<QComboBox*>(QStringLiteral("ContactTypeComboBox"))->currentText(),
                        form.Field(QStringLiteral("Business1FilterAlignEdit"))->text()}
                        .join('|');
                testsupport::SaveTestScreen(form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("alternates-call-details"));
                form.reject();
            });
        };
        Window().Actions().Action(action)->trigger();
        contacts->OnFormShown = nullptr;
        return shown;
    }
    // A caller on the Sales queue with that number, answered and selected in the current calls.
    void AnswerCaller(const char* number, const char* name) {
        ASSERT_TRUE(Ctl({"call", "Sales", number, name}).startsWith("ok")) << SimOutput();
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
        QAbstractItemView* current = View("CurrentCallList");
        QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                          current->visualRect(current->model()->index(0, 0)).center());
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().SelectedCurrentCallID() >= 0; }, kStepWaitMs));
    }
    void HangUpAll() {
        const QString calls = Ctl({"calls"});
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs));
    }
    QStringList CallRequests(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        std::vector<QByteArray> calls;
        for (size_t i = mark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == requestlines::kCallRequest)
                calls.push_back(received[i]);
        return requestlines::DescribeRequests(calls);
    }
    void Screen(QWidget& widget, const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("alternates-") + name));
    }
};

// Whether the header's section of the column shows the picture, where every header picture goes: each
// opaque pixel of the picture at the list picture size is the header's pixel there.
bool HeaderShowsPicture(QHeaderView& header, int column, int32_t image) {
    const QImage painted = header.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int32_t size = G_AppGraphics->IconSize();
    QImage expected(size, size, QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.drawPixmap(expected.rect(), G_AppGraphics->Image(ilMain, image));
    }
    const QRect section(header.sectionViewportPosition(column), 0, header.sectionSize(column),
                        header.height());
    const QPoint at = GP_HeaderPictureRect(section, hdsNone, size, size).topLeft();
    int opaque = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (qAlpha(expected.pixel(x, y)) != 255) continue;
            ++opaque;
            const QPoint pixel = at + QPoint(x, y);
            if (!painted.rect().contains(pixel) || painted.pixel(pixel) != expected.pixel(x, y)) return false;
        }
    return opaque > 0;
}

// The presence window's list heads each picture column with the column's picture, as the directory lists
// do, and its header is as high as the directory list's for those pictures; a text column keeps its
// caption.
TEST_F(WindowAlternateNumbers, PictureColumnsHeadTheListWithTheirPictures) {
    ASSERT_TRUE(Hook());
    ASSERT_NE(G_AppGraphics, nullptr);
    int pictured = 0;
    WithWindow("DirectoryViewAltNosPresenceAction", [&](TPresenceSetWarningForm& form) {
        QTreeView& list = form.AltNumbersFrame->DirectoryListView();
        QHeaderView& header = *list.header();
        ASSERT_TRUE(
            platform::pumpUntil([&] { return header.isVisible() && header.height() > 0; }, kStepWaitMs));
        EXPECT_EQ(header.height(), Main().ListView().header()->height());
        const std::vector<TListColumn>& columns = form.AltNumbersFrame->Model().Columns();
        for (int column = 0; column < int(columns.size()); ++column) {
            if (header.isSectionHidden(column) || header.sectionSize(column) == 0) continue;
            const auto* icon = dynamic_cast<const TBmpDisplayColumn*>(columns[size_t(column)].Line1);
            const QString caption = columns[size_t(column)].Line1->DisplayCaption;
            if (icon && icon->GetImageIndex() != -1) {
                ++pictured;
                EXPECT_TRUE(HeaderShowsPicture(header, column, icon->GetImageIndex()))
                    << caption.toStdString();
            } else {
                EXPECT_FALSE(icon) << caption.toStdString() << ": a picture column without its picture";
            }
        }
        Screen(form, "header-pictures");
    });
    EXPECT_GT(pictured, 0) << "the list shows no picture column";
}

TEST_F(WindowAlternateNumbers, AlternatesOnlyListedAndTheChosenOneDialled) {
    ASSERT_TRUE(Hook());
    ASSERT_TRUE(MenuOffers("DirectoryViewAlternateNumbersAction"));
    const size_t mark = Server->LastSession()->Received().size();
    WithWindow("DirectoryViewAlternateNumbersAction", [&](TPresenceSetWarningForm& form) {
        EXPECT_EQ(form.windowTitle(), "Alternate Numbers For Bram Holm");
        EXPECT_FALSE(form.ButtonsListView->isVisible()) << "no presence section";
        EXPECT_FALSE(form.WarningLabel->isVisible());
        // His own extension is the number he is known by: left out; the assistant, then the alternates in
        // their order.
        EXPECT_EQ(RowNumbers(form), (QStringList{"2102", "2103", "2104"}));
        Screen(form, "only");
        // Elin's row chosen in the focused list: Call rings her.
        QTreeView& list = form.AltNumbersFrame->DirectoryListView();
        form.activateWindow();
        list.setFocus();
        EXPECT_TRUE(platform::pumpUntil([&] { return list.hasFocus(); }, kStepWaitMs));
        form.AltNumbersFrame->SelectRow(2);
        QAction* call = Window().Actions().Action("CallControlCallAction");
        EXPECT_TRUE(call->isEnabled());
        EXPECT_TRUE(form.CallControlActionToolBar->actions().contains(call));
        call->trigger();
    });
    EXPECT_EQ(G_LastDialledNumber, "2104");
    const QStringList expected = windowtest::ExpectedLines("alternate_number_call.requests");
    platform::pumpUntil([&] { return CallRequests(mark).size() >= expected.size(); }, kStepWaitMs);
    EXPECT_EQ(CallRequests(mark), expected);
}

// The presence window's list takes the console's keys as the directory's list does: Enter on Elin's row
// rings her, with the same request as the Call button.
TEST_F(WindowAlternateNumbers, EnterInTheListCallsTheChosenNumber) {
    ASSERT_TRUE(Hook());
    const size_t mark = Server->LastSession()->Received().size();
    WithWindow("DirectoryViewAlternateNumbersAction", [&](TPresenceSetWarningForm& form) {
        QTreeView& list = form.AltNumbersFrame->DirectoryListView();
        form.activateWindow();
        list.setFocus();
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return QApplication::activeWindow() == &form && list.hasFocus(); }, kStepWaitMs));
        form.AltNumbersFrame->SelectRow(2);
        Screen(form, "enter");
        QTest::keyClick(&list, Qt::Key_Return);
        EXPECT_TRUE(platform::pumpUntil([&] { return G_LastDialledNumber == "2104"; }, kStepWaitMs))
            << G_LastDialledNumber.toStdString();
        // The call goes on from the window: it closes, as for its Call button.
        EXPECT_FALSE(form.isVisible());
    });
    const QStringList expected = windowtest::ExpectedLines("alternate_number_call.requests");
    platform::pumpUntil([&] { return CallRequests(mark).size() >= expected.size(); }, kStepWaitMs);
    EXPECT_EQ(CallRequests(mark), expected);
}

TEST_F(WindowAlternateNumbers, WithPresenceTheListFollowsThePresenceSection) {
    ASSERT_TRUE(Hook());
    WithWindow("DirectoryViewAltNosPresenceAction", [&](TPresenceSetWarningForm& form) {
        EXPECT_TRUE(form.ButtonsListView->isVisible());
        EXPECT_TRUE(form.AltNumbersFrame->isVisible());
        // Nothing left out: his extension too, in the order's place for it (last).
        EXPECT_EQ(RowNumbers(form), (QStringList{"2102", "2103", "2104", "2101"}));
        Screen(form, "with-presence");
    });
    // Closed, the list lets go of his rows.
    TPresenceSetWarningForm* form = Hook()->Form();
    ASSERT_NE(form, nullptr) << "the window never opened";
    EXPECT_EQ(form->AltNumbersFrame->Model().rowCount(), 0);
}

// While the window is open the colleague's alternates change on the server: Elin Dubois's alternate is
// moved before Dev Varga's, then Dev Varga's is taken away; the open list follows each change.
TEST_F(WindowAlternateNumbers, ServerChangesReachTheOpenList) {
    ASSERT_TRUE(Hook());
    QStringList opened, reordered, removed;
    WithWindow("DirectoryViewAltNosPresenceAction", [&](TPresenceSetWarningForm& form) {
        opened = RowNumbers(form);
        ctsim::TCtSimSession* session = Server->LastSession();
        ASSERT_NE(session, nullptr);
        const auto amend = [&](const char* item, const char* value, int sequence) {
            session->SendKinds({QJsonObject{{"kind", "configurationChange"},
                                            {"state", "amend"},
                                            {"recordKind", "contactItem"},
                                            {"record", QJsonObject{{"itemRef", item},
                                                                   {"contactRef", kAbsentColleague},
                                                                   {"propertyRef", "PRP000032"},
                                                                   {"value", value},
                                                                   {"sequence", sequence}}}}},
                               0);
        };
        amend("ITM90003", "CON00004", 0);
        EXPECT_TRUE(platform::pumpUntil([&] { return RowNumbers(form).indexOf("2104") == 1; }, kStepWaitMs))
            << RowNumbers(form).join(',').toStdString();
        reordered = RowNumbers(form);
        amend("ITM90002", "", 1);
        EXPECT_TRUE(platform::pumpUntil([&] { return !RowNumbers(form).contains("2103"); }, kStepWaitMs))
            << RowNumbers(form).join(',').toStdString();
        removed = RowNumbers(form);
        Screen(form, "changed-on-server");
    });
    EXPECT_EQ(opened, (QStringList{"2102", "2103", "2104", "2101"}));
    EXPECT_EQ(reordered, (QStringList{"2102", "2104", "2103", "2101"}));
    EXPECT_EQ(removed, (QStringList{"2102", "2104", "2101"}));
}

// Opened while the cross-tab window shows, the window is for the contact chosen there, not for the one
// selected in the directory behind it: Jonas Novak is selected in the directory, a Ctrl-click on his
// department lists its colleagues, and Bram Holm is chosen among them.
TEST_F(WindowAlternateNumbers, FromTheCrossTabWindowItsChosenContactsNumbers) {
    ASSERT_TRUE(Hook());
    TDirectoryListView& list = Main().ListView();
    int department = -1;
    for (int column = 0; column < Model().columnCount(); ++column)
        if (Model().headerData(column, Qt::Horizontal).toString() == QLatin1String("Department"))
            department = column;
    ASSERT_GE(department, 0);
    const QString behind = QStringLiteral("CON00009");
    ASSERT_GE(Model().RowOfContact(behind), 0);
    list.SelectRow(Model().RowOfContact(behind));
    const QModelIndex target = Model().index(Model().RowOfContact(behind), department);
    list.scrollTo(target);
    QRect cell;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            cell = list.visualRect(target);
            return list.isVisible() && !cell.isEmpty() && list.viewport()->rect().contains(cell.center()) &&
                   list.indexAt(cell.center()) == target;
        },
        kStepWaitMs));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    // The click made the cross-tab window (nothing asked for it before); the actions follow its list.
    TCrossTabSearchForm* crossTab = Window().DirectoryArea().MadeCrossTabForm();
    ASSERT_NE(crossTab, nullptr);
    TDirectoryListView& found = crossTab->ListView();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return crossTab->isVisible() && found.Model().RowOfContact(kAbsentColleague) >= 0; },
        kStepWaitMs));
    found.SelectRow(found.Model().RowOfContact(kAbsentColleague));
    ASSERT_EQ(Model().ContactAt(list.SelectedRow())->ContactRef, behind);

    const struct {
        const char* Action;
        QStringList Numbers;
    } cases[] = {
        {"DirectoryViewAlternateNumbersAction", {"2102", "2103", "2104"}},
        {"ContactsViewAlternateNumbersAction", {"2102", "2103", "2104"}},
        {"DirectoryViewAltNosPresenceAction", {"2102", "2103", "2104", "2101"}},
        {"ContactsViewAltNosPresenceAction", {"2102", "2103", "2104", "2101"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        ASSERT_TRUE(Offered(c.Action));
        QString title;
        QStringList numbers;
        RunWindow(c.Action, [&](TPresenceSetWarningForm& form) {
            title = form.windowTitle();
            numbers = RowNumbers(form);
            Screen(form, QStringLiteral("cross-tab-") + QString::fromLatin1(c.Action));
        });
        EXPECT_TRUE(title.endsWith("Bram Holm")) << title.toStdString();
        EXPECT_EQ(numbers, c.Numbers);
        EXPECT_TRUE(crossTab->isVisible());
    }
    QTest::keyClick(crossTab, Qt::Key_Escape);
    EXPECT_FALSE(crossTab->isVisible());
}

// Nothing to show: Nadia Brandt, whose one number is blank and who has no assistant or alternate, and
// Jonas Novak, who has his extension alone, for the entries without presence. The entries with presence
// are offered for Nadia (she has a number entry), the others for neither; whether run from the menu entry
// or, where it is off, from the handler directly (as a key does), none opens the window.
TEST_F(WindowAlternateNumbers, NoWindowForAContactWithNothingToList) {
    ASSERT_TRUE(Hook());
    const struct {
        const char* Contact;
        const char* Action;
        bool Directory;
        bool WithPresence;
        bool Offered;
    } cases[] = {
        {kBlankNumberColleague, "DirectoryViewAlternateNumbersAction", true, false, false},
        {kBlankNumberColleague, "ContactsViewAlternateNumbersAction", false, false, false},
        {kBlankNumberColleague, "DirectoryViewAltNosPresenceAction", true, true, true},
        {kBlankNumberColleague, "ContactsViewAltNosPresenceAction", false, true, true},
        {"CON00009", "DirectoryViewAlternateNumbersAction", true, false, false},
        {"CON00009", "ContactsViewAlternateNumbersAction", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Contact << " " << c.Action);
        const QString ref = QString::fromLatin1(c.Contact);
        ASSERT_TRUE(platform::pumpUntil([&] { return Model().RowOfContact(ref) >= 0; }, kStepWaitMs));
        Main().ListView().SelectRow(Model().RowOfContact(ref));
        TCustomContactRepository* contact = Model().ContactAt(Main().ListView().SelectedRow());
        ASSERT_TRUE(contact && contact->ContactRef == ref);
        ASSERT_EQ(contact->GetAlternatesIndicator(), 0);
        Window().CallPanels().SetupToolButtonState();
        QAction* action = Window().Actions().Action(c.Action);
        EXPECT_EQ(action->isEnabled(), c.Offered);
        // The window is modal: had it opened, this runs in its loop and closes it.
        bool looked = false;
        bool opened = false;
        QTimer::singleShot(0, &Window(), [&] {
            looked = true;
            TPresenceSetWarningForm* form = Hook()->Form();
            if (!form || !form->isVisible()) return;
            opened = true;
            form->CloseButton->click();
        });
        if (action->isEnabled())
            action->trigger();
        else if (c.WithPresence)
            Hook()->ViewAltNosPresenceActionExecute(c.Directory);
        else
            Hook()->ViewAlternateNumbersActionExecute(c.Directory);
        ASSERT_TRUE(platform::pumpUntil([&] { return looked; }, kStepWaitMs));
        EXPECT_FALSE(opened);
        EXPECT_FALSE(Hook()->Form() && Hook()->Form()->isVisible());
    }
}

// The call menu's entries work on the selected call's caller: Contact Details on the caller's contact even
// while the directory has another contact selected, or on a new contact with the caller's number for a
// caller the directory does not know; View Alternate Numbers, with nothing chosen in the directory, on the
// caller's assistant and alternates, leaving out the number she calls from. Alice Anderson calls from 2101.
TEST_F(WindowAlternateNumbers, FromACurrentCallTheCallersContact) {
    ASSERT_TRUE(Hook());
    const QString alice = QString::fromLatin1(windowtest::kDemoAliceRef);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const int row = Model().RowOfContact(alice);
            return row >= 0 && Model().ContactAt(row)->Assistant();
        },
        kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("2101", "Alice Anderson"));
    Main().ListView().SelectRow(Model().RowOfContact(QStringLiteral("CON00009")));
    ASSERT_TRUE(Offered("ContactsPropertiesAction"));
    EXPECT_EQ(DetailsFormOf("ContactsPropertiesAction"), "Alice|Anderson|" + strINTERNAL_CONTACT + '|');

    // Nothing chosen in the directory: the call's caller.
    Main().ListView().clearSelection();
    ASSERT_LT(Main().ListView().SelectedRow(), 0);
    ASSERT_TRUE(Offered("ContactsViewAlternateNumbersAction"));
    QStringList numbers;
    RunWindow("ContactsViewAlternateNumbersAction", [&](TPresenceSetWarningForm& form) {
        EXPECT_EQ(form.windowTitle(), "Alternate Numbers For Alice Anderson");
        numbers = RowNumbers(form);
        Screen(form, "from-call");
    });
    EXPECT_EQ(numbers, (QStringList{"2102"}));
    ASSERT_NO_FATAL_FAILURE(HangUpAll());

    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960850", "Ada Lovelace"));
    ASSERT_TRUE(Offered("ContactsPropertiesAction"));
    EXPECT_EQ(DetailsFormOf("ContactsPropertiesAction"), "||" + strEXTERNAL_CONTACT + "|01632960850");
    ASSERT_NO_FATAL_FAILURE(HangUpAll());
}

} // namespace
