// The directory in the console window (offscreen) against ctsim run as a program on the demo's exchange
// (302 contacts) at test timings: after login the full directory's tab shows the columns and search
// fields of the defaults, typing in a search edit finds contacts by name and number (or shows none), Enter
// on a row dials the contact's number (ctsim sees the call), and a Ctrl-click on a department cell opens
// the cross-tab window with every contact of that department. Pictures go to test-screens/directory-*.png.

#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "CtSimWindowFixture.h"
#include "core/SecureString.h"

#include "call_handling/DialKey.h"
#include "call_lists/AppGraphics.h"
#include "call_lists/DrawingStyle.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/HeaderPainting.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "directory/DirectoryColumns.h"
#include "directory/DirectoryIndexes.h"
#include "directory/SearchInfo.h"
#include "session/connection/ServerConnections.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/model/DisplayColumn.h"
#include "settings/DBUserPreferences.h"
#include "settings/DisplayColumnCatalogue.h"
#include "settings/PreferenceServices.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <vector>

namespace {

using windowtest::kStepWaitMs;

// The demo's directory: every contact of the exchange's building and its suppliers, two without a number.
constexpr int32_t kDemoContacts = 302;

class DirectoryWindow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Dir-Pass-4a7c19");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 5000, 600000), password,
                                              {.Size = {1280, 760}}));
        TConsoleCore& core = *FSession->Core();
        // Every contact of the download that the directory can show (one with a number) is a row.
        const auto own = [&] { return FSession->Session().Directory().Own().GetCount(); };
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return core.LoginDownloadComplete() && own() > 0 &&
                       Main().ListView().Model().rowCount() == own();
            },
            kStepWaitMs))
            << Main().ListView().Model().rowCount() << " rows of " << own();
        FContacts = own();
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
        ASSERT_GE(FContacts, kDemoContacts - 2);
    }

    TDirectoryArea& Area() { return FSession->Window().DirectoryArea(); }
    TDirectoryFrame& Main() { return *Area().MainFrame(); }
    // The edit of the search field of that caption; nullptr when the tab shows none.
    QLineEdit* EditOf(const QString& caption) {
        for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
            if (Main().SearchLabel(number)->text() == caption && Main().SearchEdit(number)->isVisible())
                return Main().SearchEdit(number);
        return nullptr;
    }
    QString TextAt(int32_t row, const QString& caption) {
        const TDirectoryListModel& model = Main().ListView().Model();
        for (int column = 0; column < model.columnCount(); ++column)
            if (model.headerData(column, Qt::Horizontal).toString() == caption)
                return model.data(model.index(row, column)).toString();
        return QString();
    }
    void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void Screen(const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(FSession->Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("directory-") + name));
    }

    // The logical column of the caption in a list; -1 for none.
    static int ColumnOf(const TDirectoryListView& list, const QString& caption) {
        for (int column = 0; column < list.Model().columnCount(); ++column)
            if (list.Model().headerData(column, Qt::Horizontal).toString() == caption) return column;
        return -1;
    }
    // A click with the modifiers on a cell, once the list shows the whole cell.
    void ClickCell(TDirectoryListView& list, int row, int column, Qt::KeyboardModifiers modifiers) {
        const QModelIndex target = list.Model().index(row, column);
        list.scrollTo(target);
        QRect cell;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                cell = list.visualRect(target);
                return list.isVisible() && !cell.isEmpty() &&
                       list.viewport()->rect().contains(cell.center()) &&
                       list.indexAt(cell.center()) == target;
            },
            kStepWaitMs));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    int32_t FContacts = 0;
};

TEST_F(DirectoryWindow, TheFullDirectoryShowsTheDefaultColumnsAndSearchFields) {
    QTabWidget& pages = Area().Pages();
    ASSERT_GE(pages.count(), 1);
    EXPECT_EQ(pages.tabText(0), strFULL_DIRECTORY_TEXT);
    EXPECT_EQ(pages.tabText(0), "Full Directory");
    const TDirectoryListModel& model = Main().ListView().Model();
    QStringList captions;
    for (int column = 0; column < model.columnCount(); ++column)
        captions << model.headerData(column, Qt::Horizontal).toString();
    // Four picture columns without captions, then the text columns of the two-line defaults.
    EXPECT_EQ(captions, QStringList({"", "", "", "", "Number", "Last Name", "First Name", "Department",
                                     "Job Title", "Email"}));
    QStringList fields;
    for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
        if (Main().SearchEdit(number)->isVisible()) fields << Main().SearchLabel(number)->text();
    EXPECT_EQ(fields,
              QStringList({"Last Name", "First Name", "Department", "Keyword", "Number", "Quick Search"}));
    // Sorted by last name: the rows ascend.
    EXPECT_LE(TextAt(0, "Last Name").compare(TextAt(1, "Last Name"), Qt::CaseInsensitive), 0);
    Screen("01-full-directory");
}

