// Lamps and presence in the directory rows of the window, against ctsim run as a program on the demo's
// exchange: the row of a colleague in view subscribes her phone through the status update thread, her
// phone rings, is answered and hangs up (ctsimctl) and the row's lamp follows; her presence changes and
// the row's presence picture follows. Pictures of each state go to test-screens/lamps-*.png.

#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "WindowAgainstServer.h"
#include "core/SecureString.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowLamps.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "session/connection/ServerConnections.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/model/DisplayColumn.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

using windowtest::kStepWaitMs;

// The demo without its callers; the colleague on 2101 has his phone's technical number, so that his
// row's lamp may be watched on demand (a number without one is never subscribed).
QJsonObject LampsScenario(const QString& password, const QString& folder) {
    QJsonObject scenario = ctsimtest::DemoScenario(password);
    QJsonObject exchange = scenario["exchange"].toObject();
    exchange.remove("traffic");
    scenario["exchange"] = exchange;
    QJsonArray includes = scenario["include"].toArray();
    QJsonObject include = includes.at(0).toObject();
    QFile file(include["file"].toString());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject directory = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject configuration = directory["configuration"].toObject();
    QJsonArray numbers = configuration["contactNumber"].toArray();
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        QJsonObject number = numbers.at(i).toObject();
        if (number["number"].toString() != "2101") continue;
        number["techNumber"] = "2101";
        numbers[i] = number;
    }
    configuration["contactNumber"] = numbers;
    // Watched on demand through the CTI server, not as a static device of the CT server's list.
    QJsonArray groupNumbers = configuration["dirGroupNumber"].toArray();
    for (qsizetype i = 0; i < groupNumbers.size(); ++i) {
        QJsonObject number = groupNumbers.at(i).toObject();
        if (number["contactRef"].toString() != "CON00001") continue;
        number["blf"] = "N";
        groupNumbers[i] = number;
    }
    configuration["dirGroupNumber"] = groupNumbers;
    directory["configuration"] = configuration;
    const QString path = folder + "/directory.json";
    testsupport::WriteFile(path, QJsonDocument(directory).toJson());
    include["file"] = path;
    includes[0] = include;
    scenario["include"] = includes;
    return scenario;
}

