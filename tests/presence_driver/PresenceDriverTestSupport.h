#pragma once
// Fixture of the presence driver's behaviour tests: the exports linked into the test program, the library
// loaded (and unloaded) around each test, scriptable clients installed, a temporary registry and every log
// line captured.

#include "fake/FakeClients.h"

#include "platform/Registry.h"
#include "presence_driver/VantrooLCSImplementation.h"
#include "presence_driver/VenlowDef.h"

#include "TestSupport.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace presencetest {

// Every line the library logged since the last Clear, from any thread.
class CapturedLog {
public:
    static void Proc(const char16_t* line);
    static QStringList Lines();
    static void Clear();
    // Lines that contain the text.
    static QStringList Matching(const QString& text);
};

inline QString Text(const char16_t* result) {
    return result == nullptr ? QStringLiteral("<nil>") : QString::fromUtf16(result);
}

inline const char16_t* U(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.utf16());
}

class PresenceDriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Unload and load again, the log procedure registered anew; the clients stay as they are.
    void Reload();

    // Store files written by hand.
    void WriteRegistry(const char* file, const QByteArray& text);
    void UseCommunicator() { WriteRegistry("LocalMachine.ini", "[Software\\IM Providers\\Communicator]\n"); }
    void UseLync() { WriteRegistry("LocalMachine.ini", "[Software\\IM Providers\\Lync]\n"); }
    // The Communicator client's running flag.
    void SetRunning(int value);

    // A Communicator contact the messenger knows; status in presence property 0.
    std::shared_ptr<fakes::FakeContact> AddCommunicatorContact(const QString& signinName, int32_t status,
                                                               const QString& note = QString());
    // A Lync contact by its address, with its availability.
    std::shared_ptr<fakes::FakeUCContact> AddLyncContact(const QString& address, int64_t availability,
                                                         const QString& note = QString());

    QTemporaryDir FRegistryDir;
    std::shared_ptr<fakes::FakeCommunicatorAPI> Communicator = std::make_shared<fakes::FakeCommunicatorAPI>();
    std::shared_ptr<fakes::FakeUCAPI> UC = std::make_shared<fakes::FakeUCAPI>();
};

} // namespace presencetest