// Typing positions the list at the first contact whose field begins with the text; with the filter toggle
// on, the list shows only those contacts. A text nothing begins with shows no contact in filter mode.
TEST_F(DirectoryWindow, TypingFindsContactsByNameAndNumber) {
    struct TCase {
        const char* Field;
        const char* Text;
        const char* Column; // the column every row shown begins with the text in
        int32_t AtLeast;    // rows shown in filter mode; 0: none
    };
    const TCase cases[] = {
        {"Last Name", "Okaf", "Last Name", 1},
        {"First Name", "Chlo", "First Name", 1},
        {"Number", "2102", "Number", 1},
        {"Last Name", "Zzqx", "Last Name", 0},
    };
    QAction* filter = FSession->Window().Actions().Action("INTToggleContactsAction");
    ASSERT_NE(filter, nullptr);
    // The search runs as the operator types (the demo operator's own setting waits for Enter).
    G_DBUserPreferences->EnterStartsSearch = false;
    int step = 2;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
        QLineEdit* edit = EditOf(QString::fromLatin1(c.Field));
        ASSERT_NE(edit, nullptr);
        TDirectoryListView& list = Main().ListView();
        // Incremental: the whole directory, the nearest row selected.
        if (filter->isChecked()) filter->trigger();
        Type(edit, QString::fromLatin1(c.Text));
        if (c.AtLeast > 0) {
            ASSERT_TRUE(platform::pumpUntil(
                [&] {
                    return list.SelectedRow() >= 0 &&
                           TextAt(list.SelectedRow(), c.Column).startsWith(c.Text, Qt::CaseInsensitive);
                },
                kStepWaitMs))
                << edit->text().toStdString() << " terms " << Main().SearchInfo()->SearchTerms.size()
                << " item " << Main().SearchInfo()->ItemIndex() << " selected " << list.SelectedRow()
                << " enter " << G_DBUserPreferences->EnterStartsSearch << " delay "
                << G_DBUserPreferences->KeyPressSearchDelay << " subset " << Main().SearchInfo()->SubsetOnly
                << " at " << TextAt(std::max(0, list.SelectedRow()), c.Column).toStdString();
            EXPECT_EQ(list.Model().rowCount(), FContacts);
        }
        // Filter mode: only the contacts that begin with the text.
        filter->trigger();
        ASSERT_TRUE(filter->isChecked());
        ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().rowCount() < FContacts; }, kStepWaitMs));
        if (c.AtLeast == 0) {
            EXPECT_EQ(list.Model().rowCount(), 0);
        } else {
            EXPECT_GE(list.Model().rowCount(), c.AtLeast);
            for (int32_t row = 0; row < list.Model().rowCount(); ++row)
                EXPECT_TRUE(TextAt(row, c.Column).startsWith(c.Text, Qt::CaseInsensitive)) << row;
        }
        Screen(QStringLiteral("%1-typed-%2").arg(step++, 2, 10, QLatin1Char('0')).arg(c.Text));
        // Reset Search empties the edits; the whole directory again.
        filter->trigger();
        FSession->Window().Actions().Action("ResetSearchAction")->trigger();
        EXPECT_TRUE(edit->text().isEmpty());
        ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().rowCount() == FContacts; }, kStepWaitMs));
    }
}

// With the operator's setting that Enter starts the search: Enter in the edit finds, Enter on the list dials.
TEST_F(DirectoryWindow, EnterOnARowDialsTheContactsNumber) {
    G_DBUserPreferences->EnterStartsSearch = true;
    QLineEdit* edit = EditOf(QStringLiteral("Last Name"));
    ASSERT_NE(edit, nullptr);
    Type(edit, QStringLiteral("Okafor"));
    QTest::qWait(0);
    EXPECT_EQ(Main().ListView().SelectedRow(), -1) << "nothing is searched before Enter";
    QTest::keyClick(edit, Qt::Key_Return);
    TDirectoryListView& list = Main().ListView();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return list.SelectedRow() >= 0 && TextAt(list.SelectedRow(), "Last Name") == "Okafor"; },
        kStepWaitMs));
    const QString number = TextAt(list.SelectedRow(), "Number");
    ASSERT_FALSE(number.isEmpty());
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Return);
    // The exchange has the operator's new call, to the contact's number.
    ASSERT_TRUE(platform::pumpUntil([&] { return Sim.Ctl({"calls"}).startsWith("ok 1 calls"); }, kStepWaitMs))
        << Sim.Ctl({"calls"}).toStdString();
    EXPECT_TRUE(Sim.Ctl({"calls"}).contains(" 2001")) << Sim.Ctl({"calls"}).toStdString();
    EXPECT_EQ(G_LastDialledNumber, number);
    Screen("10-dialled");
}

