// The "Send SMS" dialog against a sender that answers as told: which number and vendor it starts with,
// the text it sends, the originator's limits and what a refusal or a later failure shows.

#include "DialogsTestSupport.h"

#include "dialogs/SMSForm.h"
#include "session/contacts/ContactItems.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Stands in for the sender: the answers are public fields that a test sets beforehand, and Sent
// and Pending keep what the form handed over.
class FakeSMSPort final : public ISMSFormPort {
public:
    std::vector<TSMSMessageGroup> MessageGroups() override { return Groups; }
    QString VendorReference(TCustomContactRepository* contact) override {
        // The two references differ so that the vendor shown tells whether the form asked on
        // behalf of the contact or with no contact.
        return contact ? ContactVendor : CommunityVendor;
    }
    bool VendorName(const QString& reference, QString& name) override {
        // An unknown reference leaves the name untouched and only returns false, so the caller has
        // to look at the result.
        if (!Vendors.contains(reference)) return false;
        name = Vendors.value(reference);
        return true;
    }
    int32_t NoOfSMS(const QString& /*reference*/, const QString& text) override {
        // Division rounded up: 160 characters make (160 + 159) / 160 = 1 message, 161 make 2 and
        // an empty text makes 0.
        return int32_t((text.size() + 159) / 160);
    }
    int32_t SendSMS(int32_t& invokeID, const QString& reference, const QString& text, const QString& from,
                    const QString& to) override {
        // Recorded before the result is decided, so refused attempts appear in Sent as well.
        Sent << QStringList{reference, text, from, to}.join('|');
        // The ID is written only on success; after a refusal the caller's variable keeps its old
        // value.
        if (Result == 0) invokeID = 41;
        return Result;
    }
    void AddPendingRequest(std::unique_ptr<TSMSRequest> request) override {
        // The fake takes ownership and keeps the request alive, which lets a test report a failure
        // on it later.
        Pending.push_back(std::move(request));
    }

    std::vector<TSMSMessageGroup> Groups;
    QString ContactVendor = QStringLiteral("REGION");
    QString CommunityVendor = QStringLiteral("COMMUNITY");
    QMap<QString, QString> Vendors{{"REGION", "Region texts"}, {"COMMUNITY", "Community texts"}};
    int32_t Result = 0;
    QStringList Sent;
    std::vector<std::unique_ptr<TSMSRequest>> Pending;
};

class SMSFormFixture : public dialogstest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The preferences are global and have to be in place before the form fills its originator
        // from SMSDisplayName.
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        G_DBUserPreferences->SMSDisplayName = QStringLiteral("Front desk");
        // The last flag of a message says whether it takes free text: "Arrived" opens the memo and
        // "Call back" closes it.
        Port.Groups = {
            {QStringLiteral("Visitors"),
             true,
             {{QStringLiteral("M1"), QStringLiteral("Arrived"), QStringLiteral("Your visitor is here"), true},
              {QStringLiteral("M2"), QStringLiteral("Call back"), QStringLiteral("Please call reception"),
               false}}}};
        Contact = std::make_unique<TContactRepository>(QStringLiteral("C1"));
        // Business is added before mobile, the reverse of the order expected in the combo box, so
        // the test can tell sorting from plain insertion order.
        AddNumber(ntBUSN1, QStringLiteral("01632960111"));
        AddNumber(ntMOBLE, QStringLiteral("07700900123"));
        Form = std::make_unique<TSMSForm>(Port);
    }
    void TearDown() override {
        // The form goes first because it was given a plain pointer to the contact. The preferences
        // follow once nothing here uses them any more.
        Form.reset();
        Contact.reset();
        G_DBUserPreferences.reset();
        DialogTest::TearDown();
    }
    void AddNumber(int32_t type, const QString& number) {
        auto phone = std::make_unique<TPhoneDisplayObject>(Contact.get(), type);
        phone->SetNumber(number);
        // A fatal check leaves only this helper, not the calling SetUp, which would carry on
        // without the number.
        ASSERT_TRUE(Contact->Phones().AddNumber(phone));
    }
    void Choose(const QString& caption) {
        // Messages are children of their group, so the search has to go below the top level.
        const QList<QTreeWidgetItem*> found =
            Form->MessagesTreeView()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        // Guards the at(0) below. Two messages with the same caption would also stop here, as the
        // choice would be ambiguous.
        ASSERT_EQ(found.size(), 1) << caption.toStdString();
        Form->MessagesTreeView()->setCurrentItem(found.at(0));
    }
    static bool Red(const QLabel* label) { return label->styleSheet().contains(QStringLiteral("red")); }

    FakeSMSPort Port;
    std::unique_ptr<TContactRepository> Contact;
    std::unique_ptr<TSMSForm> Form;
};

