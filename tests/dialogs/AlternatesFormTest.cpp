// The alternates form on its own: what Add and Replace refuse and with which texts, the button states,
// the 500 limit, and what reaches the caller's lists on OK (and nothing on Cancel or OK without a change);
// then the contact details form's "..." buttons handing their field's alternates to it.

#include "DialogsTestSupport.h"

#include "core/StringConstants.h"
#include "dialogs/AlternatesForm.h"
#include "dialogs/ContactDetailsForm.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

using dialogstest::DialogTest;

// Drives the alternates form through its own widgets and checks what it shows, refuses and hands
// back. The fixture swaps the form's message and question boxes for callbacks that record their
// texts, so no test waits for a person. SetEnvironment gives the form the caller's two lists;
// edits stay inside the form until OK writes them back, which is why the tests compare the lists
// before and after. The last test reaches the same form through the contact details form, where a
// callback plays the operator.
std::unique_ptr<TWorkingKeyword> Stored(const QString& text, const QString& itemRef, const char* property) {
    auto entry = std::make_unique<TWorkingKeyword>();
    entry->Text = text;
    entry->StoredValue = text;
    entry->ItemRef = itemRef;
    entry->PropertyName = QLatin1String(property);
    return entry;
}

// Joins text, stored value, reference and property of each entry in list order, so one comparison
// also checks the order. An entry added in the form has neither stored value nor reference and
// reads "Jack|||ALTERNATE_FIRST_NAME".
QStringList Texts(const TWorkingKeywords& list) {
    QStringList texts;
    for (const auto& entry : list)
        texts << entry->Text + QLatin1Char('|') + entry->StoredValue + QLatin1Char('|') + entry->ItemRef +
                     QLatin1Char('|') + entry->PropertyName;
    return texts;
}

// Reads the rows in display order, so a comparison covers the sorting too.
QStringList Shown(const TAlternatesForm& form) {
    QStringList shown;
    for (int row = 0; row < form.AlternatesListBox().count(); ++row)
        shown << form.AlternatesListBox().item(row)->text();
    return shown;
}

// The starting list is out of order and holds a department between the two first names, so both
// the sorting and the filtering by property have something to do.
class AlternatesFormTest : public DialogTest {
public:
    void SetUp() override {
        DialogTest::SetUp();
        Working.push_back(Stored("Jon", "CIT1", "ALTERNATE_FIRST_NAME"));
        Working.push_back(Stored("Sales", "CIT2", "ALTERNATE_DEPARTMENT"));
        Working.push_back(Stored("Johnny", "CIT3", "ALTERNATE_FIRST_NAME"));
        Form = std::make_unique<TAlternatesForm>();
        Form->ShowMessage = [this](const QString& text) { Messages << text; };
        // Answer is read each time a question comes, so a test can change it after the form is set
        // up.
        Form->AskYesNo = [this](const QString& text, const QString& caption) {
            Questions << caption + QLatin1Char(':') + text;
            return Answer;
        };
        Form->SetEnvironment(Working, Removed, false, "ALTERNATE_FIRST_NAME", "First Name", "John");
    }
    void Type(const QString& text) { Form->AlternateEdit().setText(text); }
    // The assertion leaves this helper before first() could be called on an empty result; the
    // calling test itself goes on.
    void Select(const QString& text) {
        const auto found = Form->AlternatesListBox().findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        Form->AlternatesListBox().setCurrentItem(found.first());
    }

    // Declared before Form and so destroyed after it: the form writes to these lists on OK, long
    // after SetEnvironment has returned.
    TWorkingKeywords Working, Removed;
    std::unique_ptr<TAlternatesForm> Form;
    QStringList Messages, Questions;
    bool Answer = true;
};

TEST_F(AlternatesFormTest, ShowsOnlyItsFieldsAlternatesSortedUnderItsCaption) {
    EXPECT_EQ(Form->windowTitle(), "Alternate First Name");
    EXPECT_EQ(Shown(*Form), (QStringList{"Johnny", "Jon"}));
    // No contact properties known: the edit keeps 20 characters.
    EXPECT_EQ(Form->AlternateEdit().maxLength(), 20);
    EXPECT_FALSE(Form->AddButton().isEnabled());
    EXPECT_FALSE(Form->ReplaceButton().isEnabled());
    EXPECT_FALSE(Form->DeleteButton().isEnabled());
    Type("Jack");
    EXPECT_TRUE(Form->AddButton().isEnabled());
    // The default button follows the edit: with text to add, Enter adds it; with nothing or only
    // blanks, Enter means OK.
    EXPECT_TRUE(Form->AddButton().isDefault());
    EXPECT_FALSE(Form->OKButton().isDefault());
    Type("  ");
    EXPECT_FALSE(Form->AddButton().isEnabled());
    EXPECT_TRUE(Form->OKButton().isDefault());
}