// A double click on a column's divider fits the column to the rows in view: the widest text of the column
// among them and the cell margins on both sides; with no row shown, to the header's own text. The width is
// the column's kept width from then on.
TEST_F(DirectoryWindow, ADoubleClickOnADividerFitsTheColumnToTheRowsInView) {
    G_DBUserPreferences->EnterStartsSearch = false;
    QAction* filter = FSession->Window().Actions().Action("INTToggleContactsAction");
    ASSERT_NE(filter, nullptr);
    TDirectoryListView& list = Main().ListView();
    QHeaderView* header = list.header();
    const struct {
        const char* Column;
        const char* Typed; // in the Last Name edit, the list filtered; empty: the whole directory
    } cases[] = {{"Last Name", ""}, {"Department", ""}, {"Last Name", "Okaf"}, {"Last Name", "Zzqx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Column) + " '" + c.Typed + "'");
        int column = -1;
        for (int i = 0; i < list.Model().columnCount(); ++i)
            if (list.Model().headerData(i, Qt::Horizontal).toString() == QLatin1String(c.Column)) column = i;
        ASSERT_GE(column, 0);
        if (*c.Typed) {
            if (!filter->isChecked()) filter->trigger();
            Type(EditOf(QStringLiteral("Last Name")), QString::fromLatin1(c.Typed));
            ASSERT_TRUE(
                platform::pumpUntil([&] { return list.Model().rowCount() < FContacts; }, kStepWaitMs));
        }
        // Another width first, so that the fit shows.
        header->resizeSection(column, 37);
        QTest::qWait(0);
        const int divider = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(divider, header->height() / 2));
        const int width = header->sectionSize(column);
        EXPECT_EQ(list.Model().Columns()[size_t(column)].Line1->DirectoryWidth, width);
        if (list.Model().rowCount() == 0) {
            EXPECT_EQ(width, header->sectionSizeHint(column));
        } else {
            // Every text in view fits between the margins; the widest one fills the space exactly.
            const QFontMetrics metrics(G_AppDrawingStyle->GetItemFont());
            int widest = 0;
            for (int row = 0; row < list.Model().rowCount(); ++row) {
                const QRect shown = list.visualRect(list.Model().index(row, column));
                if (!shown.isValid() || !list.viewport()->rect().intersects(shown)) continue;
                widest = std::max(widest, metrics.horizontalAdvance(
                                              list.Model().data(list.Model().index(row, column)).toString()));
            }
            EXPECT_GT(widest, 0);
            EXPECT_EQ(width, widest + 2 * kColumnMargin);
        }
        Screen(QStringLiteral("30-fit-%1-%2").arg(QString::fromLatin1(c.Column).remove(' ')).arg(c.Typed));
        if (filter->isChecked()) filter->trigger();
        FSession->Window().Actions().Action("ResetSearchAction")->trigger();
        ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().rowCount() == FContacts; }, kStepWaitMs));
    }
}

