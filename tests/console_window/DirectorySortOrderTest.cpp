// The order of the operator's directory as the site's sort settings make it: padded, a last name sorts
// before every longer name that begins with it ("Smith" before "Smithson"), whatever first names follow;
// unpadded, the last and first names run together and "SmithZed" sorts after "SmithsonAdams". Equal last
// names sort by the secondary sort the operator sets in Preferences, at once.

#include "ReadyOperatorWindow.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "core/ServiceRegistry.h"
#include "core/gui/CtrlGrid.h"
#include "dialogs/OperatorSettingsForm.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"
#include "session/links/DirectoryLink.h"
#include "session/model/DisplayColumn.h"
#include "session/support/FakeLinks.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"

#include <QApplication>
#include <QMessageBox>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

using windowtest::kStepWaitMs;

struct TSortCase {
    bool Padded;
    bool SmithFirst;
};
void PrintTo(const TSortCase& c, std::ostream* os) {
    *os << (c.Padded ? "padded" : "unpadded");
}

class DirectoryOrder : public windowtest::ReadyOperatorWindow {
protected:
    TDirectoryListView& List() { return Window().DirectoryArea().MainFrame()->ListView(); }
    // A contact with its names and a number in the operator's own directory group; the refs end in the
    // contact's own two digits.
    void AddAtServer(const char* digits, const char* lastName, const char* firstName, const char* number) {
        const QString contact = ContactRef(digits);
        const auto ref = [digits](const char* head) { return QString::fromLatin1(head).arg(digits); };
        const auto item = [&](const char* itemHead, const char* property, const char* value) {
            return QJsonObject{{"kind", "configurationChange"},
                               {"state", "add"},
                               {"recordKind", "contactItem"},
                               {"record", QJsonObject{{"itemRef", ref(itemHead)},
                                                      {"contactRef", contact},
                                                      {"propertyRef", property},
                                                      {"value", value}}}};
        };
        const QString numberRef = ref("{8D3F2174-0B%1-4C1B-9E3D-5E6F00001234}");
        const QString groupNumberRef = ref("AF514396-0B%1-4C1B-9E3D-5E6F00001234");
        Push({QJsonObject{{"kind", "configurationChange"},
                          {"state", "add"},
                          {"recordKind", "contactDetails"},
                          {"record", QJsonObject{{"contactRef", contact},
                                                 {"contactType", 1},
                                                 {"field3", lastName},
                                                 {"field4", firstName},
                                                 {"field5", "Reception"}}}},
              QJsonObject{{"kind", "configurationChange"},
                          {"state", "add"},
                          {"recordKind", "contactNumber"},
                          {"record", QJsonObject{{"numberRef", numberRef},
                                                 {"contactRef", contact},
                                                 {"numberType", 1},
                                                 {"number", number}}}},
              QJsonObject{{"kind", "configurationChange"},
                          {"state", "add"},
                          {"recordKind", "dirGroupNumber"},
                          {"record", QJsonObject{{"groupNumberRef", groupNumberRef},
                                                 {"contactRef", contact},
                                                 {"groupRef", "9E403285-0001-4C1B-9E3D-5E6F00001234"}}}},
              item("{7C2E1063-0B%1-4C1B-9E3D-5E6F00001234}", "PRP000011", firstName),
              item("{7C2E1063-0C%1-4C1B-9E3D-5E6F00001234}", "PRP000012", lastName)});
    }
    static QString ContactRef(const char* digits) {
        return QStringLiteral("6B1D0F52-0B%1-4C1B-9E3D-5E6F00001234").arg(QLatin1String(digits));
    }
    // Whether the list shows the contact with its last name.
    bool Named(const QString& contact) {
        const TCustomContactRepository* row = List().Model().ContactAt(List().Model().RowOfContact(contact));
        QString last;
        if (row) row->GetSortKey(1, last);
        return !last.isEmpty();
    }
};

class DirectorySortOrder : public DirectoryOrder, public testing::WithParamInterface<TSortCase> {};

TEST_P(DirectorySortOrder, ALastNameSortsBeforeLongerOnesOnlyWhenPadded) {
    Qelcfg->PadPrimarySort = GetParam().Padded;
    Qelcfg->PadSecondarySort = GetParam().Padded;
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TDirectoryListView& list = List();
    ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().rowCount() > 10; }, kStepWaitMs))
        << "the logged-in tab shows the directory";
    const int32_t rowsBefore = list.Model().rowCount();

    const QString smith = ContactRef("01");
    const QString smithson = ContactRef("02");
    AddAtServer("01", "Smith", "Zed", "01632960981");
    AddAtServer("02", "Smithson", "Adams", "01632960982");
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return list.Model().rowCount() == rowsBefore + 2 && Named(smith) && Named(smithson); },
        kStepWaitMs))
        << list.Model().rowCount() << " rows of " << rowsBefore;
    const int32_t smithRow = list.Model().RowOfContact(smith);
    const int32_t smithsonRow = list.Model().RowOfContact(smithson);
    ASSERT_GE(smithRow, 0);
    ASSERT_GE(smithsonRow, 0);
    EXPECT_EQ(smithRow < smithsonRow, GetParam().SmithFirst) << smithRow << " " << smithsonRow;
    Finish();
}

INSTANTIATE_TEST_SUITE_P(SortSettings, DirectorySortOrder,
                         testing::Values(TSortCase{true, true}, TSortCase{false, false}));

