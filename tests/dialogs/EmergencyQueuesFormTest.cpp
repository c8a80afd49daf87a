// The emergency queues dialog: which arrow buttons are on and which is the default as the lists change, the
// question asked before each move, and that a queue moves only once its switch was accepted.

#include "DialogsTestSupport.h"

#include "dialogs/EmergencyQueuesForm.h"
#include "dialogs/SecondaryCallList.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

using dialogstest::DialogTest;

class EmergencyQueuesForm : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        FForm = std::make_unique<TEmergencyForm>();
        FForm->SetQueueEmergencyMode = [this](const QString& ref, bool on) {
            Requests << ref + (on ? " on" : " off");
            return !Refused.contains(ref);
        };
        FForm->SetQueues({{"Sales", "Q1"}, {"Accounts", "Q2"}, {"Support", "Q3"}}, {{"Reception", "Q4"}});
        FForm->show();
        // Focus, and so the list with the attention, needs the dialog to be the active window.
        QApplication::setActiveWindow(FForm.get());
    }
    void TearDown() override {
        FForm.reset();
        DialogTest::TearDown();
    }
    QListWidget* List(const char* name) { return FForm->findChild<QListWidget*>(name); }
    QPushButton* Button(const char* name) { return FForm->findChild<QPushButton*>(name); }
    static QStringList Items(QListWidget* list) {
        QStringList items;
        for (int row = 0; row < list->count(); ++row)
            items << list->item(row)->text();
        return items;
    }
    // The lists, the enabled arrows and the default button as one line.
    QString State() {
        QStringList on;
        for (const char* name :
             {"AddSelectedButton", "AddAllButton", "RemoveSelectedButton", "RemoveAllButton"})
            if (Button(name)->isEnabled()) on << Button(name)->text();
        QString defaults;
        for (QPushButton* button : FForm->findChildren<QPushButton*>())
            if (button->isDefault()) defaults += button->text();
        return QStringLiteral("[%1] [%2] on: %3 default: %4")
            .arg(Items(List("AvailableQueuesListBox")).join(','),
                 Items(List("EmergencyQueuesListBox")).join(','), on.join(' '), defaults);
    }
    // Clicks the button; the question that comes up is answered with the given button.
    void ClickAnswering(const char* name, QMessageBox::StandardButton answer) {
        WhenModal([this, answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            Questions << box->windowTitle() + ": " + box->text();
            box->button(answer)->click();
        });
        Button(name)->click();
    }
    void Select(const char* list, const QString& text) {
        QListWidget* widget = List(list);
        widget->setFocus();
        for (QListWidgetItem* item : widget->findItems(text, Qt::MatchExactly))
            item->setSelected(true);
    }

    std::unique_ptr<TEmergencyForm> FForm;
    QStringList Requests, Questions, Refused;
};

TEST_F(EmergencyQueuesForm, QueuesMoveOnlyWhenConfirmedAndAccepted) {
    EXPECT_EQ(State(), "[Accounts,Sales,Support] [Reception] on: >> << default: >>");
    Select("AvailableQueuesListBox", "Sales");
    EXPECT_EQ(State(), "[Accounts,Sales,Support] [Reception] on: > >> << default: >");

    // No moves nothing and sends nothing.
    ClickAnswering("AddSelectedButton", QMessageBox::No);
    EXPECT_EQ(Questions, QStringList{"Set Emergency Mode: You are about to place the selected queue(s) into "
                                     "emergency mode.\nIf you continue calls will no longer appear in the "
                                     "queue(s).\n\nAre you sure you want to continue?"});
    EXPECT_TRUE(Requests.isEmpty());
    EXPECT_EQ(State(), "[Accounts,Sales,Support] [Reception] on: > >> << default: >");

    ClickAnswering("AddSelectedButton", QMessageBox::Yes);
    EXPECT_EQ(Requests, QStringList{"Q1 on"});
    EXPECT_EQ(State(), "[Accounts,Support] [Reception,Sales] on: >> << default: >>");

    // With the all flag every queue is tried; a refused one stays, deselected.
    Requests.clear();
    Refused << "Q3";
    ClickAnswering("AddAllButton", QMessageBox::Yes);
    EXPECT_EQ(Questions.last(),
              "Set Emergency Mode: You are about to place all the queues into emergency "
              "mode.\nIf you continue calls will no longer appear in the queue(s).\n\nAre you "
              "sure you want to continue?");
    EXPECT_EQ(Requests, (QStringList{"Q2 on", "Q3 on"}));
    EXPECT_EQ(State(), "[Support] [Accounts,Reception,Sales] on: >> << default: >>");

    // Out again: the selected ones only, the question of taking queues out.
    Requests.clear();
    Select("EmergencyQueuesListBox", "Reception");
    Select("EmergencyQueuesListBox", "Sales");
    EXPECT_EQ(State(), "[Support] [Accounts,Reception,Sales] on: >> < << default: <");
    ClickAnswering("RemoveSelectedButton", QMessageBox::Yes);
    EXPECT_EQ(Questions.last(), "Remove Emergency Mode: You are about to take the selected queue(s) out of "
                                "emergency mode.\n\nAre you sure you want to continue?");
    EXPECT_EQ(Requests, (QStringList{"Q4 off", "Q1 off"}));
    EXPECT_EQ(State(), "[Reception,Sales,Support] [Accounts] on: >> << default: <<");
    SaveScreen(*FForm, QStringLiteral("emergency-queues"));

    Requests.clear();
    ClickAnswering("RemoveAllButton", QMessageBox::Yes);
    EXPECT_EQ(Requests, QStringList{"Q2 off"});
    // An empty list disables both of its buttons; with nothing to move from it OK is the default, until
    // a queue of the other list is chosen.
    EXPECT_EQ(State(), "[Accounts,Reception,Sales,Support] [] on: >> default: &OK");
    QListWidget* available = List("AvailableQueuesListBox");
    QTest::mouseClick(available->viewport(), Qt::LeftButton, {},
                      available->visualItemRect(available->item(1)).center());
    EXPECT_EQ(State(), "[Accounts,Reception,Sales,Support] [] on: > >> default: >");
}

// The join request's secondary call list, against the document written by hand from its table.
TEST(SecondaryCallList, ItemsInListOrderEachCallIDThenItsDevice) {
    TSecondaryCallList list = NewSecondaryCallList();
    for (const auto& [id, ddid] : {std::pair{1002, "SEP-2001"}, std::pair{1005, "SEP-2002"}}) {
        TXMLCallItemType* item = list.List->Add();
        item->SetCallID(id);
        item->DeviceID()->SetDDID(QString::fromLatin1(ddid));
    }
    EXPECT_EQ(
        list.List->XML().remove('\n').remove('\t').remove(' '),
        "<secondaryCallList><CallItem><CallID>1002</CallID><DeviceID><DDID>SEP-2001</DDID></DeviceID>"
        "</CallItem><CallItem><CallID>1005</CallID><DeviceID><DDID>SEP-2002</DDID></DeviceID></CallItem>"
        "</secondaryCallList>");
    EXPECT_EQ(list.Document->Version(), "1.0");
    EXPECT_EQ(list.List->CallItem(1)->CallID(), 1005);
    EXPECT_EQ(list.List->CallItem(0)->DeviceID()->DDID(), "SEP-2001");
}

} // namespace