// In the accessibility role a row reads its cells out in column order, each second line after its first:
// text cells as "{line,caption,text}", pictures as "[line,label,text]", the notes picture labelled by what
// it stands for. Outside the role the row reads out nothing.
TEST_F(DirectoryWindow, InTheAccessibilityRoleARowReadsOutItsCells) {
    G_DBUserPreferences->EnterStartsSearch = false;
    QLineEdit* edit = EditOf(QStringLiteral("Last Name"));
    ASSERT_NE(edit, nullptr);
    Type(edit, QStringLiteral("Okafor"));
    TDirectoryListView& list = Main().ListView();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return list.SelectedRow() >= 0 && TextAt(list.SelectedRow(), "Last Name") == "Okafor"; },
        kStepWaitMs));
    const int row = list.SelectedRow();
    const QString first = TextAt(row, "First Name");
    const QString number = TextAt(row, "Number");
    const auto readOut = [&] {
        return list.Model().data(list.Model().index(row, 0), Qt::AccessibleTextRole).toString();
    };
    const bool was = G_LocalEnvironment->Role->VIOC;
    G_LocalEnvironment->Role->VIOC = false;
    EXPECT_TRUE(readOut().isEmpty());
    G_LocalEnvironment->Role->VIOC = true;
    const QString text = readOut();
    G_LocalEnvironment->Role->VIOC = was;
    // Four pictures first, the type under the second one; then the text columns, the notes picture under
    // the first name.
    EXPECT_TRUE(text.startsWith("[1,Default Presence Icon,")) << text.toStdString();
    for (const QString& part : {QStringLiteral("[1,Phone Status Icon,"), QStringLiteral("{2,Type,"),
                                QStringLiteral("{1,Number,") + number +
                                    "}{1,Last Name,Okafor}{1,First Name," + first + "}[2,Contact notes,",
                                QStringLiteral("[2,Calendar Icon,")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    EXPECT_LT(text.indexOf("{2,Type,"), text.indexOf("{1,Number,"));
}

// A row's type line names its number's type as the number column of that type is called: "Main
// Extension", "Business 1", and the name the operator's field headers give the column once renamed.
TEST_F(DirectoryWindow, TheTypeLineNamesTheNumberAsItsColumnIsCalled) {
    const TDirectoryListModel& model = Main().ListView().Model();
    int typeColumn = -1;
    for (size_t column = 0; column < model.Columns().size(); ++column)
        if (const TDisplayColumn* line2 = model.Columns()[column].Line2;
            line2 && line2->Caption == strPHONE_TYPE_TEXT)
            typeColumn = int(column);
    ASSERT_GE(typeColumn, 0) << "the defaults show the type under a picture column";
    const auto typeAt = [&](int row) {
        return model.data(model.index(row, typeColumn), dlrLine2).toString();
    };
    // The first row of each type in the demo's directory.
    const auto firstOf = [&](int32_t type) {
        for (int row = 0; row < model.rowCount(); ++row)
            if (const TPhoneDisplayObject* number = model.NumberAt(row);
                number && number->GetNumberType() == type)
                return row;
        return -1;
    };
    const int extension = firstOf(ntINTNL);
    const int business = firstOf(ntBUSN1);
    ASSERT_GE(extension, 0);
    ASSERT_GE(business, 0);
    EXPECT_EQ(typeAt(extension), "Main Extension");
    EXPECT_EQ(typeAt(business), "Business 1");

    ASSERT_NE(G_NumberColumns, nullptr);
    TDisplayColumn* column = G_NumberColumns->FindColumn(strBUSINESS1_TEXT);
    ASSERT_NE(column, nullptr);
    const QString was = column->DisplayCaption;
    column->DisplayCaption = QStringLiteral("Office");
    EXPECT_EQ(typeAt(business), "Office");
    EXPECT_EQ(typeAt(extension), "Main Extension");
    Main().ListView().scrollTo(model.index(business, typeColumn), QAbstractItemView::PositionAtTop);
    Main().ListView().viewport()->update();
    QCoreApplication::processEvents();
    Screen("10-renamed-number-type");
    column->DisplayCaption = was;
}

// A Ctrl-click on the department of the selected contact: the cross-tab window lists that department.
TEST_F(DirectoryWindow, CtrlClickOnADepartmentOpensTheCrossTabWindow) {
    G_DBUserPreferences->EnterStartsSearch = false;
    QLineEdit* edit = EditOf(QStringLiteral("Last Name"));
    ASSERT_NE(edit, nullptr);
    Type(edit, QStringLiteral("Okafor"));
    TDirectoryListView& list = Main().ListView();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return list.SelectedRow() >= 0 && TextAt(list.SelectedRow(), "Last Name") == "Okafor"; },
        kStepWaitMs));
    const QString department = TextAt(list.SelectedRow(), "Department");
    ASSERT_FALSE(department.isEmpty());
    int departmentColumn = -1;
    for (int column = 0; column < list.Model().columnCount(); ++column)
        if (list.Model().headerData(column, Qt::Horizontal).toString() == "Department")
            departmentColumn = column;
    ASSERT_GE(departmentColumn, 0);
    // The department column is an indexed field of the directory.
    TDisplayColumn* column = list.Model().Columns()[size_t(departmentColumn)].Line1;
    column->Indexed = true;
    // The click goes where the row is drawn: the window lays its panels out after login, so the row is
    // brought into view and the click waits until the list is shown with the whole cell inside it.
    const QModelIndex target = list.Model().index(list.SelectedRow(), departmentColumn);
    list.scrollTo(target);
    QRect cell;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            cell = list.visualRect(target);
            return list.isVisible() && list.isEnabled() && !cell.isEmpty() &&
                   list.viewport()->rect().contains(cell.center()) && list.indexAt(cell.center()) == target;
        },
        kStepWaitMs))
        << "cell " << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height() << " in "
        << list.viewport()->width() << "x" << list.viewport()->height();
    QSignalSpy clicked(&list, &QAbstractItemView::clicked);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().first().value<QModelIndex>(), target);
    EXPECT_EQ(TextAt(list.SelectedRow(), "Department"), department);
    TCrossTabSearchForm* crossTab = Area().CrossTabForm();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return crossTab->isVisible() && crossTab->ListView().Model().rowCount() > 0; }, kStepWaitMs));
    EXPECT_EQ(crossTab->windowTitle(), "Lateral Search [Department = " + department + "]");
    const TDirectoryListModel& found = crossTab->ListView().Model();
    for (int row = 0; row < found.rowCount(); ++row)
        for (int c = 0; c < found.columnCount(); ++c) {
            if (found.headerData(c, Qt::Horizontal).toString() == "Department") {
                EXPECT_TRUE(found.data(found.index(row, c)).toString().startsWith(department)) << row;
            }
        }
    EXPECT_TRUE(testsupport::SaveTestScreen(*crossTab, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("directory-20-cross-tab")));
    QTest::keyClick(crossTab, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(crossTab->isVisible());
    QTest::keyClick(crossTab, Qt::Key_Escape);
    EXPECT_FALSE(crossTab->isVisible());
    EXPECT_EQ(crossTab->SearchInfo(), nullptr);
}