TEST_F(AlternatesFormTest, AddAndReplaceRefuseWithTheFieldsCaption) {
    // The refusal ends with the offending piece of the input: "Jo<i>" gives "<i", and "Jo&ltb"
    // gives "&ltb" with its ampersand doubled.
    const QString markup = strPOTENTIALLY_DANGEROUS_INPUT_VALUE_DETECTED + QStringLiteral("\r\n\r\n");
    struct Case {
        const char* Name;
        bool Replace;
        QString Text;
        QString Message;
    };
    const Case cases[] = {
        {"add the main value in another case", false, "JOHN",
         "This alternate First Name must be different to First Name."},
        {"add one the list holds in another case", false, "jon", "This alternate First Name already exists."},
        {"add markup, its ampersand doubled", false, "Jo&ltb", markup + "&&ltb"},
        {"replace with the main value", true, " john ",
         "This alternate First Name must be different to First Name."},
        {"replace with another entry's text", true, "JOHNNY", "This alternate First Name already exists."},
        // Replace refuses markup as Add does.
        {"replace with markup", true, "Jo<i>", markup + "<i"},
    };
    // The cases share one form, so each relies on the refusal before it having left the list as it
    // was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        Questions.clear();
        // Select first, then type: selecting an entry puts its text in the edit and would
        // overwrite what was typed. Jon is also the entry that Replace works on.
        Select("Jon");
        Type(c.Text);
        (c.Replace ? Form->ReplaceButton() : Form->AddButton()).click();
        EXPECT_EQ(Messages, QStringList{c.Message});
        // The checks come before the confirmation, so a refused text never leads to a question.
        EXPECT_TRUE(Questions.isEmpty());
        EXPECT_EQ(Shown(*Form), (QStringList{"Johnny", "Jon"}));
        EXPECT_FALSE(Form->Modified());
    }
    // Blank text: the buttons cannot be pressed; pressed anyway, the handler says why.
    Messages.clear();
    Type(" ");
    Form->AddButtonClick();
    EXPECT_EQ(Messages, QStringList{"You must specify an alternate First Name."});
    // Replacing an entry with its own text in another case is no clash with itself.
    Messages.clear();
    // The search for duplicates has to pass over the selected row, or "JON" would clash with Jon.
    // The loop's last case left Questions empty, so the comparison below also shows that exactly
    // one question was asked.
    Select("Jon");
    Type("JON");
    Form->ReplaceButton().click();
    EXPECT_EQ(Messages, QStringList());
    EXPECT_EQ(Questions, QStringList{"Confirm:Are you sure you wish to replace this alternate First Name?"});
}

TEST_F(AlternatesFormTest, OKHandsOverAddsReplacementsAndStoredDeletions) {
    Type(" Jack ");
    Form->AddButton().click();
    EXPECT_EQ(Shown(*Form), (QStringList{"Jack", "Johnny", "Jon"}));
    EXPECT_EQ(Form->AlternatesListBox().currentItem()->text(), "Jack");
    EXPECT_FALSE(Form->AddButton().isEnabled());
    EXPECT_TRUE(Form->OKButton().isDefault());
    Select("Jon");
    Type("Jonny");
    Form->ReplaceButton().click();
    // A stored entry deleted goes to the removed list; one added here is just dropped.
    Select("Johnny");
    Form->DeleteButton().click();
    EXPECT_EQ(Form->AlternatesListBox().currentItem()->text(), "Jonny") << "the entry now at that index";
    Type("Jim");
    Form->AddButton().click();
    Select("Jim");
    Form->DeleteButton().click();
    EXPECT_EQ(Questions.last(), "Confirm:Are you sure you want to delete this alternate First Name?");
    EXPECT_TRUE(Removed.empty()) << "nothing reaches the caller before OK";
    Form->OKButton().click();
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    // The department's entry stays; the replaced one keeps its stored value so it is sent as a change.
    EXPECT_EQ(Texts(Working),
              (QStringList{"Sales|Sales|CIT2|ALTERNATE_DEPARTMENT", "Jack|||ALTERNATE_FIRST_NAME",
                           "Jonny|Jon|CIT1|ALTERNATE_FIRST_NAME"}));
    // Jim is absent because he was added and deleted in the same session and has no stored entry
    // to remove.
    EXPECT_EQ(Texts(Removed), QStringList{"Johnny|Johnny|CIT3|ALTERNATE_FIRST_NAME"});
}

TEST_F(AlternatesFormTest, CancelAndUnchangedOKLeaveTheListsAlone) {
    const QStringList before = Texts(Working);
    Select("Jon");
    Form->DeleteButton().click();
    // The deletion was confirmed, so Jon had already gone from the form's own list; only the
    // missing OK keeps him in the caller's.
    Form->reject();
    EXPECT_EQ(Texts(Working), before);
    EXPECT_TRUE(Removed.empty());
    // Declining the question changes nothing; OK without a change reports cancel.
    Form->SetEnvironment(Working, Removed, false, "ALTERNATE_FIRST_NAME", "First Name", "John");
    // The form was loaded afresh from the untouched list, so Jon can be selected again.
    Answer = false;
    Select("Jon");
    Form->DeleteButton().click();
    EXPECT_EQ(Shown(*Form), (QStringList{"Johnny", "Jon"}));
    Form->OKButton().click();
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_EQ(Texts(Working), before);
}

