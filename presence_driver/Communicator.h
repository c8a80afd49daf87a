#pragma once
// The library's client of Office Communicator: creates the messenger object (starting the client once),
// signs in once, finds contacts, opens instant messages, changes the contact list and reports the client's
// window. One object per loaded library, guarded by its own lock so that exports may run on any thread.

#include "presence_driver/ClientAPI.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace venlow {

// The client's running flag: "UpAndRunning" under the current user's Communicator provider key; 0 when
// the value is absent.
int32_t GetCommunicatorStatusValue();

class TCommunicator {
public:
    TCommunicator() = default;
    ~TCommunicator();
    TCommunicator(const TCommunicator&) = delete;
    TCommunicator& operator=(const TCommunicator&) = delete;

    // The library-wide object (made at load; made again here when missing); nullptr when it cannot be made.
    static TCommunicator* Instance();
    // Load and unload of the library.
    static void CreateInstance();
    static void FreeInstance();

    bool Initialize();
    std::shared_ptr<IMessenger3> GetMessengerInterface();
    bool SignedIn();
    void SignIn();
    std::shared_ptr<IMessengerService> GetMessengerService();
    std::shared_ptr<IMessengerPrivate> GetMessengerPrivateInterface();
    std::shared_ptr<IMessengerContact> FindContact(const QString& signinName);
    std::shared_ptr<IMessengerContactAdvanced> FindContactAdv(const QString& signinName);
    // 0 go ahead; -3 no contact or the user's own; -2 no messenger; -1 failure.
    int32_t ValidateRequest(const std::shared_ptr<IMessengerContact>& contact);
    int32_t StartIM(const std::shared_ptr<IMessengerContact>& contact);
    int32_t AddToContacts(const QString& signinName);
    int32_t RemoveFromContacts(const std::shared_ptr<IMessengerContact>& contact);
    // The caller's four state integers are read on entry and written back on a normal exit.
    int32_t GetWindHandle(int32_t& triedToStart, int32_t& signInAttempted, int32_t& wasRunning,
                          int32_t& wasSignedIn);

private:
    template <class T>
    std::shared_ptr<T> FindContactAs(const QString& signinName, const char* operation, const char* notFound);

    std::recursive_mutex FLock;
    std::shared_ptr<IMessenger3> FMessenger;
    std::shared_ptr<IMessengerPrivate> FMessengerPrivate;
    QString FMySigninName;
    bool FSigningIn = false;
    std::atomic<int32_t> FTriedToStart{0};
    std::atomic<int32_t> FSignInAttempted{0};
    std::atomic<int32_t> FWasRunning{0};
    std::atomic<int32_t> FWasSignedIn{0};
    std::shared_ptr<IMessengerService> FMessengerService;
};

} // namespace venlow