// The place and size the operator gives the cross-tab window are kept in the operator's preferences and
// are the next opening's; a kept place off the screen brings the window back onto it.
TEST_F(DirectoryWindow, TheCrossTabWindowOpensWhereTheOperatorLeftIt) {
    G_DBUserPreferences->EnterStartsSearch = false;
    TCrossTabSearchForm* crossTab = Area().CrossTabForm();
    const auto open = [&] {
        QLineEdit* edit = EditOf(QStringLiteral("Last Name"));
        ASSERT_NE(edit, nullptr);
        Type(edit, QStringLiteral("Okafor"));
        TDirectoryListView& list = Main().ListView();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return list.SelectedRow() >= 0 && TextAt(list.SelectedRow(), "Last Name") == "Okafor"; },
            kStepWaitMs));
        const int column = ColumnOf(list, "Department");
        ASSERT_GE(column, 0);
        list.Model().Columns()[size_t(column)].Line1->Indexed = true;
        ASSERT_NO_FATAL_FAILURE(ClickCell(list, list.SelectedRow(), column, Qt::ControlModifier));
        ASSERT_TRUE(platform::pumpUntil([&] { return crossTab->isVisible(); }, kStepWaitMs));
    };
    const auto placed = [&] { return QRect(crossTab->pos(), crossTab->size()); };
    const auto saved = [] { return G_DBUserPreferences->CrosstabWindow->GetBoundsRect(); };
    const QRect screen = crossTab->screen()->availableGeometry();

    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(screen.contains(placed())) << "on the screen";
    // The operator moves and sizes it: the smallest size it takes, in the screen's bottom right corner.
    QRect given(QPoint(), crossTab->minimumSize());
    given.moveBottomRight(screen.bottomRight() - QPoint(3, 4));
    ASSERT_NE(given, placed());
    crossTab->move(given.topLeft());
    crossTab->resize(given.size());
    ASSERT_TRUE(platform::pumpUntil([&] { return saved() == given; }, kStepWaitMs))
        << saved().x() << "," << saved().y() << " " << saved().width() << "x" << saved().height();
    QTest::keyClick(crossTab, Qt::Key_Escape);
    ASSERT_FALSE(crossTab->isVisible());
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(placed(), given);
    QTest::keyClick(crossTab, Qt::Key_Escape);

    // A place kept from a larger screen: the window comes back onto this one, its size kept.
    G_DBUserPreferences->CrosstabWindow->Loading = true;
    G_DBUserPreferences->CrosstabWindow->SetBounds(screen.right() - 40, screen.bottom() - 30, given.height(),
                                                   given.width());
    G_DBUserPreferences->CrosstabWindow->Loading = false;
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(screen.contains(placed())) << placed().x() << "," << placed().y();
    EXPECT_EQ(placed().size(), given.size());
    QTest::keyClick(crossTab, Qt::Key_Escape);
}

