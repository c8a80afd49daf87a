// Emergency mode against ctsim's demo exchange: both demo queues have emergency destinations, so the
// Emergency dialog offers them; the operator puts them into emergency mode from it and later takes them
// out again. Meanwhile the status bar says the operator is ready in emergency, and ctsim sends a caller of
// Sales to its destination instead of queueing the call.

#include "CtSimWindowFixture.h"

#include "dialogs/EmergencyQueuesForm.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>

namespace {

using windowtest::kStepWaitMs;

class CtSimEmergencyMode : public windowtest::CtSimWindow {
protected:
    // The demo with the emergency permission given after the login.
    void Start() {
        const QString password = QStringLiteral("Emergency-Pass-4c1d2e");
        QJsonObject scenario = windowtest::QuietDemoScenario(password);
        windowtest::GrantAfterLogin(scenario, {"TRENV.Keldry.Option.Emergency"}, 20);
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(platform::pumpUntil([&] { return Emergency()->isEnabled(); }, kStepWaitMs));
    }
    QAction* Emergency() { return Window().Actions().Action("EmergencyAction"); }

    static QStringList Items(const QListWidget* list) {
        QStringList texts;
        for (int row = 0; list && row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }

    struct TDialogSeen {
        QStringList Available, InEmergency; // as the dialog opened
        QStringList AvailableAfter, InEmergencyAfter;
        QStringList Questions;
    };
    // Opens the dialog from the menu's action, presses the button (each question answered yes), waits
    // until both queues have moved, saves a picture and closes the dialog.
    TDialogSeen SwitchAll(const char* button, const QString& picture) {
        TDialogSeen seen;
        int phase = 0;
        const windowtest::TDriver driver([&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen.Questions << box->text();
                box->button(QMessageBox::Yes)->click();
                return;
            }
            auto* form = dynamic_cast<TEmergencyForm*>(modal);
            if (!form || !form->isVisible()) return;
            const auto* available = form->findChild<QListWidget*>(QStringLiteral("AvailableQueuesListBox"));
            const auto* inEmergency = form->findChild<QListWidget*>(QStringLiteral("EmergencyQueuesListBox"));
            if (phase == 0) {
                phase = 1;
                seen.Available = Items(available);
                seen.InEmergency = Items(inEmergency);
                auto* press = form->findChild<QPushButton*>(QString::fromLatin1(button));
                if (press) QMetaObject::invokeMethod(press, &QPushButton::click, Qt::QueuedConnection);
                return;
            }
            // The list the queues leave is empty once the last switch was accepted.
            const bool into = QString::fromLatin1(button) == QLatin1String("AddAllButton");
            if (phase == 1 && (into ? available : inEmergency)->count() == 0) {
                phase = 2;
                seen.AvailableAfter = Items(available);
                seen.InEmergencyAfter = Items(inEmergency);
                EXPECT_TRUE(testsupport::SaveTestScreen(
                    *form, testsupport::BuildPath(QStringLiteral("test-screens")), picture));
                form->accept();
            }
        });
        Emergency()->trigger();
        return seen;
    }
};

TEST_F(CtSimEmergencyMode, TheDemoQueuesGoIntoEmergencyModeAndBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Window().StatusPanelText(spAgent), QStringLiteral("Ready."));

    const TDialogSeen on = SwitchAll("AddAllButton", QStringLiteral("emergency-mode-on"));
    EXPECT_EQ(on.Available, (QStringList{"Sales", "Support"}));
    EXPECT_TRUE(on.InEmergency.isEmpty());
    EXPECT_EQ(on.Questions.size(), 1);
    EXPECT_TRUE(on.AvailableAfter.isEmpty());
    EXPECT_EQ(on.InEmergencyAfter, (QStringList{"Sales", "Support"}));
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Window().StatusPanelText(spAgent) == QStringLiteral("Ready (Emergency)."); },
        kStepWaitMs))
        << Window().StatusPanelText(spAgent).toStdString();

    // A caller of Sales never waits in the queue: the emergency destination's phone (2101) answers.
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Ctl({"calls"}) == QStringLiteral("ok 1 calls: 1001 answered 2101 01632960850"); },
        kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    EXPECT_EQ(Panels().QueuedCalls().rowCount(), 0);
    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");

    const TDialogSeen off = SwitchAll("RemoveAllButton", QStringLiteral("emergency-mode-off"));
    EXPECT_EQ(off.InEmergency, (QStringList{"Sales", "Support"}));
    EXPECT_EQ(off.AvailableAfter, (QStringList{"Sales", "Support"}));
    EXPECT_TRUE(off.InEmergencyAfter.isEmpty());
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Window().StatusPanelText(spAgent) == QStringLiteral("Ready."); }, kStepWaitMs))
        << Window().StatusPanelText(spAgent).toStdString();
    // Back in service, a caller waits in the queue again.
    ASSERT_EQ(Ctl({"call", "Sales", "01632960851"}), "ok 1002");
    EXPECT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
}

} // namespace