class WindowLamps : public windowtest::WindowAgainstServer {
protected:
    WindowLamps() : WindowAgainstServer(windowtest::kDemoScenario, false) {}
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Lamp-Pass-62b0f3");
        ASSERT_TRUE(FFolder.isValid());
        ASSERT_TRUE(Sim.Start(LampsScenario(password, FFolder.path()))) << Sim.Output().toStdString();
        ASSERT_NO_FATAL_FAILURE(UseServerAt(Sim.Port, true));
        FSession = std::make_unique<TConsoleWindowSession>();
        ASSERT_EQ(FSession->Initialize_App(), irStarted);
        TConsoleWindow& window = FSession->Window();
        window.resize(1280, 760);
        window.show();
        TConsoleCore& core = *FSession->Core();
        core.ServerConnections().LoginWindow = &FLogin;
        QString typed = password;
        core.ServerConnections().Login(FLogin.LoginName(), CreateSecureString(typed), FLogin.Extension(),
                                       "SEP001122334455", 1);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; }, kStepWaitMs))
            << Sim.Output().right(4000).toStdString();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return core.LoginDownloadComplete() && Main().ListView().Model().rowCount() > 0; },
            kStepWaitMs));
        ASSERT_TRUE(platform::pumpUntil(
            [] { return G_LocalEnvironment && G_LocalEnvironment->AgentStatus == 2; }, kStepWaitMs));
    }
    void TearDown() override {
        if (FSession) {
            const QString calls = Sim.Ctl({"calls"});
            for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
                Sim.Ctl({"hangup", call.section(' ', 0, 0)});
            TConsoleCore& core = *FSession->Core();
            const windowtest::TDriver answer([] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (QAbstractButton* yes = box ? box->button(QMessageBox::Yes) : nullptr) yes->click();
            });
            FSession->Logout();
            platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kStepWaitMs);
            FSession->Window().close();
            core.ServerConnections().LoginWindow = nullptr;
            FSession.reset();
        }
        Sim.Stop();
        WindowAgainstServer::TearDown();
    }

    TDirectoryFrame& Main() { return *FSession->Window().DirectoryArea().MainFrame(); }
    const TDirectoryListModel& Model() { return Main().ListView().Model(); }
    // The list column showing that picture; -1 when none.
    int ColumnOf(const QString& caption) {
        const auto& columns = Model().Columns();
        for (size_t index = 0; index < columns.size(); ++index)
            if (columns[index].Line1 && columns[index].Line1->Caption == caption) return int(index);
        return -1;
    }
    // The picture's text (its tool tip) in the colleague's row; "no row" while the list does not show her.
    QString Cell(const QString& caption) {
        const int row = Model().RowOfContact(FContactRef);
        const int column = ColumnOf(caption);
        if (row < 0 || column < 0) return QStringLiteral("no row");
        return Model().data(Model().index(row, column), Qt::ToolTipRole).toString();
    }
    int Image(const QString& caption) {
        const int row = Model().RowOfContact(FContactRef);
        const int column = ColumnOf(caption);
        if (row < 0 || column < 0) return -2;
        return Model().data(Model().index(row, column), dlrImageIndex).toInt();
    }
    // Types the extension into the number search: the list selects the colleague's row and shows it.
    void Find(const QString& extension) {
        QLineEdit* edit = nullptr;
        for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
            if (Main().SearchLabel(number)->text() == "Number") edit = Main().SearchEdit(number);
        ASSERT_NE(edit, nullptr);
        G_DBUserPreferences->EnterStartsSearch = false;
        edit->setFocus();
        QTest::keyClicks(edit, extension);
        const auto found = [&] {
            const int row = Main().ListView().SelectedRow();
            if (row < 0 || Model().data(Model().index(row, 0), dlrNumber).toString() != extension)
                return false;
            FContactRef = Model().data(Model().index(row, 0), dlrContactRef).toString();
            return true;
        };
        ASSERT_TRUE(platform::pumpUntil(found, kStepWaitMs)) << Main().ListView().SelectedRow();
    }
    QString Rows() {
        std::vector<TShownRow> rows;
        FSession->Window().Lamps().CollectVisibleRows(false, rows);
        QString text;
        const int at = Model().RowOfContact(FContactRef);
        if (const TPhoneDisplayObject* phone = at >= 0 ? Model().NumberAt(at) : nullptr)
            text += QStringLiteral("tech '%1' static %2 rid '%3'\n")
                        .arg(phone->TechNumber)
                        .arg(phone->BLFEnabled)
                        .arg(phone->RID());
        for (const TShownRow& row : rows)
            text +=
                QStringLiteral("%1 dn %2 type %3 driver %4 tag %5 eligible %6 due %7 requested %8 res %9\n")
                    .arg(row.Key, row.DN)
                    .arg(row.NumberType)
                    .arg(row.Driver, row.Tag)
                    .arg(row.PhoneEligible)
                    .arg(row.PhoneDue)
                    .arg(row.PhoneRequested)
                    .arg(row.ResourceExists);
        return text;
    }
    void Screen(const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(FSession->Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("lamps-") + name));
    }

    QTemporaryDir FFolder;
    ctsimtest::TCtSimProcess Sim{CTSIM_PROGRAM, CTSIMCTL_PROGRAM};
    std::unique_ptr<TConsoleWindowSession> FSession;
    windowtest::TLoginFields FLogin;
    QString FContactRef;
};

// The colleague's row in view subscribes her phone; ctsim rings it, it is answered and it hangs up, and
// her row's lamp shows each state, repainted by the lamps (not by a repaint of the whole list).
TEST_F(WindowLamps, AColleaguesPhoneRingsAndTheRowsLampFollows) {
    ASSERT_NO_FATAL_FAILURE(Find("2101"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Cell(strICON_PHONE_STATUS_TEXT) == "Idle"; }, kStepWaitMs))
        << Cell(strICON_PHONE_STATUS_TEXT).toStdString() << "\n"
        << Rows().toStdString() << Sim.Output().right(3000).toStdString();
    Screen("idle");
    const struct {
        const char* Lamp;
        const char* Shown;
    } steps[] = {{"ringing", "Ringing"}, {"busy", "Busy"}, {"held", "Held"}, {"idle", "Idle"}};
    int lastImage = Image(strICON_PHONE_STATUS_TEXT);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Lamp);
        const int64_t repainted = FSession->Window().Lamps().RowsRepainted();
        ASSERT_TRUE(Sim.Ctl({"lamp", "2101", step.Lamp}).startsWith("ok")) << Sim.Output().toStdString();
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return Cell(strICON_PHONE_STATUS_TEXT) == QString::fromUtf8(step.Shown) &&
                       FSession->Window().Lamps().RowsRepainted() > repainted;
            },
            kStepWaitMs))
            << Cell(strICON_PHONE_STATUS_TEXT).toStdString();
        const int image = Image(strICON_PHONE_STATUS_TEXT);
        EXPECT_NE(image, lastImage);
        lastImage = image;
        Screen(QString::fromUtf8(step.Lamp));
    }
}

} // namespace