// A Shift-click drills down: the cross-tab window takes the tab's search and the cell's value together, and
// its rows match both. In the window a Ctrl-click on another cell searches on that value alone, and a
// Shift-click adds the value to it.
TEST_F(DirectoryWindow, AShiftClickDrillsDownAndTheCrossTabWindowSearchesOnFromItsCells) {
    G_DBUserPreferences->EnterStartsSearch = false;
    QLineEdit* edit = EditOf(QStringLiteral("Last Name"));
    ASSERT_NE(edit, nullptr);
    Type(edit, QStringLiteral("Okafor"));
    TDirectoryListView& list = Main().ListView();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return list.SelectedRow() >= 0 && TextAt(list.SelectedRow(), "Last Name") == "Okafor"; },
        kStepWaitMs));
    const int okafor = list.SelectedRow();
    const QString department = TextAt(okafor, "Department");
    const QString first = TextAt(okafor, "First Name");
    ASSERT_FALSE(department.isEmpty());
    ASSERT_FALSE(first.isEmpty());
    // Both columns are indexed fields of the directory.
    for (const char* caption : {"Department", "First Name"}) {
        const int column = ColumnOf(list, QString::fromLatin1(caption));
        ASSERT_GE(column, 0) << caption;
        list.Model().Columns()[size_t(column)].Line1->Indexed = true;
    }
    ASSERT_NO_FATAL_FAILURE(ClickCell(list, okafor, ColumnOf(list, "Department"), Qt::ShiftModifier));
    TCrossTabSearchForm* crossTab = Area().CrossTabForm();
    TDirectoryListView& found = crossTab->ListView();
    const auto rowsAll = [&](std::initializer_list<std::pair<const char*, QString>> values) {
        if (found.Model().rowCount() == 0) return false;
        for (int row = 0; row < found.Model().rowCount(); ++row)
            for (const auto& [caption, value] : values) {
                const int column = ColumnOf(found, QString::fromLatin1(caption));
                const QString text = found.Model().data(found.Model().index(row, column)).toString();
                if (!text.startsWith(value, Qt::CaseInsensitive)) return false;
            }
        return true;
    };
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return crossTab->isVisible() && rowsAll({{"Last Name", "Okafor"}, {"Department", department}});
        },
        kStepWaitMs))
        << "shown " << crossTab->isVisible() << " '" << crossTab->windowTitle().toStdString() << "' rows "
        << found.Model().rowCount();
    EXPECT_EQ(crossTab->windowTitle(), "Drill Down [Last Name = Okafor, Department = " + department + "]");
    EXPECT_TRUE(testsupport::SaveTestScreen(*crossTab, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("directory-21-drill-down")));

    // From the window's own row: its first name alone, every contact of that first name.
    int row = -1;
    for (int r = 0; r < found.Model().rowCount() && row < 0; ++r)
        if (found.Model().data(found.Model().index(r, ColumnOf(found, "First Name"))).toString() == first)
            row = r;
    ASSERT_GE(row, 0);
    found.SelectRow(row);
    ASSERT_NO_FATAL_FAILURE(ClickCell(found, row, ColumnOf(found, "First Name"), Qt::ControlModifier));
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return crossTab->windowTitle() == "Lateral Search [First Name = " + first + "]"; },
        kStepWaitMs))
        << crossTab->windowTitle().toStdString();
    EXPECT_TRUE(platform::pumpUntil([&] { return rowsAll({{"First Name", first}}); }, kStepWaitMs));
    // Shift adds the department of the row clicked to the first name.
    int again = -1;
    QString otherDepartment;
    for (int r = 0; r < found.Model().rowCount() && again < 0; ++r) {
        otherDepartment =
            found.Model().data(found.Model().index(r, ColumnOf(found, "Department"))).toString();
        if (!otherDepartment.isEmpty()) again = r;
    }
    ASSERT_GE(again, 0);
    found.SelectRow(again);
    ASSERT_NO_FATAL_FAILURE(ClickCell(found, again, ColumnOf(found, "Department"), Qt::ShiftModifier));
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return crossTab->windowTitle() ==
                   "Drill Down [First Name = " + first + ", Department = " + otherDepartment + "]";
        },
        kStepWaitMs))
        << crossTab->windowTitle().toStdString();
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            return rowsAll({{"First Name", first}, {"Department", otherDepartment}});
        },
        kStepWaitMs));
    EXPECT_TRUE(testsupport::SaveTestScreen(*crossTab, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("directory-22-cross-tab-again")));
    QTest::keyClick(crossTab, Qt::Key_Escape);
    EXPECT_FALSE(crossTab->isVisible());
}

