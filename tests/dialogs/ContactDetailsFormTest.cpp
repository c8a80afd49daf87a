// The contact details form on its own (no server): what OK refuses and with which text, the page it shows
// and the field it focuses; the keyword buttons' refusals; the page list and its Ctrl+Tab walk.

#include "DialogsTestSupport.h"

#include "core/StringConstants.h"
#include "dialogs/ContactDetailsForm.h"
#include "platform/Messages.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "settings/QelStartupConfigU.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

using dialogstest::DialogTest;

// An operator who may add and amend both kinds of contact, on the publisher.
struct OnThePublisher final : IEnvironmentConnection {
    bool IsConnectedToPublisher() override { return true; }
};

// Sets up an environment with the add and amend rights for both kinds of contact, a publisher
// connection and a form whose messages and questions are collected in lists. A test fills in
// fields and then compares those lists.
class ContactDetailsFormTest : public DialogTest {
public:
    void SetUp() override {
        DialogTest::SetUp();
        Env = std::make_unique<TLocalEnvironment>();
        // The rights are atomics, which cannot be copied into a list, so the loop goes over their
        // addresses.
        for (std::atomic<bool>* right : {&Env->IntContactsAddRight, &Env->IntContactsAmendRight,
                                         &Env->ExtContactsAddRight, &Env->ExtContactsAmendRight})
            *right = true;
        // Set before the form is made, so the form finds an environment from its construction on.
        // The global does not own it; Env does.
        G_LocalEnvironment = Env.get();
        Form = std::make_unique<TUpdateContactForm>();
        // Collects the text where a box would open. A modal box would wait for an operator and
        // hold up the test.
        Form->ShowMessage = [this](const QString& text) { Messages << text; };
        // Answers Yes to whatever is asked, so a test sees the outcome of an agreed change and
        // checks the question by its text.
        Form->AskYesNo = [this](const QString& text, const QString&) {
            Questions << text;
            return true;
        };
    }
    void TearDown() override {
        // The reverse of SetUp: the form goes while the environment is still there, then the
        // global is cleared, then the environment itself is freed.
        Form.reset();
        G_LocalEnvironment = nullptr;
        Env.reset();
        DialogTest::TearDown();
    }
    void Set(const char* name, const QString& text) {
        QLineEdit* edit = Form->Field(QLatin1String(name));
        // A failed assertion here leaves only this helper. The test goes on, but without calling
        // setText on a null field.
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
    }

    // Declared before the service that points to it, and therefore destroyed after it.
    OnThePublisher Publisher;
    TScopedService<IEnvironmentConnection> PublisherService{&Publisher};
    std::unique_ptr<TLocalEnvironment> Env;
    std::unique_ptr<TUpdateContactForm> Form;
    QStringList Messages, Questions;
};