TEST_F(SMSFormFixture, TheContactsNumbersInOrderWithTheDefaultTypeChosen) {
    struct {
        int32_t DefaultType;
        const char* Chosen;
    } const cases[] = {
        {ntBUSN1, "01632960111"},
        {ntMOBLE, "07700900123"},
        {ntPAGER, "07700900123"}, // none of that type: the first entry
    };
    for (const auto& c : cases) {
        // The default type is set before SetEnvironment, which picks the starting number. One form
        // serves all the cases, so the comparison of the full list also shows that entries do not
        // pile up from call to call.
        QelStartupCfg->SMSDefaultNum = c.DefaultType;
        Form->SetEnvironment(Contact.get(), QString());
        QStringList entries;
        for (int i = 0; i < Form->ContactNoCombo()->count(); ++i)
            entries << Form->ContactNoCombo()->itemText(i);
        EXPECT_EQ(entries, (QStringList{"07700900123", "01632960111"})) << "mobile before business 1";
        EXPECT_EQ(Form->RecipEdit()->text(), QLatin1String(c.Chosen)) << c.DefaultType;
        EXPECT_EQ(Form->VendorEdit()->text(), "Region texts");
        EXPECT_EQ(Form->FromEdit()->text(), "Front desk");
        // Recipient, vendor and originator are all filled by now; only the message is still to be
        // chosen.
        EXPECT_FALSE(Form->SMSButton()->isEnabled()) << "nothing to send yet";
        EXPECT_EQ(Form->windowTitle(), "Send SMS");
    }
    SaveScreen(*Form, QStringLiteral("sms-contact"));
}

TEST_F(SMSFormFixture, ATypedNumberIsTheOperatorsCommunitysAndCoversTheNumberType) {
    // With no contact there are no numbers to list, and the vendor is looked up for a null
    // contact, which gives the community's.
    Form->SetEnvironment(nullptr, QStringLiteral("01632960999"));
    EXPECT_EQ(Form->ContactNoCombo()->count(), 0);
    EXPECT_EQ(Form->RecipEdit()->text(), "01632960999");
    EXPECT_EQ(Form->VendorEdit()->text(), "Community texts");

    Form->SetEnvironment(Contact.get(), QString());
    // Needed for the isVisible checks on the mask.
    Form->show();
    Form->RecipEdit()->clear();
    // "0163" is the beginning of the contact's business number, yet it gets the community vendor:
    // only a complete match counts as the contact's own.
    QTest::keyClicks(Form->RecipEdit(), QStringLiteral("0163"));
    EXPECT_EQ(Form->VendorEdit()->text(), "Community texts") << "not one of the contact's numbers";
    EXPECT_TRUE(Form->ContactNoMask()->isVisible());
    Form->RecipEdit()->clear();
    QTest::keyClicks(Form->RecipEdit(), QStringLiteral("07700900123"));
    EXPECT_EQ(Form->VendorEdit()->text(), "Region texts");
    // The combo box follows the typed number once it equals an entry, and the mask over the number
    // type goes away.
    EXPECT_EQ(Form->ContactNoCombo()->currentText(), "07700900123");
    EXPECT_FALSE(Form->ContactNoMask()->isVisible());
    // Only digits and the dialling signs are taken.
    Form->RecipEdit()->clear();
    // Keys arrive one at a time, so a refused one is skipped and the rest still go in: the spaces
    // and the "x" are lost, while plus, brackets and hyphen stay.
    QTest::keyClicks(Form->RecipEdit(), QStringLiteral("+44 (0)16x-3"));
    EXPECT_EQ(Form->RecipEdit()->text(), "+44(0)16-3");
}