// Each picture column's header shows the column's picture in the middle of the section; a picture column
// whose picture is not bound, and every text column, keep the header's own look (their caption).
TEST_F(DirectoryWindow, PictureColumnHeadersShowTheirPictures) {
    TDirectoryListView& list = Main().ListView();
    QHeaderView* header = list.header();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return header->isVisible() && header->height() > 0; }, kStepWaitMs));
    // The picture each column is bound to now (-1: none, a text column).
    std::vector<int32_t> bound;
    for (const TListColumn& column : list.Model().Columns()) {
        const auto* icon = dynamic_cast<const TBmpDisplayColumn*>(column.Line1);
        bound.push_back(icon ? icon->GetImageIndex() : -1);
    }
    ASSERT_NE(G_AppGraphics, nullptr);
    // Whether the section of the column shows the picture it was bound to, as the header paints it now.
    const auto pictureShown = [&](int column) {
        if (bound[size_t(column)] == -1) return false;
        const QImage painted = header->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const int32_t size = G_AppGraphics->IconSize();
        QImage expected(size, size, QImage::Format_ARGB32);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.drawPixmap(expected.rect(), G_AppGraphics->Image(ilMain, bound[size_t(column)]));
        }
        const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                            header->height());
        const QPoint at = GP_HeaderPictureRect(section, hdsNone, size, size).topLeft();
        int opaque = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (qAlpha(expected.pixel(x, y)) != 255) continue;
                ++opaque;
                const QPoint pixel = at + QPoint(x, y);
                if (!painted.rect().contains(pixel) || painted.pixel(pixel) != expected.pixel(x, y))
                    return false;
            }
        return opaque > 0;
    };
    const auto columnNamed = [&](const QString& name) {
        for (int column = 0; column < list.Model().columnCount(); ++column)
            if (list.Model().headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString() == name)
                return column;
        return -1;
    };
    struct TCase {
        const QString* Name;
        bool Bound;     // shown with every picture bound
        bool Withdrawn; // shown once the whisper page column's picture is withdrawn
        bool Caption;   // the header paints its caption
    };
    const TCase cases[] = {
        {&strICON_DEFAULT_PRESENCE_TEXT, true, true, false},
        {&strICON_PHONE_STATUS_TEXT, true, true, false},
        {&strICON_WHISPER_PAGE_TEXT, true, false, false},
        {&strICON_ALTERNATES_TEXT, true, true, false},
        {&strNUMBER_TEXT, false, false, true},
        {&strLAST_NAME_TEXT, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name->toStdString());
        const int column = columnNamed(*c.Name);
        ASSERT_GE(column, 0);
        EXPECT_EQ(pictureShown(column), c.Bound);
        EXPECT_EQ(list.Model().headerData(column, Qt::Horizontal).toString().isEmpty(), !c.Caption);
    }
    EXPECT_TRUE(testsupport::SaveTestScreen(*header, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("directory-50-header-pictures")));
    Screen(QStringLiteral("51-header-pictures-window"));

    // The whisper page column loses its picture (and gets it back whatever the checks find).
    struct TWithdrawn {
        int32_t Kept = G_IconColumnImages[icWhisperPage];
        TWithdrawn() { G_IconColumnImages[icWhisperPage] = -1; }
        ~TWithdrawn() { G_IconColumnImages[icWhisperPage] = Kept; }
    } withdrawn;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name->toStdString() + " with the whisper page picture withdrawn");
        EXPECT_EQ(pictureShown(columnNamed(*c.Name)), c.Withdrawn);
    }
    EXPECT_TRUE(testsupport::SaveTestScreen(*header, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("directory-52-header-picture-withdrawn")));
}