// The operator may change Preferences and the directory database is up, so that they may be applied.
class DirectorySecondarySort : public DirectoryOrder {
protected:
    ~DirectorySecondarySort() override {
        FDirectoryService.reset();
        GP_RegisterService<IDirectoryLink>(nullptr);
        // The column catalogue outlives the session: the next test starts from the default links.
        if (G_SecondarySortList) G_SecondarySortList->SetupDefaultSecondarySorts();
    }
    void StartWithPreferencesRight() {
        for (ctsim::TCtSimEvent& event : Server->Scenario().Events)
            if (!event.Send.isEmpty() && event.Send.at(0).toObject().value("kind") == "permissionInfo")
                event.Send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                              {"itemRef", "PGI000010"},
                                              {"groupRef", "PGR000001"},
                                              {"code", "TRENV.Keldry.Option.Preferences"},
                                              {"read", "Y"}});
        StartReady();
        FDirectory.IsDirectDBConnectedFn = [] { return true; };
        FDirectoryService.emplace(&FDirectory);
    }
    // Opens Preferences from the menu, links the last name to the secondary column chosen from the pick
    // list of its row on the Secondary Sort page, and applies it.
    void SetLastNameSecondary(const QString& secondary) {
        bool applied = false;
        const auto choose = [&](TOperatorSettingsForm& form) {
            auto* grid = form.findChild<TCtrlGrid*>(QStringLiteral("SecondarySortGrid"));
            ASSERT_NE(grid, nullptr);
            int row = 0;
            while (row < grid->rowCount() && grid->Cell(0, row) != QLatin1String("Last Name"))
                ++row;
            ASSERT_LT(row, grid->rowCount());
            grid->setCurrentCell(row, 1);
            grid->DropDown();
            ASSERT_TRUE(grid->PickListDropped());
            const auto items = grid->PickList()->findItems(secondary, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            grid->PickList()->setCurrentItem(items.front());
            grid->CloseUp(true);
            ASSERT_TRUE(form.ApplyButton()->isEnabled());
            form.OkButton()->click();
            applied = !form.isVisible();
        };
        // A message box over the dialog is a refusal the test did not expect: it fails and is closed.
        QTimer refused;
        refused.setInterval(0);
        QObject::connect(&refused, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "refused: " << box->text().toStdString();
                box->reject();
            }
        });
        refused.start();
        QTimer::singleShot(0, [&] {
            auto* form = dynamic_cast<TOperatorSettingsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr) << "no Preferences dialog";
            choose(*form);
            // A step that failed leaves the dialog open: it goes, so that the test goes on.
            if (form->isVisible()) form->CancelBtnClick();
        });
        Trigger("OptionsPreferencesAction");
        EXPECT_TRUE(applied) << "the dialog applied the change and closed";
    }
    sessiontest::FakeDirectoryLink FDirectory;
    std::optional<TScopedService<IDirectoryLink>> FDirectoryService;
};

TEST_F(DirectorySecondarySort, EqualLastNamesFollowTheSecondarySortAppliedInPreferences) {
    ASSERT_NO_FATAL_FAILURE(StartWithPreferencesRight());
    TDirectoryListView& list = List();
    ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().rowCount() > 10; }, kStepWaitMs))
        << "the logged-in tab shows the directory";
    // Two Smiths: by first name Adams sorts first, by number Zed does.
    const QString zed = ContactRef("01");
    const QString adams = ContactRef("02");
    AddAtServer("01", "Smith", "Zed", "01632960981");
    AddAtServer("02", "Smith", "Adams", "01632960982");
    ASSERT_TRUE(platform::pumpUntil([&] { return Named(zed) && Named(adams); }, kStepWaitMs));
    const auto zedFirst = [&] { return list.Model().RowOfContact(zed) < list.Model().RowOfContact(adams); };
    EXPECT_FALSE(zedFirst()) << "sorted by the first name";

    ASSERT_NO_FATAL_FAILURE(SetLastNameSecondary(QStringLiteral("Number")));
    EXPECT_TRUE(platform::pumpUntil(zedFirst, kStepWaitMs)) << "sorted by the number";
    ASSERT_NO_FATAL_FAILURE(SetLastNameSecondary(QStringLiteral("First Name")));
    EXPECT_TRUE(platform::pumpUntil([&] { return !zedFirst(); }, kStepWaitMs)) << "by the first name again";
    // Without the database the logout saves nothing, and asks nothing.
    FDirectoryService.reset();
    Finish();
}

// The operator's preferences stored at the server link the last name to the number: the directory is in
// that order from the login on.
TEST_F(DirectorySecondarySort, TheStoredSecondarySortOrdersTheDirectoryFromTheLogin) {
    Server->Scenario().Configuration["userPreferences"] =
        QJsonArray{QJsonObject{{"pkid", "PK-PREFS"},
                               {"userUnique", "AG0001"},
                               {"dataUnique", ""},
                               {"dataType", "PREFS"},
                               {"dataValue", "<UserPreferences><SecondarySort Last--20--Name=\"Number\"/>"
                                             "</UserPreferences>"}}};
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TDirectoryListView& list = List();
    ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().rowCount() > 10; }, kStepWaitMs));
    const QString zed = ContactRef("01");
    const QString adams = ContactRef("02");
    AddAtServer("01", "Smith", "Zed", "01632960981");
    AddAtServer("02", "Smith", "Adams", "01632960982");
    ASSERT_TRUE(platform::pumpUntil([&] { return Named(zed) && Named(adams); }, kStepWaitMs));
    EXPECT_LT(list.Model().RowOfContact(zed), list.Model().RowOfContact(adams)) << "sorted by the number";
    Finish();
}

} // namespace