TEST_F(SMSFormFixture, TheMessageTextAndItsFreeText) {
    Form->SetEnvironment(Contact.get(), QString());
    // Free text is joined to the message with " - ", and an empty memo adds no separator. The
    // order of the rows matters: the group leaves the memo as it was, so it is closed only because
    // "Call back" comes before it.
    struct {
        const char* Message; // nullptr: the group
        const char* Memo;
        const char* Sent;
        bool MemoOpen;
    } const cases[] = {
        {"Arrived", "in the lobby", "Your visitor is here - in the lobby", true},
        {"Arrived", "", "Your visitor is here", true},
        {"Call back", "", "Please call reception", false},
        {nullptr, "", "", false}, // a group: the memo alone, closed since the last message took none
    };
    for (const auto& c : cases) {
        if (c.Message)
            Choose(QLatin1String(c.Message));
        else
            Form->MessagesTreeView()->setCurrentItem(Form->MessagesTreeView()->topLevelItem(0));
        // Text goes in only where the operator could type it.
        if (Form->FreeFormatMsgMemo()->isEnabled())
            Form->FreeFormatMsgMemo()->setPlainText(QLatin1String(c.Memo));
        EXPECT_EQ(Form->GetMsgText(), QLatin1String(c.Sent)) << c.Message;
        EXPECT_EQ(Form->FreeFormatMsgMemo()->isEnabled(), c.MemoOpen) << c.Message;
        // qstrlen counts bytes, which equals the characters here because the texts are plain
        // ASCII. The first row gives 20 + 3 + 12 = 35.
        EXPECT_EQ(Form->CharUsedLblNum()->text(), QString::number(qstrlen(c.Sent)));
        EXPECT_EQ(Form->SMSButton()->isEnabled(), qstrlen(c.Sent) > 0);
    }
}

TEST_F(SMSFormFixture, TheOriginatorIsANameOfThirteenOrANumberOfEleven) {
    Form->SetEnvironment(Contact.get(), QString());
    Form->show();
    // The field starts with "Front desk" from the preferences, which would otherwise use up most
    // of the limit.
    Form->FromEdit()->clear();
    QTest::keyClicks(Form->FromEdit(), QStringLiteral("Reception Desk One"));
    // Nine letters, the blank and "Des" make 13, so the rest of the typing is dropped.
    EXPECT_EQ(Form->FromEdit()->text(), "Reception Des");
    Form->FromEdit()->clear();
    QTest::keyClicks(Form->FromEdit(), QStringLiteral("0163296011199"));
    // Digits alone fall under the shorter limit: of the 13 typed, the first 11 remain.
    EXPECT_EQ(Form->FromEdit()->text(), "01632960111");
    Form->FromEdit()->clear();
    QTest::keyClicks(Form->FromEdit(), QStringLiteral("Desk!*"));
    EXPECT_EQ(Form->FromEdit()->text(), "Desk");
}

TEST_F(SMSFormFixture, ARefusedSendStaysOpenWithTheReasonAndTheFieldMarked) {
    // The cases run on the same open dialog, so each row also checks that the mark of the one
    // before is gone: after code 2 the recipient is red, and after code 3 only the originator is.
    struct {
        int32_t Result;
        const char* Warning;
        bool ToRed, FromRed;
    } const cases[] = {
        {2, "No recipient.", true, false},
        {3, "No sender has been specified", false, true},
        {10, "Invalid device number.", false, false},
        {11, "", false, false}, // a code without a text
    };
    Form->SetEnvironment(Contact.get(), QString());
    Form->show();
    // Without a message the button is disabled, and click() on a disabled button does nothing.
    Choose(QStringLiteral("Call back"));
    for (const auto& c : cases) {
        Port.Result = c.Result;
        Form->SMSButton()->click();
        EXPECT_TRUE(Form->isVisible()) << c.Result;
        // The label is shown even for code 11, where its text is empty.
        EXPECT_TRUE(Form->WarningLbl()->isVisible()) << c.Result;
        EXPECT_EQ(Form->WarningLbl()->text(), QLatin1String(c.Warning));
        EXPECT_EQ(Red(Form->ToLbl()), c.ToRed) << c.Result;
        EXPECT_EQ(Red(Form->FromLbl()), c.FromRed) << c.Result;
    }
    // A refused message must not wait for a later result.
    EXPECT_TRUE(Port.Pending.empty());
    SaveScreen(*Form, QStringLiteral("sms-refused"));
}

