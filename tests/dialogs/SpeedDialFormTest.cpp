// The speed dial dialog: the checks of the typed entries against the operator's speed dials (a table:
// what is missing, a number or name already listed, the edited entry itself not counting), the privacy
// question for new entries and changed privacy, what is sent, and that the dialog stays open until the
// server's confirmation closes it.

#include "dialogs/SpeedDialForm.h"

#include "core/StringConstants.h"
#include "core/gui/GestEdit.h"
#include "session/download/SpeedDialSortList.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class SpeedDialFormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Add("SPD000001", "", "01632960001", "Taxi", "City Cabs");
        Add("SPD000002", "AG0001", "01632960002", "Facilities", "Estates");
        Add("SPD000003", "", "01632960003", "Florist", "Petals");
    }
    TSpeedDial* Add(const char* ref, const char* owner, const char* number, const char* name,
                    const char* company) {
        auto* dial = new TSpeedDial;
        dial->Reference = ref;
        dial->Owner = owner;
        dial->SetNumber(number);
        dial->Name = name;
        dial->Company = company;
        List.Add(dial->Reference, dial);
        List.LabelIndex->Add(dial->Name, dial);
        List.SecondTextIndex->Add(dial->Company, dial);
        List.NumberIndex->Add(dial->Number(), dial);
        return dial;
    }
    // A dialog whose questions, messages and sends are recorded; yes answers every question.
    std::unique_ptr<TSpeedDialForm> Form(const TSpeedDial* entry, int32_t sendResult = 0) {
        auto form =
            std::make_unique<TSpeedDialForm>(List, "AG0001", [this, sendResult](const TSpeedDialChange& c) {
                Sent.push_back(c);
                return sendResult;
            });
        form->Ask = [this](const QString& caption, const QString& text) {
            Asked << caption + "|" + text;
            return AnswerYes;
        };
        form->Tell = [this](const QString& text) { Told << text; };
        form->SetEnvironment(entry, true, false);
        return form;
    }
    static void Type(QLineEdit& edit, const QString& text) {
        edit.setText(text);
        emit edit.textEdited(text);
    }

    const TStringConstantsForm Messages{nullptr};
    TSpeedDialSortList List;
    std::vector<TSpeedDialChange> Sent;
    QStringList Asked, Told;
    bool AnswerYes = true;
};

TEST_F(SpeedDialFormFixture, ChecksTheEntriesAgainstTheListedSpeedDials) {
    const TSpeedDial* taxi = List.Find("SPD000001");
    struct TCase {
        const char* Number;
        const char* Name;
        const TSpeedDial* Edited;
        TSpeedDialCheck Expected;
    };
    const TCase cases[] = {
        {"", "Taxi", nullptr, sdcNoNumber},
        {"0123", "", nullptr, sdcNoName},
        // Listed under the name with this very number.
        {"01632960001", "Taxi", nullptr, sdcNumberInUse},
        // Listed under the number with this name, letter case aside.
        {"01632960003", "FLORIST", nullptr, sdcNameInUse},
        // The name is taken but with another number, and the number has another name: allowed.
        {"01632960099", "Taxi", nullptr, sdcOk},
        {"01632960001", "Cabs", nullptr, sdcOk},
        // Editing an entry: the entry itself does not count.
        {"01632960001", "Taxi", taxi, sdcOk},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GP_CheckSpeedDial(List, c.Edited, c.Number, c.Name), c.Expected)
            << c.Number << " " << c.Name;
    EXPECT_EQ(GP_SpeedDialCheckText(sdcNumberInUse), "This speed dial number is already being used.");
    EXPECT_EQ(GP_SpeedDialCheckText(sdcNameInUse), "This speed dial name is already being used.");
}

TEST_F(SpeedDialFormFixture, ANewSpeedDialIsPrivateConfirmedSentAndWaitsForTheServer) {
    auto form = Form(nullptr);
    EXPECT_TRUE(form->PersonalCheckBox().isChecked());
    EXPECT_EQ(form->windowTitle(), "Speed Dial");
    // Only the numeric characters reach the number.
    EXPECT_FALSE(form->NumberEdit().Allowed(QChar('a')));
    EXPECT_TRUE(form->NumberEdit().Allowed(QChar('#')));

    Type(form->NumberEdit(), " 01632960077 ");
    form->OkButtonClick();
    EXPECT_EQ(Told, QStringList{"You must enter a name for this speed dial contact."});
    EXPECT_TRUE(Sent.empty());

    Type(form->NameEdit(), "Garage");
    Type(form->CompanyEdit(), "Motors ");
    AnswerYes = false;
    form->OkButtonClick();
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_EQ(Asked[0],
              "Confirm Private Speed Dial|This is a private speed dial and, if you continue, can only be "
              "viewed by you.\r\n\r\nAre you sure you want to continue?");
    EXPECT_TRUE(Sent.empty());

    AnswerYes = true;
    form->OkButtonClick();
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Reference, "");
    EXPECT_EQ(Sent[0].Owner, "AG0001");
    EXPECT_EQ(Sent[0].Number, "01632960077");
    EXPECT_EQ(Sent[0].Name, "Garage");
    EXPECT_EQ(Sent[0].Company, "Motors");
    // Open until the confirmation; a second OK sends nothing more.
    EXPECT_TRUE(form->WaitingForServer());
    EXPECT_EQ(form->result(), 0);
    form->OkButtonClick();
    EXPECT_EQ(Sent.size(), 1u);
    form->show();
    GP_CloseSpeedDialForm();
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(SpeedDialFormFixture, EditingAsksOnlyWhenThePrivacyChangesAndReportsAFailedSend) {
    const TSpeedDial* facilities = List.Find("SPD000002");
    {
        // Nothing changed: closes without sending.
        auto form = Form(facilities);
        EXPECT_TRUE(form->PersonalCheckBox().isChecked());
        EXPECT_EQ(form->NameEdit().text(), "Facilities");
        form->OkButtonClick();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_TRUE(Sent.empty());
    }
    {
        // A new name, still private: no question.
        auto form = Form(facilities);
        Type(form->NameEdit(), "Estates desk");
        form->OkButtonClick();
        EXPECT_TRUE(Asked.isEmpty());
        ASSERT_EQ(Sent.size(), 1u);
        EXPECT_EQ(Sent[0].Reference, "SPD000002");
        EXPECT_EQ(Sent[0].Owner, "AG0001");
    }
    {
        // Made public: asked, and sent without an owner; the send fails and the dialog stays open.
        auto form = Form(facilities, 1);
        form->PersonalCheckBox().click();
        form->OkButtonClick();
        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked[0].startsWith("Confirm Public Speed Dial|This is a public speed dial and, if you "
                                        "continue, will be viewed by everyone."));
        ASSERT_EQ(Sent.size(), 2u);
        EXPECT_EQ(Sent[1].Owner, "");
        EXPECT_EQ(Told, QStringList{"Unable to amend speed dial."});
        EXPECT_FALSE(form->WaitingForServer());
        EXPECT_EQ(form->result(), 0);
    }
    {
        // Another entry's number with its name in other letter case: refused before sending.
        auto form = Form(facilities);
        Type(form->NameEdit(), "taxi");
        Type(form->NumberEdit(), "01632960001");
        form->OkButtonClick();
        EXPECT_EQ(Told.last(), "This speed dial name is already being used.");
        EXPECT_TRUE(form->NameEdit().hasFocus() || !form->isVisible());
        EXPECT_EQ(Sent.size(), 2u);
    }
}

} // namespace
