// The contact the operator chose in the directory list while contacts are filed into it: a contact added at
// the server joins the operator's directory and the list counts its rows again. The row the operator chose
// may now show another contact; Enter then would call the wrong person. The choice must stay on the
// contact chosen, wherever its row went, or be dropped, never move to another contact.

#include "ReadyOperatorWindow.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "core/ServiceRegistry.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using windowtest::kStepWaitMs;

class DirectoryChosenContact : public windowtest::ReadyOperatorWindow {
protected:
    TDirectoryListView& List() { return Window().DirectoryArea().MainFrame()->ListView(); }
    QString ChosenRef() {
        const TCustomContactRepository* chosen = List().Model().ContactAt(List().SelectedRow());
        return chosen ? chosen->ContactRef : QString();
    }
    // A contact with a number in the operator's own directory group, named to sort before every other.
    void AddAtServer(const QString& contact) {
        Push({QJsonObject{{"kind", "configurationChange"},
                          {"state", "add"},
                          {"recordKind", "contactDetails"},
                          {"record", QJsonObject{{"contactRef", contact},
                                                 {"contactType", 1},
                                                 {"field3", "Aaberg"},
                                                 {"field4", "Ada"},
                                                 {"field5", "Reception"}}}},
              QJsonObject{{"kind", "configurationChange"},
                          {"state", "add"},
                          {"recordKind", "contactNumber"},
                          {"record", QJsonObject{{"numberRef", "{8D3F2174-0A01-4C1B-9E3D-5E6F00001234}"},
                                                 {"contactRef", contact},
                                                 {"numberType", 1},
                                                 {"number", "01632960999"}}}},
              QJsonObject{{"kind", "configurationChange"},
                          {"state", "add"},
                          {"recordKind", "dirGroupNumber"},
                          {"record", QJsonObject{{"groupNumberRef", "AF514396-0A01-4C1B-9E3D-5E6F00001234"},
                                                 {"contactRef", contact},
                                                 {"groupRef", "9E403285-0001-4C1B-9E3D-5E6F00001234"}}}}});
    }
};

// The full directory shown, a contact chosen a few rows down; the added contact is filed above it, so each
// row from its own down shows the contact that was one row up.
TEST_F(DirectoryChosenContact, AContactFiledAboveTheChosenOneLeavesTheChoiceOnItsContact) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TDirectoryListView& list = List();
    ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().rowCount() > 10; }, kStepWaitMs))
        << "the logged-in tab shows the directory";
    const int32_t rowsBefore = list.Model().rowCount();
    list.setFocus();
    list.SelectRow(3);
    const QString chosen = ChosenRef();
    ASSERT_FALSE(chosen.isEmpty());

    const QString added = QStringLiteral("6B1D0F52-0A01-4C1B-9E3D-5E6F00001234");
    AddAtServer(added);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            TCustomContactRepository* row =
                G_ContactRepositoryList ? G_ContactRepositoryList->Find(added) : nullptr;
            IContactIndex* own = GP_Service<IDirectoryIndexes>().OwnDirectory();
            return row && own && own->Contains(row) && list.Model().rowCount() == rowsBefore + 1;
        },
        kStepWaitMs))
        << "the added contact reached the list: " << list.Model().rowCount() << " rows of " << rowsBefore;
    QCoreApplication::processEvents();
    ASSERT_LT(list.Model().RowOfContact(added), list.Model().RowOfContact(chosen))
        << "the added contact is filed above the chosen one";

    // Dropping the choice would be safe; showing another contact as chosen is not.
    const QString now = ChosenRef();
    EXPECT_TRUE(now.isEmpty() || now == chosen)
        << "the choice moved from " << chosen.toStdString() << " to " << now.toStdString();
    EXPECT_EQ(now, chosen) << "the operator's choice stays on the contact chosen";
    if (now == chosen) EXPECT_EQ(list.SelectedRow(), list.Model().RowOfContact(chosen));
    Finish();
}

} // namespace