TEST_F(SMSFormFixture, NoVendorIsShownAndTheSendStillTries) {
    // Emptied before SetEnvironment, so that the lookup of the name fails while the reference
    // itself is still supplied.
    Port.Vendors.clear();
    Form->SetEnvironment(Contact.get(), QString());
    EXPECT_TRUE(Form->VendorEdit()->text().isEmpty());
    EXPECT_EQ(Form->WarningLbl()->text(), "Invalid vendor");
    EXPECT_TRUE(Red(Form->VendorLbl()));
    Choose(QStringLiteral("Call back"));
    // A missing vendor is a warning and does not block the button.
    ASSERT_TRUE(Form->SMSButton()->isEnabled());
    Port.Result = 1;
    Form->SMSButton()->click();
    // The part before the first bar is empty: the form does not pass on "REGION" when that
    // reference has no name.
    EXPECT_EQ(Port.Sent, QStringList{"|Please call reception|Front desk|07700900123"});
    EXPECT_EQ(Form->WarningLbl()->text(), "Invalid vendor");
}

TEST_F(SMSFormFixture, ASentMessageIsPendingAndAFailureFillsTheDialogAgain) {
    Form->SetEnvironment(Contact.get(), QString());
    Choose(QStringLiteral("Arrived"));
    Form->FreeFormatMsgMemo()->setPlainText(QStringLiteral("two guests"));
    // Names the business number outright, so the test does not depend on the default number type.
    Form->RecipEdit()->setText(QStringLiteral("01632960111"));
    Form->SMSButton()->click();
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    // Fatal, because the next line takes the first element.
    ASSERT_EQ(Port.Pending.size(), 1u);
    // The request stays owned by Port.Pending. The reference remains valid because nothing is
    // added to that list afterwards.
    TSMSRequest& request = *Port.Pending[0];
    // This is the value SendSMS wrote through its reference parameter.
    EXPECT_EQ(request.InvokeID, 41);
    EXPECT_EQ(request.VendorRef, "REGION");
    EXPECT_EQ(request.ToNumber, "01632960111");
    EXPECT_EQ(request.FromText, "Front desk");
    // The free text is kept apart from the joined message text, so the memo can be filled again
    // with just "two guests".
    EXPECT_EQ(request.FreeText, "two guests");
    EXPECT_EQ(request.MessageRef, "M1");
    EXPECT_EQ(request.MessageText, "Your visitor is here - two guests");
    EXPECT_EQ(request.Contact, Contact.get());

    // The sender's result comes later: the same dialog shows the message again with the reason.
    request.ResultCode = 8;
    Form->SetEnvironment(nullptr, QString()); // the dialog was used for someone else meanwhile
    // The call before this one emptied the combo box and the recipient. The number entries must
    // therefore come back through the contact that the request points to.
    Form->SetFailureEnvironment(request);
    EXPECT_EQ(Form->RecipEdit()->text(), "01632960111");
    EXPECT_EQ(Form->ContactNoCombo()->currentText(), "01632960111");
    EXPECT_EQ(Form->FromEdit()->text(), "Front desk");
    EXPECT_EQ(Form->FreeFormatMsgMemo()->toPlainText(), "two guests");
    // The memo is open again because the message is restored too, and M1 takes free text.
    EXPECT_TRUE(Form->FreeFormatMsgMemo()->isEnabled());
    EXPECT_EQ(Form->GetMsgText(), "Your visitor is here - two guests");
    EXPECT_EQ(Form->WarningLbl()->text(), "Problem with credit");
    // The form is never shown in this test, so isVisible would be false in any case; isHidden
    // tells whether the label itself was hidden.
    EXPECT_FALSE(Form->WarningLbl()->isHidden());
}

} // namespace
