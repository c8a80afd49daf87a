/*
 * Checks the display columns of a contact list, the lists that hold them, and two smaller keyed
 * lists for display order and call colours. Columns take their flags from caption and field name,
 * and their availability from a fake services object that works from the moment it is constructed,
 * without being passed to them. The column lists are given plain pointers, so the fixture keeps
 * the columns alive while a test adds, removes and re-adds them. Change callbacks are counted to
 * pin down when a list notifies and how a hold merges several changes into one.
 */
#include "SessionModelTestSupport.h"

#include "session/model/QCallColour.h"

#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

using namespace sessiontest;

namespace {

// A contact property known by its field name alone.
struct Property : IContactProperty {
    explicit Property(QString n) : Name(std::move(n)) {}
    QString FieldName() const override { return Name; }
    QString Name;
};

class DisplayColumnTest : public MessageTableTest {
protected:
    TDisplayColumn* Make(uint8_t type, const QString& field, const QString& caption,
                         const QString& def = {}) {
        // The caller gets a plain pointer and ownership stays in FOwned. The fixture outlives the
        // lists local to a test body, so a list never refers to a destroyed column, and a column
        // taken out of a list can be added again.
        FOwned.push_back(std::make_unique<TDisplayColumn>(type, true, def, field, caption));
        return FOwned.back().get();
    }
    // The first-name and e-mail columns, added to the list.
    std::pair<TDisplayColumn*, TDisplayColumn*> FirstNameAndMail(TDisplayColumnList& list) {
        TDisplayColumn* first = Make(0, "FIRST_NAME", strFIRST_NAME_TEXT);
        TDisplayColumn* mail = Make(9, "EMAIL", "E-mail");
        list.Add(first);
        list.Add(mail);
        return {first, mail};
    }
    std::vector<std::unique_ptr<TDisplayColumn>> FOwned;
};

TEST_F(DisplayColumnTest, FlagsFollowTheCaptionAndPhoneticTypeTheFieldName) {
    struct Row {
        QString Caption;
        bool Display, SideBar, PreDefined;
    };
    // The rows cover four outcomes: hidden everywhere, shown but kept out of the side bar, shown
    // in both and predefined, and shown in both without being predefined.
    const Row rows[] = {
        {strKEYWORD_TEXT, false, false, false},      {strQUICK_SEARCH_TEXT, false, false, false},
        {strCONTACT_TYPE_TEXT, false, false, false}, {strNUMBER_TEXT, true, false, false},
        {strPHONE_TYPE_TEXT, true, false, false},    {strCOMPANY_TEXT, true, true, true},
        {strUSERFIELD2_TEXT, true, true, true},      {strLAST_NAME_TEXT, true, true, false},
    };
    for (const Row& row : rows) {
        // The field name is left empty, so the flags checked below can only come from the caption;
        // the same type 6 is used for each row.
        TDisplayColumn column(6, true, {}, {}, row.Caption);
        EXPECT_EQ(column.DisplayField, row.Display) << row.Caption.toStdString();
        EXPECT_EQ(column.SideBarField, row.SideBar) << row.Caption.toStdString();
        EXPECT_EQ(column.PreDefinedField, row.PreDefined) << row.Caption.toStdString();
        EXPECT_EQ(column.DisplayCaption, row.Caption);
    }
    // The caption "x" is none of the known ones, and the field name is in lower case, so the match
    // that gives 'L' ignores case.
    TDisplayColumn last(1, true, {}, "alternate_last_name", "x");
    EXPECT_EQ(last.PhoneticType, QChar('L'));
    EXPECT_TRUE(last.Indexed);
    TDisplayColumn keyword(7, true, {}, "KEYWORD", "y");
    EXPECT_TRUE(keyword.Indexed);
    EXPECT_TRUE(keyword.PhoneticType.isNull());
}

TEST_F(DisplayColumnTest, IconColumnsFollowTheSessionFeatures) {
    const int32_t image = 4;
    TBmpDisplayColumn calendar(strICON_CALENDAR_TEXT, &image);
    TBmpDisplayColumn user(strICON_USER_PRESENCE_TEXT, &image);
    EXPECT_EQ(calendar.GetImageIndex(), 4);
    // Before a session exists every column is available.
    EXPECT_TRUE(calendar.IsAvailable());
    EXPECT_TRUE(user.IsAvailable());
    // The two questions differ before a session exists: IsAvailable says yes to everything, while
    // IsFeatureAvailable already says no for the user presence icon.
    EXPECT_FALSE(user.IsFeatureAvailable());

    FakeDisplayColumnServices services;
    services.Session = [] { return true; };
    services.Calendar = [] { return false; };
    EXPECT_FALSE(calendar.IsAvailable());
    EXPECT_FALSE(calendar.CanSort());
    EXPECT_FALSE(user.IsAvailable());
    services.Calendar = [] { return true; };
    EXPECT_TRUE(calendar.IsAvailable());
}

// Turning one feature off takes away its own icon only; the user presence icon is never offered.
TEST_F(DisplayColumnTest, EachIconColumnFollowsItsOwnFeature) {
    const int32_t image = 0;
    TBmpDisplayColumn defaultPresence(strICON_DEFAULT_PRESENCE_TEXT, &image),
        whisper(strICON_WHISPER_PAGE_TEXT, &image), calendar(strICON_CALENDAR_TEXT, &image),
        alternates(strICON_ALTERNATES_TEXT, &image), notes(strICON_INFORMATION_TEXT, &image),
        user(strICON_USER_PRESENCE_TEXT, &image);
    // The first four icons stand in the same order as the features below, because one index is
    // used for both. Reordering one array alone would break the expectations. The last two icons,
    // notes and user, have no feature to switch.
    const TBmpDisplayColumn* icons[] = {&defaultPresence, &whisper, &calendar, &alternates, &notes, &user};
    FakeDisplayColumnServices services;
    std::function<bool()>* features[] = {&services.DefaultPresence, &services.Paging, &services.Calendar,
                                         &services.Alternates};
    services.Session = [] { return true; };
    for (size_t off = 0; off < std::size(features); ++off) {
        // Each callback stores its own copy of the flag, so it keeps its answer after the loop
        // moves on. With off at 2, the callbacks for 0, 1 and 3 answer true and the one for
        // Calendar answers false.
        for (size_t i = 0; i < std::size(features); ++i)
            *features[i] = [on = i != off] { return on; };
        for (size_t i = 0; i < std::size(icons); ++i) {
            // With off at 2, calendar (2) and user (5) are expected to be unavailable and the
            // other four available. The notes icon sits at 4, which off never reaches, so it is
            // expected in each round.
            const bool expected = i != off && icons[i] != &user;
            EXPECT_EQ(icons[i]->IsAvailable(), expected) << off << " " << icons[i]->Caption.toStdString();
            EXPECT_EQ(icons[i]->IsFeatureAvailable(), expected)
                << off << " " << icons[i]->Caption.toStdString();
            EXPECT_EQ(icons[i]->IsDisplayField(), expected) << off << " " << icons[i]->Caption.toStdString();
        }
    }
    // Before the session exists only the feature tests still say no.
    services.Session = [] { return false; };
    EXPECT_TRUE(whisper.IsAvailable());
    EXPECT_TRUE(user.IsAvailable());
    // The last round, with off at 3, left Alternates answering false, and that answer still stands
    // here although the session is gone.
    EXPECT_FALSE(alternates.IsFeatureAvailable());
    EXPECT_EQ(notes.GetColumnType(), 6);
    EXPECT_FALSE(notes.Sortable);
}

TEST_F(DisplayColumnTest, ChangesNotifyOnceWhileHeld) {
    TDisplayColumnList list;
    int notified = 0;
    list.OnChange = [&](TNotifyChangeList* sender) {
        EXPECT_EQ(sender, &list);
        ++notified;
    };
    TDisplayColumn* a = Make(0, "FIRST_NAME", strFIRST_NAME_TEXT);
    list.Add(a);
    list.Insert(0, Make(1, "LAST_NAME", strLAST_NAME_TEXT));
    list.Extract(a);
    // The column is already out, so a second Extract gives null and does not notify: the three
    // notifications are for Add, Insert and the first Extract.
    EXPECT_EQ(list.Extract(a), nullptr);
    EXPECT_EQ(notified, 3);

    notified = 0;
    list.BeginUpdate();
    for (int i = 0; i < 10; ++i)
        list.Add(a);
    // The same column was added ten times, which the list accepts. These ten additions, the Delete
    // and the Clear are twelve calls under one hold, and they end in a single notification.
    list.Delete(0);
    list.Clear();
    EXPECT_EQ(notified, 0);
    list.EndUpdate();
    EXPECT_EQ(notified, 1);
    // Clear left the list empty, so even index 0 is out of range and throws.
    EXPECT_THROW(list.Delete(0), EListError);

    // Nested holds: only releasing the last one notifies.
    notified = 0;
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add(a);
    list.EndUpdate();
    EXPECT_EQ(notified, 0);
    // One of the two holds is still open, which is why the addition has not been reported yet.
    EXPECT_EQ(list.UpdateCount(), 1);
    list.EndUpdate();
    EXPECT_EQ(notified, 1);
    // Clearing notifies for each removed item, and not at all when empty.
    list.Add(a);
    // The list now holds the same column twice, once from the nested hold and once from the
    // addition just made, so the Clear below notifies twice. The counter is reset after that
    // addition to leave it out.
    notified = 0;
    list.Clear();
    EXPECT_EQ(notified, 2);
    list.Clear();
    EXPECT_EQ(notified, 2);
}

TEST_F(DisplayColumnTest, TwoLineListNotifiesOncePerBulkChange) {
    TMultiLineDisplayColumnList lines;
    int notified = 0;
    lines.OnChange = [&](TMultiLineDisplayColumnList*) { ++notified; };
    TDisplayColumn* a = Make(0, "FIRST_NAME", strFIRST_NAME_TEXT);
    // The callback is set on the outer list only, yet a change made directly in one of its lines
    // reaches it.
    lines.SecondLine().Add(a);
    EXPECT_EQ(notified, 1);
    // The hold on the outer list covers both lines: one addition to the first and one Clear of the
    // second raise the count from 1 to 2, not to 3.
    lines.BeginUpdate();
    lines.FirstLine().Add(a);
    lines.SecondLine().Clear();
    lines.EndUpdate();
    EXPECT_EQ(notified, 2);
    // Releasing the outer hold must release the line's own hold too, or later changes to that line
    // would stay unreported.
    EXPECT_EQ(lines.FirstLine().UpdateCount(), 0);
}

TEST_F(DisplayColumnTest, LookUpsTrimAndIgnoreCase) {
    TDisplayColumnList list;
    list.Add(Make(3, "COMPANY_NAME", strCOMPANY_TEXT));
    list.Add(Make(1, "LAST_NAME", strLAST_NAME_TEXT));
    EXPECT_EQ(list.IndexOfColumn("  last name "), 1);
    EXPECT_EQ(list.IndexOfFieldName("company_name"), 0);
    EXPECT_EQ(list.FindColumn("Surname"), nullptr);
    // An empty caption matches nothing and gives -1 instead of the first column.
    EXPECT_EQ(list.IndexOfColumn(""), -1);
}

TEST_F(DisplayColumnTest, SetColumnHeaderRenamesByCaptionAndSetsTheListWidth) {
    TDisplayColumnList list;
    TDisplayColumn* company = Make(3, "COMPANY_NAME", strCOMPANY_TEXT);
    TDisplayColumn* last = Make(1, "LAST_NAME", strLAST_NAME_TEXT);
    list.Add(company);
    list.Add(last);
    // The text before the arrow selects the column by caption, ignoring case, and the text after
    // it becomes the header. The width is set on that column alone: the other one still has 100 at
    // the end of the test.
    EXPECT_TRUE(list.SetColumnHeader("company->Organisation"));
    EXPECT_EQ(company->DisplayCaption, "Organisation");
    EXPECT_EQ(company->DirectoryWidth, 150);
    EXPECT_EQ(company->AlternateWidth, 150);
    EXPECT_EQ(list.IndexOfHeader(" organisation"), 0);
    // Lookup by header compares the current header, so the old caption no longer finds the column
    // after the rename. SetColumnHeader goes by the caption, which the rename leaves alone, so the
    // column can still be reset below.
    EXPECT_EQ(list.FindColumnByHeader("Company"), nullptr);
    // A bare caption resets the header to the caption itself.
    EXPECT_TRUE(list.SetColumnHeader("Company"));
    EXPECT_EQ(company->DisplayCaption, strCOMPANY_TEXT);
    EXPECT_FALSE(list.SetColumnHeader("Surname->X"));
    EXPECT_FALSE(list.SetColumnHeader(""));
    EXPECT_EQ(last->DirectoryWidth, 100);
    EXPECT_EQ(list.GetFieldsCommaText(), "Company,Last Name");
    EXPECT_EQ(TDisplayColumnList().GetColumnWidth(), 0);
}

TEST_F(DisplayColumnTest, SetSecondarySortFallsBackAndReportsOnlyChangesFromTheDefault) {
    TSecondarySortList sorts;
    // The last argument is the caption of the column's default secondary sort. First name and
    // company default to last name, and last name defaults to first name.
    TDisplayColumn* first = Make(0, "FIRST_NAME", strFIRST_NAME_TEXT, strLAST_NAME_TEXT);
    TDisplayColumn* last = Make(1, "LAST_NAME", strLAST_NAME_TEXT, strFIRST_NAME_TEXT);
    TDisplayColumn* company = Make(3, "COMPANY_NAME", strCOMPANY_TEXT, strLAST_NAME_TEXT);
    sorts.Add(first);
    sorts.Add(last);
    sorts.Add(company);

    // Unknown secondary: last name, or company for the last-name column itself.
    EXPECT_EQ(sorts.SetSecondarySort(strLAST_NAME_TEXT, "Nothing"), "Last Name=Company");
    EXPECT_EQ(last->SecondarySortColumn, company);
    // The fallback for an unknown name is last name, which is already this column's default, so
    // there is no difference to report and the text is empty. The link itself is still set.
    EXPECT_EQ(sorts.SetSecondarySort(strFIRST_NAME_TEXT, "Nothing"), "");
    EXPECT_EQ(first->SecondarySortColumn, last);
    // Both names are matched without regard to case, and the returned pair uses the columns' own
    // captions.
    EXPECT_EQ(sorts.SetSecondarySort("company", "first name"), "Company=First Name");
    EXPECT_EQ(company->SecondarySortColumn, first);
    // Company has type 3 and now sorts by first name, which has type 0. No column in the list has
    // type 20, and the answer for it is 1, the type of the last-name column.
    EXPECT_EQ(sorts.GetSecondarySortType(3), 0);
    EXPECT_EQ(sorts.GetSecondarySortType(20), 1);
    // An empty or unknown primary column has nothing to change, so the result is empty even though
    // the secondary column exists.
    EXPECT_EQ(sorts.SetSecondarySort("", strLAST_NAME_TEXT), "");
    EXPECT_EQ(sorts.SetSecondarySort("Room", strLAST_NAME_TEXT), "");

    // The defaults replace the links set above: company goes back from first name to last name,
    // and last name from company to first name.
    sorts.SetupDefaultSecondarySorts();
    EXPECT_EQ(company->SecondarySortColumn, last);
    EXPECT_EQ(last->SecondarySortColumn, first);

    // Without a default of its own a column sorts by last name, and the last-name column by company.
    TSecondarySortList bare;
    TDisplayColumn* department = Make(4, "DEPARTMENT", strDEPARTMENT_TEXT);
    TDisplayColumn* surname = Make(1, "LAST_NAME", strLAST_NAME_TEXT);
    TDisplayColumn* organisation = Make(3, "COMPANY_NAME", strCOMPANY_TEXT);
    bare.Add(department);
    bare.Add(surname);
    bare.Add(organisation);
    bare.SetupDefaultSecondarySorts();
    EXPECT_EQ(department->SecondarySortColumn, surname);
    EXPECT_EQ(surname->SecondarySortColumn, organisation);
    EXPECT_EQ(organisation->SecondarySortColumn, surname);
    // The last-name column (1) is linked to company (3), and department (4) to last name (1).
    EXPECT_EQ(bare.GetSecondarySortType(1), 3);
    EXPECT_EQ(bare.GetSecondarySortType(4), 1);
    // A changed link is reported even though the column has no default at all.
    EXPECT_EQ(bare.SetSecondarySort(strDEPARTMENT_TEXT, strCOMPANY_TEXT), "Department=Company");
    EXPECT_EQ(bare.GetSecondarySortType(4), 3);
    // Without the fallback column nothing changes.
    TSecondarySortList lone;
    TDisplayColumn* only = Make(4, "DEPARTMENT", strDEPARTMENT_TEXT);
    lone.Add(only);
    // The list has neither a column called "Nothing" nor a last-name column to fall back on, so
    // the link stays null and there is nothing to report.
    EXPECT_EQ(lone.SetSecondarySort(strDEPARTMENT_TEXT, "Nothing"), "");
    EXPECT_EQ(only->SecondarySortColumn, nullptr);
}

TEST_F(DisplayColumnTest, AlternatePropertyFollowsTheContactProperty) {
    Property first("first_name"), alternate("ALTERNATE_FIRST_NAME"), email("EMAIL");
    FakeDisplayColumnServices services;
    // Only one alternate name is known here, so the e-mail column must end with a null alternate.
    // The property bound below is called "first_name" in lower case, yet the lookup has to arrive
    // in upper case to match.
    services.Property = [&](const QString& name) -> IContactProperty* {
        return name == "ALTERNATE_FIRST_NAME" ? &alternate : nullptr;
    };
    TDisplayColumnList list;
    auto [column, mail] = FirstNameAndMail(list);
    column->SetContactProperty(&first);
    EXPECT_EQ(column->AlternateProperty, &alternate);
    mail->SetContactProperty(&email);
    EXPECT_EQ(mail->AlternateProperty, nullptr);

    mail->Indexed = true;
    // Clearing drops the flag that was set by hand on the e-mail column but leaves the first-name
    // column indexed.
    list.ClearIndexed();
    EXPECT_FALSE(mail->Indexed);
    EXPECT_TRUE(column->Indexed);
    list.MarkIndexed("email");
    list.MarkInDatabase("EMAIL");
    EXPECT_TRUE(mail->Indexed);
    EXPECT_TRUE(mail->InDatabase);
}

// The server's field names may come padded: the column that a padded name was bound to still finds its
// alternate property and keeps or gains its index flags, as the unpadded name would.
TEST_F(DisplayColumnTest, APaddedFieldNameIsTheFieldItNames) {
    Property alternateFirst("ALTERNATE_FIRST_NAME"), alternateLast("ALTERNATE_LAST_NAME"),
        alternateDepartment("ALTERNATE_DEPARTMENT");
    FakeDisplayColumnServices services;
    QStringList asked;
    services.Property = [&](const QString& name) -> IContactProperty* {
        // Each requested name is noted, which lets the test check that the lookup is skipped for
        // fields without an alternate, and not merely that it finds nothing.
        asked << name;
        for (Property* p : {&alternateFirst, &alternateLast, &alternateDepartment})
            if (p->Name == name) return p;
        return nullptr;
    };
    struct Case {
        QString Field;
        IContactProperty* Alternate;
    };
    // White space around a name, tabs included, is ignored, and so is case. The space inside
    // "FIRST NAME" is not turned into an underscore, so that name is a different field and has no
    // alternate.
    const Case cases[] = {
        {" FIRST_NAME ", &alternateFirst},
        {"\tlast_name", &alternateLast},
        {"Department  ", &alternateDepartment},
        {" EMAIL ", nullptr},
        {"FIRST NAME", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field.toStdString());
        Property property(c.Field);
        // The column's own field is FIRST_NAME in each case, so an alternate for the last name or
        // department can only come from the bound property.
        TDisplayColumn column(0, true, {}, "FIRST_NAME", strFIRST_NAME_TEXT);
        column.SetContactProperty(&property);
        EXPECT_EQ(column.AlternateProperty, c.Alternate);
        // Binding null must not cause a lookup either: the five cases together ask for exactly
        // three names.
        column.SetContactProperty(nullptr);
    }
    EXPECT_EQ(asked, (QStringList{"ALTERNATE_FIRST_NAME", "ALTERNATE_LAST_NAME", "ALTERNATE_DEPARTMENT"}));

    Property first(" FIRST_NAME "), mail("EMAIL  ");
    TDisplayColumnList list;
    auto [firstColumn, mailColumn] = FirstNameAndMail(list);
    firstColumn->SetContactProperty(&first);
    mailColumn->SetContactProperty(&mail);
    list.ClearIndexed();
    EXPECT_TRUE(firstColumn->Indexed) << "the first name is always indexed";
    EXPECT_FALSE(mailColumn->Indexed);
    list.MarkIndexed("Email");
    list.MarkInDatabase("EMAIL");
    EXPECT_TRUE(mailColumn->Indexed);
    EXPECT_TRUE(mailColumn->InDatabase);
}

TEST(IntSearchListTest, EqualKeysGoAfterTheExistingOnes) {
    TObject a, b, c;
    TCustomIntSearchList list;
    // Add returns -1 when the entry goes to the end and the insertion index otherwise. Key 5
    // enters an empty list (-1), key 3 goes in front of it (0), and the second 5 lands after the
    // first, again at the end (-1).
    EXPECT_EQ(list.Add(5, &a), -1);
    EXPECT_EQ(list.Add(3, &b), 0);
    EXPECT_EQ(list.Add(5, &c), -1);
    EXPECT_EQ(list.GetKey(0), 3);
    EXPECT_EQ(list.GetObject(1), &a);
    EXPECT_EQ(list.GetObject(2), &c);
    // With equal keys the first of them is found: the keys are 3, 5, 5, so 5 gives 1. An absent
    // key gives -1.
    EXPECT_EQ(list.IndexOf(5), 1);
    EXPECT_EQ(list.IndexOf(4), -1);
    EXPECT_EQ(list.IndexOfObject(&c), 2);
    list.Delete(0);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_THROW(list.GetObject(2), EListError);

    TDisplayOrderList order;
    order.AddEntry("b", 2, &b);
    order.AddEntry("a", 1, &a);
    // The entries were added as 2 and then 1, but the integer index is ordered by number, so the
    // object with number 1 comes first.
    EXPECT_EQ(order.IntIndex().GetObject(0), &a);
    // Deleting by the position of the name must remove the matching entry from the integer index
    // as well, or the two would no longer agree.
    order.DeleteEntry(order.IndexOf("a"));
    EXPECT_EQ(order.GetCount(), 1);
    EXPECT_EQ(order.IntIndex().GetCount(), 1);
    EXPECT_EQ(order.IntIndex().GetObject(0), &b);
}

TEST(QCallColourTest, CountFollowsPairsThatHaveAColour) {
    // The count is static and shared by the whole program, so the test compares with its starting
    // value instead of assuming 0.
    const int before = TQCallColour::SetColourCount();
    {
        TQCallColoursList list;
        auto* q2 = new TQCallColour;
        auto* q1 = new TQCallColour;
        EXPECT_EQ(q1->Colour(), clNone);
        EXPECT_EQ(q1->SecondColour, clNone);
        q1->SetColour(255);
        q1->SetColour(65280); // colour to colour: no change of the count
        q2->SetColour(255);
        EXPECT_EQ(TQCallColour::SetColourCount(), before + 2);
        // Setting clNone on a pair that had a colour lowers the count by one, which leaves only
        // the pair of q1 counted.
        q2->SetColour(clNone);
        EXPECT_EQ(TQCallColour::SetColourCount(), before + 1);
        q1->SetColour(clNone);
        list.Add("Q2", q2);
        list.Add("Q1", q1);
        auto* again = new TQCallColour;
        list.Add("Q1", again);
        // The list is ordered by name although Q2 was added first. A repeated name is accepted and
        // goes after the existing one, giving q1, again, q2.
        EXPECT_EQ(list.GetItem(0), q1);
        EXPECT_EQ(list.GetItem(1), again);
        EXPECT_EQ(list.GetItem(2), q2);
        list.ClearColours();
        EXPECT_EQ(list.GetCount(), 0);
    }
    EXPECT_EQ(TQCallColour::SetColourCount(), before);
}

} // namespace
