// The presence the local instant-messaging client gives the directory's colleagues in the window, against
// ctsim's demo in which every colleague has an e-mail address and the operator's resource group names a
// local instant-messaging driver as its default source. The client library is a double that answers each
// address with a status and a note: the status update thread's passes subscribe the colleagues the
// directory tab shows, the instant-messaging thread asks the client about them, and the answers reach the
// colleagues' statuses, their next refresh times, their rows and the open presence windows.

#include "CtSimWindowFixture.h"

#include "call_handling/PresenceForms.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_session/ConsolePresence.h"
#include "console_session/ConsoleSession.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "directory/ContactDisplay.h"
#include "presence/ContactPresence.h"
#include "presence/PresenceLocal.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/RRGDetails.h"
#include "settings/QelXMLConfig.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QMultiHash>
#include <QSet>

#include <condition_variable>
#include <mutex>

// Named, as the folder's tests are built together.
namespace windowlocalpresence {

using windowtest::kStepWaitMs;

// A colleague's sign-in address: his e-mail field, and the domain the resource group's presence
// configuration adds.
QString AddressOf(const QString& contactRef) {
    return contactRef.toLower() + QStringLiteral("@example.com");
}

// The client's answer for an address: away, with a note of the colleague's own.
QString NoteFor(const QString& address) {
    return QStringLiteral("Back at three - ") + address;
}
constexpr int32_t kAway = 34; // MISTATUS_AWAY

// The demo without random callers; its group's presence is the local client's, and every colleague of the
// full directory has an e-mail field. addresses: the colleagues' sign-in addresses (Alice Anderson's is the
// demo's own).
QJsonObject LocalPresenceScenario(const QString& password, const QString& folder,
                                  QHash<QString, QString>& addresses) {
    addresses.insert(windowtest::kDemoAliceRef, QStringLiteral("alice.anderson@example.com"));
    QJsonObject scenario = windowtest::QuietDemoScenario(password, 60000);
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray groups = configuration["rrgDetails"].toArray();
    QJsonObject group = groups[0].toObject();
    group["presenceSources"] = "<Sources default=\"LCS1\"><MSPresence>LCS1</MSPresence></Sources>";
    group["presenceConfig"] =
        "<PresenceConfig><MSPresence domain=\"example.com\">EMAIL</MSPresence></PresenceConfig>";
    groups[0] = group;
    configuration["rrgDetails"] = groups;
    QFile file(folder + QStringLiteral("/directory.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonObject directory =
        QJsonDocument::fromJson(file.readAll()).object()["configuration"].toObject();
    QJsonArray items = configuration["contactItem"].toArray();
    int item = 0;
    for (const QJsonValue& contact : directory["contactDetails"].toArray()) {
        const QString ref = contact["contactRef"].toString();
        addresses.insert(ref, AddressOf(ref));
        items.append(QJsonObject{{"itemRef", QStringLiteral("ITM92%1").arg(++item, 3, 10, QLatin1Char('0'))},
                                 {"contactRef", ref},
                                 {"propertyRef", "PRP000002"},
                                 {"value", AddressOf(ref).section('@', 0, 0)},
                                 {"sequence", 1}});
    }
    configuration["contactItem"] = items;
    scenario["configuration"] = configuration;
    return scenario;
}

// The presence driver library as the instant-messaging thread sees it: linked at once, every address
// answered away with its own note. While held, a lookup waits (the thread with it) until released.
class TClientDouble final : public ILocalPresenceLibrary {
public:
    bool Initialize() override {
        std::lock_guard guard(FLock);
        FLoaded = true;
        return true;
    }
    QString GetStatusAndNotes(const QString& address) override {
        std::unique_lock guard(FLock);
        FAsked << address;
        FReleased.wait(guard, [this] { return !FHeld; });
        return QString::number(kAway) + QLatin1Char(';') + NoteFor(address);
    }
    void StartInstantMessage(const QString& /*address*/) override {}
    bool IsLoaded() override {
        std::lock_guard guard(FLock);
        return FLoaded;
    }
    void UnloadDLL() override {
        std::lock_guard guard(FLock);
        FLoaded = false;
    }

    void Hold() {
        std::lock_guard guard(FLock);
        FHeld = true;
    }
    void Release() {
        {
            std::lock_guard guard(FLock);
            FHeld = false;
        }
        FReleased.notify_all();
    }
    QStringList Asked() const {
        std::lock_guard guard(FLock);
        return FAsked;
    }

private:
    mutable std::mutex FLock;
    std::condition_variable FReleased;
    bool FLoaded = false;
    bool FHeld = false;
    QStringList FAsked;
};

// The presence sources of the contacts whose presence the open presence windows were told changed.
class TFormsFollower final : public IPresenceForms {
public:
    TFormsFollower() { GP_AddPresenceFormsFollower(this); }
    ~TFormsFollower() override { GP_RemovePresenceFormsFollower(this); }
    void UpdatePresenceStatus(const QString& contactRef, int32_t driverType) override {
        Told.insert(contactRef, driverType);
    }
    QMultiHash<QString, int32_t> Told;
};

// Reconnects are not waited for.
class TNoWait final : public ILocalPresenceWait {
public:
    void WaitSeconds(int32_t /*seconds*/, const QThread& /*thread*/) override {}
};

class WindowLocalPresence : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A colleague's status is looked up once in a test: the next lookup is due long after it.
        BeforeSession = [] { Qelcfg->Delays[dtSkype] = kRefreshDelayMs; };
        BeforeLogin = [this] { Presence().SetLocalPresence(&Client, &NoWait); };
        // The first lookups wait, so that the test sees the statuses before and after their answers.
        Client.Hold();
        const QString password = QStringLiteral("Local-Pass-5e71a9");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(
            LocalPresenceScenario(password, testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios")),
                                  Addresses),
            password, {.InProcess = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(platform::pumpUntil(
            [this] {
                const TSkypeLocalThread* thread = Presence().LocalPresenceThread();
                return thread && thread->GetState() == TSkypeLocalThread::eiInitialised;
            },
            kStepWaitMs))
            << "the instant-messaging thread did not connect";
    }
    void TearDown() override {
        // The thread's lookup under way ends, so that the logout can stop the thread.
        Client.Release();
        CtSimWindow::TearDown();
    }

    TConsolePresence& Presence() { return FSession->Session().Presence(); }
    TDirectoryListView& Main() { return Window().DirectoryArea().MainFrame()->ListView(); }
    // The colleagues of the directory tab's rows in view, in order, each once.
    QStringList ContactsSeen() {
        QStringList contacts;
        TDirectoryListView& list = Main();
        const int count = list.model()->rowCount();
        if (count == 0 || !list.isVisible()) return contacts;
        const QModelIndex top = list.indexAt(QPoint(1, 1));
        const QModelIndex bottom = list.indexAt(QPoint(1, list.viewport()->height() - 2));
        const int last = bottom.isValid() ? bottom.row() : count - 1;
        for (int row = top.isValid() ? top.row() : 0; row <= last; ++row)
            if (const TCustomContactRepository* contact = list.Model().ContactAt(row);
                contact && !contacts.contains(contact->ContactRef))
                contacts << contact->ContactRef;
        return contacts;
    }
    // The first colleague in view whose address the held client is asked about, found by that address.
    TCustomContactRepository* Asked() {
        TCustomContactRepository* found = nullptr;
        platform::pumpUntil(
            [&] {
                const QStringList asked = Client.Asked();
                for (const QString& ref : ContactsSeen())
                    if (asked.contains(Addresses.value(ref))) found = G_ContactRepositoryList->Find(ref);
                return found != nullptr;
            },
            kStepWaitMs);
        return found;
    }
    static TSkypePresenceStatus* StatusOf(TCustomContactRepository& contact) {
        auto* presence = dynamic_cast<TContactPresence*>(contact.Presence());
        return presence ? dynamic_cast<TSkypePresenceStatus*>(presence->PresenceStatus(dtSkype)) : nullptr;
    }
    // The contact's next refresh is far off: a result stored from now on brings it back to its delay.
    static QDateTime PutNextRefreshFarOff(TSkypePresenceStatus& status) {
        status.SetNextRefreshTime(QDateTime::currentDateTime().addYears(1));
        return QDateTime::currentDateTime();
    }
    // The next refresh was set by the result stored between from and now.
    static void ExpectNextRefreshFromResult(const TSkypePresenceStatus& status, const QDateTime& from) {
        const QDateTime next = status.GetNextRefreshTime();
        EXPECT_GE(next, from.addMSecs(kRefreshDelayMs)) << next.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_LE(next, QDateTime::currentDateTime().addMSecs(kRefreshDelayMs))
            << next.toString(Qt::ISODateWithMs).toStdString();
    }
    // The rows of the directory tab whose cells the model announced as changed, by their contacts.
    void WatchRowChanges() {
        TDirectoryListModel& model = Main().Model();
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &Watcher,
                         [this, &model](const QModelIndex& first, const QModelIndex& last) {
                             for (int row = first.row(); row <= last.row(); ++row)
                                 if (const TCustomContactRepository* contact = model.ContactAt(row))
                                     Repainted.insert(contact->ContactRef);
                         });
    }

    static constexpr int32_t kRefreshDelayMs = 600000;
    QHash<QString, QString> Addresses;
    TClientDouble Client;
    TNoWait NoWait;
    QObject Watcher;
    QSet<QString> Repainted;
};

// The passes subscribe the colleagues in view with the local driver, which queues their lookups; the
// client's answer becomes the colleague's status and note, his next lookup is due a refresh delay after
// it, his row in the directory tab is drawn again with the status its presence column shows, and the open
// presence windows are told.
TEST_F(WindowLocalPresence, AColleagueInViewGetsTheClientsStatusNoteAndNextRefresh) {
    TCustomContactRepository* colleague = Asked();
    ASSERT_NE(colleague, nullptr) << "no colleague in view was looked up: "
                                  << Client.Asked().join(' ').toStdString();
    TSkypePresenceStatus* status = StatusOf(*colleague);
    ASSERT_NE(status, nullptr);
    // Subscribed, not yet answered.
    EXPECT_EQ(status->Address(), Addresses.value(colleague->ContactRef));
    EXPECT_EQ(status->StatusCode(), -2);
    WatchRowChanges();
    const TFormsFollower forms;
    const QDateTime from = PutNextRefreshFarOff(*status);
    Client.Release();
    ASSERT_TRUE(platform::pumpUntil([&] { return status->StatusCode() == kAway; }, kStepWaitMs))
        << status->StatusCode();
    EXPECT_EQ(status->Note(), NoteFor(Addresses.value(colleague->ContactRef)));
    ExpectNextRefreshFromResult(*status, from);
    EXPECT_TRUE(platform::pumpUntil([&] { return Repainted.contains(colleague->ContactRef); }, kStepWaitMs));
    EXPECT_EQ(TContactRowDisplay(*colleague).GetDefaultPresenceStatus().Text, strAWAY_TEXT);
    EXPECT_TRUE(forms.Told.contains(colleague->ContactRef, dtSkype));
    // Asked once, however many passes looked at him since.
    EXPECT_EQ(Client.Asked().count(Addresses.value(colleague->ContactRef)), 1);
}

// An address that fails the e-mail check is not asked about: the colleague's status becomes unknown with
// the note that says why, and his next lookup waits its delay as after an answer.
TEST_F(WindowLocalPresence, AnInvalidAddressIsNotAskedAndSaysWhyInTheNote) {
    TCustomContactRepository* colleague = Asked();
    ASSERT_NE(colleague, nullptr) << "no colleague in view was looked up: "
                                  << Client.Asked().join(' ').toStdString();
    TSkypePresenceStatus* status = StatusOf(*colleague);
    ASSERT_NE(status, nullptr);
    Client.Release();
    ASSERT_TRUE(platform::pumpUntil([&] { return status->StatusCode() == kAway; }, kStepWaitMs));
    // The driver queues valid addresses only: the thread is given this one directly.
    const QDateTime from = PutNextRefreshFarOff(*status);
    const QString invalid = QStringLiteral("not-an-address@");
    // The thread takes the answered lookup off its queue only after handing the answer over, and keeps
    // one lookup a contact queued: the new one is given until it is taken.
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            Presence().LocalPresenceThread()->UpdatePresence(colleague->ContactRef, invalid);
            return status->StatusCode() == 0;
        },
        kStepWaitMs))
        << status->StatusCode();
    EXPECT_EQ(status->Note(), "Invalid User ID, field needs to contain a valid email address");
    EXPECT_FALSE(Client.Asked().contains(invalid));
    ExpectNextRefreshFromResult(*status, from);
    EXPECT_EQ(TContactRowDisplay(*colleague).GetDefaultPresenceStatus().Text, strUNKNOWN_TEXT);
}

} // namespace windowlocalpresence
