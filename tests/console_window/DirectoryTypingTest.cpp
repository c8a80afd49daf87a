// Typing in a directory tab's search edits in filter mode, against the search thread: whichever way the
// edit takes a key (a character at the end of its text, which searches before the edit lays the text out,
// one in the middle, one over a selection, a deletion, one into a second edit while the first holds text),
// the list ends up showing exactly the contacts whose fields begin with the edits' texts.

#include "console_window/DirectoryFrame.h"

#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "directory/ContactSortList.h"
#include "directory/DirectoryPreferences.h"
#include "directory/SearchInfo.h"
#include "directory/SearchThread.h"
#include "platform/Messages.h"
#include "session/ui/DirectoryUI.h"
#include "settings/DisplayColumnCatalogue.h"
#include "settings/PreferenceServices.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kTypingWaitMs = 20000;

// The console UI port's directory calls, as the window routes them: to the tab that shows the list.
class TTypingDirectoryUI final : public IDirectoryUI {
public:
    void SetupDirectoryPanes() override {}
    void SetupSpeedDialVisibility() override {}
    void RepaintDirectoryRows(const QString&, const TDirectoryRowKey&, int32_t, int32_t, int32_t) override {}
    void FocusDirectoryResult(const QString&) override {}
    void ShowDirectoryRows(const QString& listName, int32_t rowCount) override {
        if (Frame && listName == Frame->ListName()) Frame->ShowRows(rowCount);
    }
    TDirectoryFrame* Frame = nullptr;
};

class DirectoryTyping : public ::testing::Test {
protected:
    DirectoryTyping() {
        for (const TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns})
            for (int i = 0; i < list->Count(); ++i)
                Columns.Add(list->Columns(i));
        const char* const last[] = {"Walker", "Wallace", "Waters", "Webb",
                                    "White",  "Whitley", "Wood",   "Taylor"};
        const char* const first[] = {"Ann", "Bram", "Chloe", "Dev"};
        for (int i = 0; i < 64; ++i) {
            auto row = std::make_unique<TContactRepository>(QStringLiteral("CREF-%1").arg(i));
            row->SetContactType(1);
            row->SetField(cfLastName, QString::fromLatin1(last[i % std::size(last)]));
            row->SetField(cfFirstName, QString::fromLatin1(first[(i / 8) % std::size(first)]));
            auto phone = std::make_unique<TPhoneDisplayObject>(row.get(), 1);
            phone->SetNumber(QString::number(2000 + i));
            row->Phones().AddNumber(phone);
            Filing.push_back(row.get());
            Rows.push_back(std::move(row));
        }
        Index.AddContacts(Filing);
        (void)Index.FieldList(1);
        Thread.start();
        Host.Catalogue = &Columns;
        Host.Thread = &Thread;
        Host.FilterMode = [] { return true; };
        Frame = std::make_unique<TDirectoryFrame>(Host, QStringLiteral("ALL"), QStringLiteral("TypingList"));
        Frame->resize(900, 500);
        Record.Data_Value = QStringLiteral(
            "<Directory><SearchFields DefaultSortOrder=\"Last Name\"><Field>Last Name</Field><Field>First "
            "Name</Field></SearchFields><Columns><Column Name=\"Last Name\" Size=\"120\" Line2Column=\"\"/>"
            "<Column Name=\"First Name\" Size=\"110\" Line2Column=\"\"/></Columns></Directory>");
        Record.InitialiseXML();
        Frame->SetEnvironment(&Record, &Index, QStringLiteral("Full Directory"), QString(), nullptr, true);
        Ui.Frame = Frame.get();
        Frame->show();
        Frame->SetupControls(true);
        Frame->StartSearch(true);
    }
    ~DirectoryTyping() override {
        Ui.Frame = nullptr;
        Frame.reset();
    }

    // The contacts whose last and first names begin with the texts (an empty text: any).
    int32_t Matching(const QString& lastName, const QString& firstName) const {
        int32_t count = 0;
        for (const auto& row : Rows)
            if (row->Field(cfLastName).startsWith(lastName, Qt::CaseInsensitive) &&
                row->Field(cfFirstName).startsWith(firstName, Qt::CaseInsensitive))
                ++count;
        return count;
    }
    // Whether the list shows those contacts alone, and no search is left to come.
    bool Shows(const QString& lastName, const QString& firstName) {
        const TDirectoryListModel& model = Frame->ListView().Model();
        if (Thread.HasWaitingRequest() || model.rowCount() != Matching(lastName, firstName)) return false;
        for (int32_t row = 0; row < model.rowCount(); ++row) {
            const TCustomContactRepository* contact = model.ContactAt(row);
            if (!contact || !contact->Field(cfLastName).startsWith(lastName, Qt::CaseInsensitive) ||
                !contact->Field(cfFirstName).startsWith(firstName, Qt::CaseInsensitive))
                return false;
        }
        return true;
    }

    TStringConstantsForm Messages{nullptr};
    TDisplayColumnCatalogue Catalogue;
    TCustomDisplayColumnList Columns;
    std::vector<std::unique_ptr<TContactRepository>> Rows;
    std::vector<TCustomContactRepository*> Filing;
    TContactSortList Index{QStringLiteral("Default Search")};
    TTypingDirectoryUI Ui;
    TScopedService<IDirectoryUI> UiService{&Ui};
    TSearchThread Thread{TSearchSettings{QStringLiteral("Default Search"), {}, false, {}}};
    TDirectoryFrameHost Host;
    TXMLDirGroupPreferences Record;
    std::unique_ptr<TDirectoryFrame> Frame;
};

