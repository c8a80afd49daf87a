// The auto greet phrase assignment: the phrase and queue lists of the view model, the rights and the
// publisher that allow a choice, the amendments sent on Apply in queue-name order and kept marked until the
// server has answered them, and the dialog's lists and buttons.

#include "dialogs/AutoGreetForm.h"

#include "BuildFolders.h"
#include "core/StringConstants.h"
#include "session/calls/QueuesList.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Stands in for the server connection. It notes what the view model sends and waits for, and
// answers at once with the outcomes a test has set in its public fields.
class FakeAutoGreetServer final : public IAutoGreetServer {
public:
    bool IsConnectedToPublisher() const override { return Publisher; }
    int32_t AmendAgentSkill(int32_t& invokeId, const QString& queueRef, int32_t skillValue,
                            const QString& phraseID) override {
        Sent << QStringLiteral("%1 %2 [%3]").arg(queueRef).arg(skillValue).arg(phraseID);
        // The amendment is already in Sent here, so the first one gets id 101 and the second 102.
        // The id is handed out even when SendResult reports a failure.
        invokeId = 100 + int32_t(Sent.size());
        return SendResult;
    }
    bool WaitForAnswers(const QList<int32_t>& invokeIds, int32_t timeoutMs) override {
        Waited = invokeIds;
        WaitMs = timeoutMs;
        return Answered;
    }
    void ShowModifyError() override { ++Errors; }

    // The defaults describe a server on which everything succeeds, so a test sets only the part it
    // wants to go wrong.
    bool Publisher = true, Answered = true;
    int32_t SendResult = 0, WaitMs = 0, Errors = 0;
    QStringList Sent;
    QList<int32_t> Waited;
};

// Holds three queues whose given order (Support, Sales, Billing) differs from their name order, so
// a test can tell sorting from plain copying. Their phrases cover a known identifier, an unknown
// one (PH9) and none.
struct AutoGreetFixture : ::testing::Test {
    AutoGreetFixture() {
        for (const auto& [ref, name, phrase, skill] : std::vector<std::tuple<QString, QString, QString, int>>{
                 {"Q2", "Support", "PH2", 5}, {"Q1", "Sales", "PH9", 3}, {"Q3", "Billing", "", 7}}) {
            auto queue = std::make_unique<TCustomQueue>();
            queue->Reference = ref;
            queue->Name = name;
            queue->InternalPhrase = phrase;
            queue->SkillValue = skill;
            // The bare pointer is taken before the move, which leaves the local pointer empty. The
            // queue itself does not move, so the stored address stays good.
            Queues.push_back(queue.get());
            Owned.push_back(std::move(queue));
        }
    }
    // The model is given the addresses of fixture members, so tests keep it as a local that goes
    // before the fixture does.
    std::unique_ptr<TAutoGreetFormViewModel> Make(bool canAmend = true) {
        return std::make_unique<TAutoGreetFormViewModel>(true, &Server, &Phrases, &Queues, canAmend);
    }
    // No test reads this member. Being declared first, it is built before the other members and
    // destroyed after them.
    const TStringConstantsForm Messages{nullptr};
    std::vector<TAutoGreetPhrase> Phrases{{"PH2", "Welcome"}, {"PH1", "Good morning"}, {"PH3", "Apology"}};
    // Owned keeps the queues alive, while Queues holds the bare pointers that the view model and
    // the dialog are given.
    std::vector<std::unique_ptr<TCustomQueue>> Owned;
    std::vector<TCustomQueue*> Queues;
    FakeAutoGreetServer Server;
};