TEST_F(ContactDetailsFormTest, ValidationRefusesWithItsTextAndShowsThePageOfTheField) {
    struct Case {
        const char* Name;
        int32_t Type;
        // Fills in the form through the fixture, after the form has been set up and shown.
        std::function<void(ContactDetailsFormTest&)> Fill;
        QString Message; // empty: saved
        // The page shown after validation. A saved contact stays on the page it was opened on,
        // cdpDetails.
        int32_t Page;
        const char* Focused; // the field that takes the focus; nullptr: none asked for
    };
    // The refusal text is followed by a blank line and the piece that was found, so "Holm<b>" is
    // reported with "<b".
    const QString markup = strPOTENTIALLY_DANGEROUS_INPUT_VALUE_DETECTED + QStringLiteral("\r\n\r\n");
    const Case cases[] = {
        {"internal contact without an extension", 1, [](auto&) {}, strMUST_ENTER_EXTENSION_NO, cdpNumbers,
         "ExtensionFilterAlignEdit"},
        {"internal contact whose extension is blanks", 1,
         [](auto& t) { t.Set("ExtensionFilterAlignEdit", "   "); }, strMUST_ENTER_EXTENSION_NO, cdpNumbers,
         "ExtensionFilterAlignEdit"},
        {"internal contact with an extension", 1, [](auto& t) { t.Set("ExtensionFilterAlignEdit", "2199"); },
         QString(), cdpDetails, nullptr},
        {"external contact with only an e-mail address", 2,
         [](auto& t) { t.Set("EMailEdit", "ana@example.com"); }, strMUST_ENTER_ATLEAST_ONE_CONTACT,
         cdpNumbers, "Business1FilterAlignEdit"},
        {"external contact with a blank business number", 2,
         [](auto& t) { t.Set("Business1FilterAlignEdit", "  "); }, strMUST_ENTER_ATLEAST_ONE_CONTACT,
         cdpNumbers, "Business1FilterAlignEdit"},
        {"external contact with only a pager", 2,
         [](auto& t) { t.Set("PagerFilterAlignEdit", "07700900461"); }, QString(), cdpDetails, nullptr},
        {"external contact ignores the extension", 2,
         [](auto& t) { t.Set("ExtensionFilterAlignEdit", "2199"); }, strMUST_ENTER_ATLEAST_ONE_CONTACT,
         cdpNumbers, "Business1FilterAlignEdit"},
        {"markup in the last name", 1,
         [](auto& t) {
             // The extension is filled in so that the check of the numbers has nothing to refuse
             // and the markup is the one fault.
             t.Set("ExtensionFilterAlignEdit", "2199");
             t.Set("LastNameEdit", "Holm<b>");
         },
         markup + "<b", cdpDetails, "LastNameEdit"},
        {"an entity opener is shown with its ampersand doubled", 2,
         [](auto& t) {
             // A pager number satisfies the rule of at least one contact number, which leaves the
             // company name as the one fault.
             t.Set("PagerFilterAlignEdit", "1");
             t.Set("CompanyNameEdit", "A&ltscript");
         },
         markup + "&&lts", cdpCompany, "CompanyNameEdit"},
        {"markup in the device name shows the numbers page without focusing it", 1,
         [](auto& t) {
             t.Set("ExtensionFilterAlignEdit", "2199");
             t.Set("DeviceNameFilterAlignEdit", "<x");
         },
         markup + "<x", cdpNumbers, nullptr},
        {"markup in the notes", 1,
         [](auto& t) {
             t.Set("ExtensionFilterAlignEdit", "2199");
             t.Form->InformationMemo().setPlainText("see </a>");
         },
         markup + "</", cdpNotes, "InformationMemo"},
        {"markup is looked for before the numbers", 1, [](auto& t) { t.Set("TitleEdit", "<i"); },
         markup + "<i", cdpDetails, "TitleEdit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Replaces the form made in SetUp so that no field keeps a value from the case before. The
        // message handler belongs to the form and has to be set again.
        Form = std::make_unique<TUpdateContactForm>();
        Form->ShowMessage = [this](const QString& text) { Messages << text; };
        Messages.clear();
        Form->SetEnvironment(nullptr, c.Type, cdpDetails, QString());
        Form->show();
        // A field can report focus only in the active window, so the window is activated before
        // validation.
        QApplication::setActiveWindow(Form.get());
        c.Fill(*this);
        EXPECT_EQ(Form->ValidateChanges(), c.Message.isEmpty());
        // Compares the whole list, so a refusal must give one message and not a second for another
        // fault.
        EXPECT_EQ(Messages, c.Message.isEmpty() ? QStringList() : QStringList{c.Message});
        EXPECT_EQ(Form->ActivePage(), c.Page);
        if (c.Focused) {
            // Searched as a plain widget because the notes are a text edit, not a line edit.
            QWidget* focused = Form->findChild<QWidget*>(QLatin1String(c.Focused));
            ASSERT_NE(focused, nullptr);
            // The focus may arrive with a later event, so events are handled for up to 5 seconds
            // until it does.
            EXPECT_TRUE(platform::pumpUntil([&] { return focused->hasFocus(); }, 5000));
        }
        // True for the device name case alone: its page is brought up, but the field must not take
        // the focus.
        if (c.Page == cdpNumbers && !c.Focused) {
            EXPECT_FALSE(Form->Field("DeviceNameFilterAlignEdit")->hasFocus());
        }
    }
}

TEST_F(ContactDetailsFormTest, KeywordButtonsRefuseBlanksCopiesAndMarkup) {
    Form->SetEnvironment(nullptr, 2, cdpKeywords, QString());
    const auto add = [&](const QString& text) {
        Form->KeywordEdit().setText(text);
        Form->KeywordAddButton().click();
    };
    // Entered in the opposite of their sorted order, which the row numbers used below depend on.
    add("plumbing");
    add("Heating");
    EXPECT_EQ(Messages, QStringList());
    struct Case {
        const char* Name;
        bool Replace;
        QString Text;
        QString Message;
    };
    const Case cases[] = {
        {"add a blank keyword", false, "   ", QString()},
        {"add a keyword the list holds in another case", false, "PLUMBING", strKEYWORD_ALREADY_EXISTS},
        {"add markup", false, "<script", strPOTENTIALLY_DANGEROUS_INPUT_VALUE_DETECTED + "\r\n\r\n<s"},
        {"replace with a blank keyword", true, " ", QString()},
        {"replace with another keyword's text", true, "heating", strKEYWORD_ALREADY_EXISTS},
        // Replace refuses markup as Add does.
        {"replace with markup", true, "<b>", strPOTENTIALLY_DANGEROUS_INPUT_VALUE_DETECTED + "\r\n\r\n<b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        Questions.clear();
        // Selected again for each case, since Replace works on the selected entry and the click
        // before may have changed the selection.
        Form->KeywordsList().setCurrentRow(1); // "plumbing", sorted after "Heating"
        ASSERT_EQ(Form->KeywordsList().currentItem()->text(), "plumbing");
        Form->KeywordEdit().setText(c.Text);
        QPushButton& button = c.Replace ? Form->KeywordReplaceButton() : Form->KeywordAddButton();
        if (c.Text.trimmed().isEmpty()) {
            // A blank keyword cannot even be offered.
            EXPECT_FALSE(button.isEnabled());
            // A click on a disabled button does nothing, so there is no message or list to
            // compare.
            continue;
        }
        button.click();
        EXPECT_EQ(Messages, QStringList{c.Message});
        // The text is checked before the question is put: the operator is not asked to confirm a
        // replacement that would be refused.
        EXPECT_TRUE(Questions.isEmpty());
        QStringList shown;
        for (int i = 0; i < Form->KeywordsList().count(); ++i)
            shown << Form->KeywordsList().item(i)->text();
        EXPECT_EQ(shown, (QStringList{"Heating", "plumbing"}));
    }
    // A good replacement is asked for and taken; deleting asks and takes the entry out.
    Messages.clear();
    Form->KeywordsList().setCurrentRow(1);
    Form->KeywordEdit().setText("Roofing");
    Form->KeywordReplaceButton().click();
    // Read before the delete below, which asks a question of its own.
    EXPECT_EQ(Questions, QStringList{strREPLACE_KEYWORD});
    // Roofing sorts after Heating, so row 0 is Heating and the replaced entry is the one that
    // stays.
    Form->KeywordsList().setCurrentRow(0);
    Form->KeywordDeleteButton().click();
    QStringList shown;
    for (int i = 0; i < Form->KeywordsList().count(); ++i)
        shown << Form->KeywordsList().item(i)->text();
    EXPECT_EQ(shown, QStringList{"Roofing"});
    EXPECT_EQ(Messages, QStringList());
}

TEST_F(ContactDetailsFormTest, ThePageListWalksRoundWithCtrlTab) {
    Form->SetEnvironment(nullptr, 1, cdpDetails, QString());
    Form->show();
    QApplication::setActiveWindow(Form.get());
    QStringList captions;
    for (int i = 0; i < Form->PageList().count(); ++i)
        captions << Form->PageList().item(i)->text();
    EXPECT_EQ(captions, (QStringList{"Details", "Contact Numbers", "Alternate Contacts", "Company",
                                     "Keywords", "Notes"}));
    EXPECT_EQ(Form->windowTitle(), "Contact Details");
    const int32_t order[] = {cdpDetails, cdpNumbers, cdpAlternates, cdpCompany, cdpKeywords, cdpNotes};
    for (int step = 1; step <= 6; ++step) {
        // The steps go through the pages in list order. At step 6, 6 % 6 is 0, so the walk from
        // Notes comes round to Details.
        QTest::keyClick(Form.get(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(Form->ActivePage(), order[step % 6]) << step;
    }
    QTest::keyClick(Form.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    // From Details, the first page, the walk back goes round to Notes, the last.
    EXPECT_EQ(Form->ActivePage(), cdpNotes);
    // A new contact pre-fills the number it was opened with: the extension of an internal one.
    Form->SetEnvironment(nullptr, 1, cdpDetails, "2199");
    EXPECT_EQ(Form->Field("ExtensionFilterAlignEdit")->text(), "2199");
    // The same open form is set up again as an external contact, where the number goes into the
    // first business field.
    Form->SetEnvironment(nullptr, 2, cdpDetails, "01632960850");
    EXPECT_EQ(Form->Field("Business1FilterAlignEdit")->text(), "01632960850");
    // Nothing edited: OK closes without a request (there is no server to send one to).
    Form->OKButtonClick();
    // The number filled in by the form itself does not count as an edit, or OK would have tried to
    // create the contact.
    EXPECT_EQ(Form->result(), QDialog::Accepted);
}

TEST_F(ContactDetailsFormTest, WithNoGroupToJoinANewContactIsRefusedNamingTheDirectory) {
    // No directory group the operator may amend: the refusal names the full directory in its place.
    G_InvokeIDs = std::make_unique<TInvokeIDs>();
    Form->SetEnvironment(nullptr, 1, cdpDetails, "2199");
    // An edit is needed here: an untouched new contact would just close on OK and never reach the
    // check for a group.
    Set("LastNameEdit", "Holm");
    Form->OKButtonClick();
    EXPECT_EQ(
        Messages,
        QStringList{"You do not have permission to add a contact to the \"Full Directory\" directory."});
    // The refusal comes before a creation is begun, so the form is not left waiting for an answer.
    EXPECT_FALSE(Form->CreationPending());
    // Clears the global made for this test so that later ones do not find it.
    G_InvokeIDs.reset();
}

// F1 finds the help of the part with the focus, else of the nearest part it sits in: each field's own
// topic, the shown page's for the page control; and the form takes the operator's font size.
TEST_F(ContactDetailsFormTest, HelpTopicsFollowTheFieldAndThePageAndTheFontTheOperatorsSize) {
    // The form was already built in SetUp, so it has to take up the size afterwards and not just
    // in its constructor.
    QelStartupCfg->FontSize = fssLarge;
    Form->SetEnvironment(nullptr, 1, cdpDetails, QString());
    EXPECT_EQ(Form->font().pointSize(), 14);
    EXPECT_EQ(Form->Field("LastNameEdit")->font().pointSize(), 14);
    // Climbs from the part through its parents to the first with a help topic. A missing property
    // does not convert to a number and a topic of 0 counts as none, so both pass the search on to
    // the parent.
    const auto topic = [](const QObject* part) {
        for (; part; part = part->parent()) {
            bool ok = false;
            const int context = part->property("helpContext").toInt(&ok);
            if (ok && context != 0) return context;
        }
        return 0;
    };
    // The button beside a name field leads to the same topic as the field. Title, the first
    // business number and the user profile give the general topic 109.
    const struct {
        const char* Part;
        int Topic;
    } cases[] = {
        {"FirstNameEdit", 23},
        {"FirstNameAlternatesButton", 23},
        {"LastNameEdit", 24},
        {"LastNameAlternatesButton", 24},
        {"EMailEdit", 29},
        {"Email3Edit", 29},
        {"Address2Edit", 30},
        {"PostCodeEdit", 30},
        {"UserField2Edit", 30},
        {"DepartmentEdit", 33},
        {"DepartmentAlternatesButton", 33},
        {"TitleEdit", 109},
        {"Business1FilterAlignEdit", 109},
        {"UserProfileEdit", 109},
    };
    for (const auto& c : cases) {
        // Searched as a plain widget, since the table holds both fields and buttons.
        const QWidget* part = Form->findChild<QWidget*>(QLatin1String(c.Part));
        ASSERT_NE(part, nullptr) << c.Part;
        EXPECT_EQ(topic(part), c.Topic) << c.Part;
    }
    EXPECT_EQ(topic(&Form->InformationMemo()), 62);
    Form->SetActivePage(cdpNotes);
    // The page control's topic changes with the page shown: 62 on Notes, the same as the memo on
    // it, and 109 on Company.
    EXPECT_EQ(topic(&Form->Pages()), 62);
    Form->SetActivePage(cdpCompany);
    EXPECT_EQ(topic(&Form->Pages()), 109);
}

} // namespace
