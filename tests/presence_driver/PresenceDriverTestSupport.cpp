/*
 * Captures the library's log in one process-wide list behind a mutex, and brackets each test with
 * a load and an unload of the library over a temporary registry folder and the fake clients. The
 * contact helpers put a fake into the client that the library will query and hand back the same
 * object, so a test can change its values between two calls of an export.
 */
#include "PresenceDriverTestSupport.h"

namespace presencetest {

namespace {

std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

QStringList& LogLines() {
    static QStringList lines;
    return lines;
}

} // namespace

void CapturedLog::Proc(const char16_t* line) {
    std::lock_guard<std::mutex> guard(LogLock());
    LogLines().append(QString::fromUtf16(line));
}

QStringList CapturedLog::Lines() {
    std::lock_guard<std::mutex> guard(LogLock());
    return LogLines();
}

void CapturedLog::Clear() {
    std::lock_guard<std::mutex> guard(LogLock());
    LogLines().clear();
}

QStringList CapturedLog::Matching(const QString& text) {
    // Lines returns a copy, so the lock is free again before the filter runs. The match is
    // case-sensitive.
    return Lines().filter(text);
}

void PresenceDriverTest::SetUp() {
    // A failed assertion here ends SetUp and skips the test body, but TearDown still runs.
    ASSERT_TRUE(FRegistryDir.isValid());
    platform::SetRegistryFolder(FRegistryDir.path());
    venlow::SetCommunicatorAPI(Communicator);
    venlow::SetUCCollaborationAPI(UC);
    venlow::LibraryLoad();
    RegisterLCSLogFunction(&CapturedLog::Proc);
    CapturedLog::Clear();
}

void PresenceDriverTest::TearDown() {
    venlow::LibraryUnload();
    venlow::SetCommunicatorAPI(nullptr);
    venlow::SetUCCollaborationAPI(nullptr);
    platform::SetRegistryFolder(QString());
    CapturedLog::Clear();
}

void PresenceDriverTest::Reload() {
    venlow::LibraryUnload();
    venlow::LibraryLoad();
    RegisterLCSLogFunction(&CapturedLog::Proc);
}

void PresenceDriverTest::WriteRegistry(const char* file, const QByteArray& text) {
    testsupport::WriteFile(FRegistryDir.path() + "/" + file, text);
}

void PresenceDriverTest::SetRunning(int value) {
    // Seven zeros stand before the number, so the value must be a single digit: 1 gives
    // dword:00000001.
    WriteRegistry("CurrentUser.ini",
                  "[Software\\IM Providers\\Communicator]\n\"UpAndRunning\"=dword:0000000" +
                      QByteArray::number(value) + "\n");
}

std::shared_ptr<fakes::FakeContact>
PresenceDriverTest::AddCommunicatorContact(const QString& signinName, int32_t status, const QString& note) {
    auto contact = std::make_shared<fakes::FakeContact>(signinName, status);
    contact->Properties[3] = note;
    Communicator->Messenger->AddContact(contact, signinName);
    return contact;
}

std::shared_ptr<fakes::FakeUCContact>
PresenceDriverTest::AddLyncContact(const QString& address, int64_t availability, const QString& note) {
    auto contact = std::make_shared<fakes::FakeUCContact>();
    contact->Info[0] = QVariant::fromValue<qlonglong>(availability);
    contact->Info[20] = note;
    // The address is kept as given, and the fake manager's lookup is case-sensitive, unlike the
    // messenger's.
    UC->OfficeIntegration->Client->Manager->Contacts[address] = contact;
    return contact;
}

} // namespace presencetest