TEST_F(AutoGreetFixture, PhrasesAreSortedAfterNoneAndFoundByIdentifier) {
    const TPhraseViewModels phrases(&Phrases);
    ASSERT_EQ(phrases.Count(), 4);
    QStringList names;
    for (int i = 0; i < phrases.Count(); ++i)
        names << phrases.Phrase(i).Name;
    // Apology would sort before None, so this order shows that None is put in front and not sorted
    // with the rest.
    EXPECT_EQ(names, (QStringList{"None", "Apology", "Good morning", "Welcome"}));
    EXPECT_TRUE(phrases.Phrase(TPhraseViewModels::NoneIndex).ID.isEmpty());
    // An empty identifier and one that is not in the list both lead to index 0, the None entry.
    const std::vector<std::pair<QString, int32_t>> lookups = {
        {"PH3", 1}, {"PH1", 2}, {"PH2", 3}, {"", 0}, {"PH9", 0}};
    for (const auto& [id, index] : lookups)
        EXPECT_EQ(phrases.IndexOfID(id), index) << id.toStdString();
    EXPECT_THROW(phrases.Phrase(4), EAutoGreetError);
    EXPECT_THROW(phrases.Phrase(-1), EAutoGreetError);
}

TEST_F(AutoGreetFixture, MissingPartsAreRefusedInOrder) {
    // The first case lacks everything and still reports the permission, so that check comes before
    // the others. Each later case lacks a single part.
    const std::vector<std::tuple<bool, IAutoGreetServer*, bool, bool, const char*>> cases = {
        {false, nullptr, false, false, "AllowAutoGreet not permitted"},
        {true, nullptr, true, true, "No server connections specified"},
        {true, &Server, false, true, "No phrases specified"},
        {true, &Server, true, false, "No queues specified"},
    };
    for (const auto& [available, server, withPhrases, withQueues, message] : cases) {
        try {
            TAutoGreetFormViewModel model(available, server, withPhrases ? &Phrases : nullptr,
                                          withQueues ? &Queues : nullptr, true);
            ADD_FAILURE() << "no exception for " << message;
        } catch (const EAutoGreetError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    EXPECT_THROW(TQueueViewModel(nullptr, 0, nullptr), EAutoGreetError);
}

TEST_F(AutoGreetFixture, QueuesAreSortedByNameAndStartOnTheirPhraseOrNone) {
    auto model = Make();
    ASSERT_EQ(model->QueueCount(), 3);
    EXPECT_EQ(model->Queue(0).Queue().Name, "Billing");
    EXPECT_EQ(model->Queue(0).PhraseIndex(), 0);
    EXPECT_EQ(model->Queue(1).Queue().Name, "Sales");
    EXPECT_EQ(model->Queue(1).PhraseIndex(), 0); // PH9 is not a known phrase
    EXPECT_EQ(model->Queue(2).Queue().Name, "Support");
    // Support has PH2, which is Welcome, the last of None, Apology, Good morning and Welcome,
    // hence index 3.
    EXPECT_EQ(model->Queue(2).PhraseIndex(), 3);
    EXPECT_EQ(model->SelectedQueueIndex(), 0);
    EXPECT_FALSE(model->Modified());
    EXPECT_THROW(model->SelectQueue(3), EAutoGreetError);
    // Unlike 3, which is past the last queue and throws, -1 is accepted and means that no queue is
    // selected.
    model->SelectQueue(-1);
    EXPECT_EQ(model->SelectedPhraseIndex(), TPhraseViewModels::NoneIndex);
    model->SetSelectedPhrase(2); // ignored without a queue
    EXPECT_FALSE(model->Modified());
}

TEST_F(AutoGreetFixture, ApplySendsTheChangedQueuesInNameOrderAndClearsTheMarksOnceAnswered) {
    auto model = Make();
    EXPECT_FALSE(model->CanApply());
    model->SelectQueue(2); // Support: Welcome -> None
    model->SetSelectedPhrase(0);
    model->SelectQueue(0); // Billing: None -> Apology
    model->SetSelectedPhrase(1);
    // The earlier choice survives this call: Billing is still sent with PH3, the Apology at index
    // 1.
    model->SetSelectedPhrase(9); // outside the list: ignored
    EXPECT_TRUE(model->Modified());
    EXPECT_TRUE(model->CanApply());
    // The same model changes its answer when the connection does, so the publisher state is asked
    // for again and not remembered from construction.
    Server.Publisher = false;
    EXPECT_FALSE(model->CanApply());
    EXPECT_FALSE(model->CanChoosePhrase());
    Server.Publisher = true;
    ASSERT_TRUE(model->ApplyChanges());
    // Support was changed first but goes second, after Billing. Sales was not touched and is not
    // sent. The queue's skill value travels with the phrase, and None goes out as an empty
    // identifier.
    EXPECT_EQ(Server.Sent, (QStringList{"Q3 7 [PH3]", "Q2 5 []"}));
    EXPECT_EQ(Server.Waited, (QList<int32_t>{101, 102}));
    EXPECT_EQ(Server.WaitMs, 15000);
    EXPECT_FALSE(model->Modified());
    EXPECT_FALSE(model->CanApply());
    EXPECT_FALSE(model->Queue(0).Changed());
}

TEST_F(AutoGreetFixture, UnansweredOrUnsentAmendmentsStayMarked) {
    auto model = Make();
    // No queue is selected explicitly, so this changes the first by name, Billing, from None to
    // Welcome.
    model->SetSelectedPhrase(3);
    Server.Answered = false;
    EXPECT_FALSE(model->ApplyChanges());
    EXPECT_TRUE(model->Modified());
    EXPECT_TRUE(model->Queue(0).Changed());
    // A result other than 0 means the amendment was not sent. The error is shown for this alone:
    // the count is 1 after both failures, so the missing answer added nothing.
    Server.SendResult = 2;
    EXPECT_FALSE(model->ApplyChanges());
    EXPECT_EQ(Server.Errors, 1);
    EXPECT_TRUE(model->Modified());
}

TEST_F(AutoGreetFixture, WithoutTheAmendRightNoPhraseCanBeChosen) {
    TAutoGreetAssignmentForm form(true, &Server, &Phrases, &Queues, false);
    EXPECT_FALSE(form.ViewModel().CanChoosePhrase());
    EXPECT_FALSE(form.PhrasesListView()->isEnabled());
    // Sets the phrase straight on the view model, past the disabled list, to show that Apply stays
    // off by the missing right and not just because the list cannot be clicked.
    form.ViewModel().SetSelectedPhrase(2);
    form.UpdateActions();
    EXPECT_FALSE(form.ApplyButton()->isEnabled());
}

TEST_F(AutoGreetFixture, TheDialogChecksTheQueuesPhraseAndAppliesItsChoice) {
    TAutoGreetAssignmentForm form(true, &Server, &Phrases, &Queues, true);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Auto Greet Phrase Assignment");
    EXPECT_EQ(form.QueuesListView()->headerItem()->text(0), "Queues");
    EXPECT_EQ(form.PhrasesListView()->headerItem()->text(0), "Phrases");
    QTreeWidget* phrases = form.PhrasesListView();
    // Gives the row of the first checked phrase, or -1 when none is checked.
    const auto checked = [&] {
        for (int i = 0; i < phrases->topLevelItemCount(); ++i)
            if (phrases->topLevelItem(i)->checkState(0) == Qt::Checked) return i;
        return -1;
    };
    EXPECT_EQ(checked(), 0);
    form.QueuesListView()->setCurrentItem(form.QueuesListView()->topLevelItem(2)); // Support
    EXPECT_EQ(checked(), 3);
    EXPECT_FALSE(form.ApplyButton()->isEnabled());
    // Making the row current is enough to move the check mark, so the keyboard chooses a phrase as
    // a click does.
    phrases->setCurrentItem(phrases->topLevelItem(2));
    EXPECT_EQ(checked(), 2);
    EXPECT_TRUE(form.ApplyButton()->isEnabled());
    // A click below the last row changes nothing.
    QTest::mouseClick(phrases->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(10, phrases->viewport()->height() - 3));
    EXPECT_EQ(checked(), 2);
    const QString folder = testsupport::BuildPath(QStringLiteral("test-screens"));
    QDir().mkpath(folder);
    EXPECT_TRUE(form.grab().save(QDir(folder).filePath(QStringLiteral("auto-greet-dialog.png")), "PNG"));

    // OK without an answer keeps the dialog open with the choice; with one it closes.
    Server.Answered = false;
    form.OKButton()->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Server.Sent, (QStringList{"Q2 5 [PH1]"}));
    Server.Answered = true;
    form.OKButton()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The unanswered amendment was still marked as changed, so the second OK sent it again.
    EXPECT_EQ(Server.Sent.size(), 2);
}

} // namespace