TEST_F(DirectoryTyping, TheListFollowsTheEditsWhicheverWayTheyTakeAKey) {
    QLineEdit* lastName = Frame->SearchEdit(1);
    QLineEdit* firstName = Frame->SearchEdit(2);
    ASSERT_TRUE(platform::pumpUntil([&] { return Shows(QString(), QString()); }, kTypingWaitMs));
    ASSERT_EQ(Frame->ListView().Model().rowCount(), 64);
    struct TStep {
        const char* Name;
        std::function<void()> Type;
        const char* LastName; // the edits' texts after the step
        const char* FirstName;
    };
    const TStep steps[] = {
        {"a first letter", [&] { QTest::keyClick(lastName, Qt::Key_W); }, "w", ""},
        {"letters at the end", [&] { QTest::keyClicks(lastName, QStringLiteral("hit")); }, "whit", ""},
        {"one more at the end", [&] { QTest::keyClick(lastName, Qt::Key_E); }, "white", ""},
        {"a deletion", [&] { QTest::keyClick(lastName, Qt::Key_Backspace); }, "whit", ""},
        {"a letter in the middle",
         [&] {
             lastName->setCursorPosition(1);
             QTest::keyClick(lastName, Qt::Key_A);
         },
         "wahit", ""},
        {"a letter over a selection",
         [&] {
             lastName->setSelection(2, 3);
             QTest::keyClick(lastName, Qt::Key_L);
         },
         "wal", ""},
        {"the first name's edit while the last name's holds text",
         [&] { QTest::keyClick(firstName, Qt::Key_B); }, "", "b"},
        {"a letter at the end of the first name", [&] { QTest::keyClick(firstName, Qt::Key_R); }, "", "br"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Type();
        EXPECT_EQ(lastName->text().toStdString(), step.LastName);
        EXPECT_EQ(firstName->text().toStdString(), step.FirstName);
        const QString last = QString::fromLatin1(step.LastName);
        const QString first = QString::fromLatin1(step.FirstName);
        EXPECT_TRUE(platform::pumpUntil([&] { return Shows(last, first); }, kTypingWaitMs))
            << Frame->ListView().Model().rowCount() << " rows shown, " << Matching(last, first) << " match";
        // The rows of a keystroke are chosen in from the first.
        if (Matching(last, first) > 0) EXPECT_EQ(Frame->ListView().SelectedRow(), 0);
    }
}

} // namespace