// A click on a header of the cross-tab window's list sorts its rows by that column, ascending, and the same
// header again turns them round; a header that may not sort (a picture column) leaves the order as it is.
TEST_F(DirectoryWindow, TheCrossTabWindowsHeadersSortItsRows) {
    TDirectoryListView& list = Main().ListView();
    const int departmentColumn = ColumnOf(list, QStringLiteral("Department"));
    ASSERT_GE(departmentColumn, 0);
    list.Model().Columns()[size_t(departmentColumn)].Line1->Indexed = true;
    // The department with the most contacts.
    QMap<QString, int> members;
    for (int row = 0; row < list.Model().rowCount(); ++row)
        if (const QString department = TextAt(row, QStringLiteral("Department")); !department.isEmpty())
            ++members[department];
    ASSERT_FALSE(members.isEmpty());
    QString department = members.firstKey();
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        if (it.value() > members[department]) department = it.key();
    ASSERT_GE(members[department], 4) << department.toStdString();
    int row = -1;
    for (int r = 0; r < list.Model().rowCount() && row < 0; ++r)
        if (TextAt(r, QStringLiteral("Department")) == department) row = r;
    list.SelectRow(row);
    ASSERT_NO_FATAL_FAILURE(ClickCell(list, row, departmentColumn, Qt::ControlModifier));
    TCrossTabSearchForm* crossTab = Area().CrossTabForm();
    TDirectoryListView& found = crossTab->ListView();
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return crossTab->isVisible() && found.Model().rowCount() == members[department]; },
        kStepWaitMs))
        << found.Model().rowCount() << " rows";
    // The rows as "last name, first name" pairs, in the order shown.
    const auto rows = [&] {
        QStringList shown;
        const int last = ColumnOf(found, QStringLiteral("Last Name"));
        const int first = ColumnOf(found, QStringLiteral("First Name"));
        for (int r = 0; r < found.Model().rowCount(); ++r)
            shown << found.Model().data(found.Model().index(r, last)).toString() + QStringLiteral(", ") +
                         found.Model().data(found.Model().index(r, first)).toString();
        return shown;
    };
    const auto columnTexts = [&](const QString& caption) {
        QStringList texts;
        const int column = ColumnOf(found, caption);
        for (int r = 0; r < found.Model().rowCount(); ++r)
            texts << found.Model().data(found.Model().index(r, column)).toString();
        return texts;
    };
    const auto ordered = [](const QStringList& texts, bool descending) {
        for (qsizetype i = 1; i < texts.size(); ++i) {
            const int order = texts[i - 1].compare(texts[i], Qt::CaseInsensitive);
            if (descending ? order < 0 : order > 0) return false;
        }
        return true;
    };
    QHeaderView* header = found.header();
    int pictureColumn = -1;
    for (int column = 0; column < found.Model().columnCount() && pictureColumn < 0; ++column)
        if (GP_IsImageColumn(found.Model().Columns()[size_t(column)].Line1)) pictureColumn = column;
    ASSERT_GE(pictureColumn, 0);

    enum TOrder { Ascending, Descending, Unchanged };
    struct TCase {
        const char* Header; // nullptr: the first picture column
        TOrder Order;
    };
    const TCase cases[] = {
        {"First Name", Ascending}, {"First Name", Descending}, {"Last Name", Ascending},
        {nullptr, Unchanged},      {"Last Name", Descending},  {"First Name", Ascending},
    };
    int step = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Header ? c.Header : "picture column");
        const int column = c.Header ? ColumnOf(found, QString::fromLatin1(c.Header)) : pictureColumn;
        ASSERT_GE(column, 0);
        const QStringList before = rows();
        const QString sortedBy = c.Header ? QString::fromLatin1(c.Header) : QString();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
        if (c.Order == Unchanged) {
            // The click is handled at once: nothing moves, and the sort arrow stays where it was.
            QCoreApplication::processEvents();
            EXPECT_EQ(rows(), before);
            EXPECT_NE(header->sortIndicatorSection(), column);
        } else {
            const bool descending = c.Order == Descending;
            EXPECT_TRUE(platform::pumpUntil(
                [&] {
                    return ordered(columnTexts(sortedBy), descending) &&
                           found.Model().rowCount() == members[department];
                },
                kStepWaitMs))
                << rows().join(" | ").toStdString();
            EXPECT_TRUE(header->isSortIndicatorShown());
            EXPECT_EQ(header->sortIndicatorSection(), column);
            EXPECT_EQ(header->sortIndicatorOrder(), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
        EXPECT_TRUE(testsupport::SaveTestScreen(*crossTab,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("directory-6%1-cross-tab-sort").arg(step++)));
    }
    QTest::keyClick(crossTab, Qt::Key_Escape);
    EXPECT_FALSE(crossTab->isVisible());
}

} // namespace