// Jon is row 1 of two. Once he is deleted there is no row 1, so the selection falls back to row 0,
// Johnny, and the second Delete acts on that without a new Select.
TEST_F(AlternatesFormTest, DeletingTheLastSelectsTheNewLastAndTheOnlyEmptiesTheEdit) {
    Select("Jon");
    Form->DeleteButton().click();
    EXPECT_EQ(Form->AlternatesListBox().currentItem()->text(), "Johnny");
    EXPECT_EQ(Form->AlternateEdit().text(), "Johnny");
    Form->DeleteButton().click();
    EXPECT_EQ(Form->AlternatesListBox().count(), 0);
    EXPECT_EQ(Form->AlternateEdit().text(), "");
    EXPECT_FALSE(Form->DeleteButton().isEnabled());
}

TEST_F(AlternatesFormTest, AtTheLimitAddStaysOffAndAReadOnlyFormOffersNothing) {
    TWorkingKeywords many, removed;
    for (int i = 0; i < 3; ++i)
        many.push_back(
            Stored(QStringLiteral("Name%1").arg(i), QStringLiteral("CIT%1").arg(i), "ALTERNATE_LAST_NAME"));
    TAlternatesForm form;
    // A limit of 3 is reached by the three entries above. "Other" is new and not blank, so nothing
    // but the limit keeps Add off.
    form.SetMaxAlternates(3);
    form.SetEnvironment(many, removed, false, "ALTERNATE_LAST_NAME", "Last Name", "Holm");
    form.AlternateEdit().setText("Other");
    EXPECT_FALSE(form.AddButton().isEnabled());
    form.SetEnvironment(many, removed, true, "ALTERNATE_LAST_NAME", "Last Name", "Holm");
    EXPECT_FALSE(form.AlternatesListBox().isEnabled());
    EXPECT_FALSE(form.AlternateEdit().isEnabled());
}

// An operator who may add and amend both kinds of contact, on the publisher.
struct AlternatesOnThePublisher final : IEnvironmentConnection {
    bool IsConnectedToPublisher() override { return true; }
};

TEST_F(AlternatesFormTest, TheDetailsFormsDotButtonsEditTheirOwnFieldsAlternates) {
    AlternatesOnThePublisher publisher;
    TScopedService<IEnvironmentConnection> service{&publisher};
    TLocalEnvironment env;
    env.IntContactsAddRight = true;
    env.IntContactsAmendRight = true;
    // The global points at a local object. The inner block destroys the details form before the
    // pointer is cleared and env goes out of scope.
    G_LocalEnvironment = &env;
    {
        TUpdateContactForm details;
        details.SetEnvironment(nullptr, 1, cdpDetails, QString());
        details.Field("FirstNameEdit")->setText(" Ana ");
        details.Field("DepartmentEdit")->setText("Sales");
        QStringList seen;
        int added = 0;
        details.OnAlternatesShown = [&](TAlternatesForm& form) {
            form.ShowMessage = [&](const QString& text) { seen << text; };
            seen << form.windowTitle();
            // Counts openings of the form, not entries. The first opening, for the first name,
            // tries "ANA" against " Ana " and is refused; the second, for the department, adds
            // "Anna".
            form.AlternateEdit().setText(added == 0 ? "ANA" : "Anna");
            form.AddButton().click();
            form.AlternateEdit().setText("Annie");
            form.AddButton().click();
            ++added;
            // Queued, so OK is pressed from the event loop after this callback has returned. With
            // the form as context, the call is dropped if the form is destroyed first.
            QTimer::singleShot(0, &form, [&form] { form.OKButton().click(); });
        };
        auto* first = details.findChild<QPushButton*>("FirstNameAlternatesButton");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text(), "...");
        // Returns only when the alternates form has closed, so the results can be checked straight
        // away.
        first->click();
        // The main value, trimmed, is refused in any case; the other one is taken.
        EXPECT_EQ(seen, (QStringList{"Alternate First Name",
                                     "This alternate First Name must be different to First Name."}));
        EXPECT_EQ(details.AlternateNames("ALTERNATE_FIRST_NAME"), QStringList{"Annie"});
        auto* department = details.findChild<QPushButton*>("DepartmentAlternatesButton");
        ASSERT_NE(department, nullptr);
        seen.clear();
        department->click();
        EXPECT_EQ(seen, QStringList{"Alternate Department"});
        // Annie is accepted here although the first name already has her: duplicates are looked
        // for within one field only.
        EXPECT_EQ(details.AlternateNames("ALTERNATE_DEPARTMENT"), (QStringList{"Anna", "Annie"}));
        EXPECT_EQ(details.AlternateNames("ALTERNATE_FIRST_NAME"), QStringList{"Annie"});
        EXPECT_NE(details.findChild<QPushButton*>("LastNameAlternatesButton"), nullptr);
    }
    G_LocalEnvironment = nullptr;
}

} // namespace
