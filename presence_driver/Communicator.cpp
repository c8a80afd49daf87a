/*
 * Runs the library's single client object for the messenger and reports the outcome of requests as
 * result codes and log lines. GetMessengerInterface is the hub: it creates the messenger through
 * Initialize when there is none, and the service lookup, contact search and requests go through
 * it. Initialize, SignIn and GetMessengerInterface call one another, so FLock is recursive, and
 * FSigningIn marks a sign-in in progress. Four integers, for start tried, sign-in tried, was
 * running and was signed in, decide whether the client may be started or signed in, and
 * GetWindHandle exchanges them with its caller.
 */
#include "presence_driver/Communicator.h"

#include "platform/Registry.h"
#include "presence_driver/LCSLog.h"

namespace venlow {

namespace {

// GetMessengerService accepts a service with either of these ids. The comparison is exact, letter
// case and braces included.
const QLatin1String kServiceIds[] = {QLatin1String("{83D4679F-B6D7-11D2-BF36-00C04FB90A03}"),
                                     QLatin1String("{9B017612-C9F1-11D2-8D9F-0000F875C541}")};

// Guards the instance slot only; work on the object itself is guarded by its own FLock. A
// function-local static is built on first use, and safely so when several threads arrive together.
std::mutex& InstanceLock() {
    static std::mutex lock;
    return lock;
}

// Touch the slot only while holding InstanceLock. Instance and FreeInstance both take the lock
// first, so the mutex is constructed before the slot and is destroyed after it at exit.
std::unique_ptr<TCommunicator>& InstanceSlot() {
    static std::unique_ptr<TCommunicator> instance;
    return instance;
}

// The two-argument arg() fills both places in one pass, so a percent sign in the operation name is
// not taken for a placeholder.
void LogLine(const char* operation, const char* text) {
    Log(QStringLiteral("\"Communicator\",\"%1\",\"%2\"").arg(QLatin1String(operation), QLatin1String(text)));
}

// Sign-in names compare without regard to the case of ASCII letters only.
bool SameAsciiText(const QString& a, const QString& b) {
    // The folding below replaces one code unit by one other, so texts of different length can't
    // match.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        // Moves a to z onto A to Z: 'b' is 98 and becomes 66, 'B'. Other characters stay as they
        // are, so an accented small letter differs from its capital.
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

// A key that can't be opened, a missing value and an exception all give 0 as well, and Initialize
// reads 0 as "not running".
int32_t GetCommunicatorStatusValue() {
    try {
        platform::TRegistry registry(platform::KEY_READ);
        registry.SetRootKey(platform::HKEY_CURRENT_USER);
        if (registry.OpenKey(QStringLiteral("\\software\\IM Providers\\Communicator"), true) &&
            registry.ValueExists(QStringLiteral("UpAndRunning")))
            return registry.ReadInteger(QStringLiteral("UpAndRunning")).value_or(0);
    } catch (...) {
        LogWith([] {
            return "\"Exception\",\"GetCommunicatorStatusValue\",\"" + CurrentExceptionMessage() + "\"";
        });
    }
    return 0;
}

// The service was obtained through the messenger, so it is let go first and the messenger last.
// Callers that still hold a shared pointer keep their object alive beyond this.
TCommunicator::~TCommunicator() {
    FMessengerService.reset();
    FMessengerPrivate.reset();
    FMessenger.reset();
}

// Check and creation happen under one lock, so threads that arrive together get the same object.
// The pointer stays owned by the slot and is valid only until FreeInstance.
TCommunicator* TCommunicator::Instance() {
    try {
        std::lock_guard<std::mutex> guard(InstanceLock());
        if (!InstanceSlot()) InstanceSlot() = std::make_unique<TCommunicator>();
        return InstanceSlot().get();
    } catch (...) {
        LogCaughtException("Communicator", "TCommunicator.Instance");
        LogWith([] {
            return QStringLiteral(
                "\"Communicator\",\"TCommunicator.Instance\",\"Unable to create communicator instance\"");
        });
        return nullptr;
    }
}

void TCommunicator::CreateInstance() {
    Instance();
}

// The object is moved out under the lock but destroyed after the inner block has released it, so
// client objects are not let go while InstanceLock is held. An empty slot is harmless, and a later
// Instance call makes a new object.
void TCommunicator::FreeInstance() {
    std::unique_ptr<TCommunicator> instance;
    {
        std::lock_guard<std::mutex> guard(InstanceLock());
        instance = std::move(InstanceSlot());
    }
}

// Returns true only when this very call obtained the messenger; with one already present it
// returns false. GetMessengerInterface therefore tests FMessenger and not this result.
bool TCommunicator::Initialize() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    bool result = false;
    try {
        if (FMessenger) return false;
        const int32_t running = GetCommunicatorStatusValue();
        // -1 stands for "not yet observed" and is replaced by the first reading; later readings
        // leave it alone. The members start at 0, so -1 arrives only through GetWindHandle.
        if (FWasRunning == -1) FWasRunning = running;
        // With the client stopped and the one start already used up, nothing is created: running 0
        // and FTriedToStart 1 lead only to the log line.
        if (running == 0 && FTriedToStart != 0) {
            Log(QStringLiteral("\"TCommunicator.Initialize\",\"Communicator\",\"TCommunicator.Initialize\","
                               "\"Cannot initialise, Comunicator not running at the moment\""));
        } else {
            try {
                if (running != 0) {
                    // The client is already running, so this does not use up the start attempt and
                    // FTriedToStart keeps its value.
                    FMessenger = CommunicatorAPI()->CreateMessenger();
                } else {
                    // A client that isn't running has nobody signed in. Recording 0, even over an
                    // earlier 1, is what lets SignIn act once the client has been started.
                    FWasSignedIn = 0;
                    // The library's one attempt to start the client; a client that was running earlier
                    // and has stopped is left alone.
                    if (FWasRunning == 0 && FTriedToStart == 0) {
                        // Set before the call, so that an attempt which throws still counts and is
                        // not repeated.
                        FTriedToStart = 1;
                        FMessenger = CommunicatorAPI()->CreateMessenger();
                    }
                }
            } catch (...) {
                LogWith([] {
                    return "\"Exception\",\"Communicator\",\"TCommunicator.Initialize\",\"Communicator could "
                           "not be "
                           "initialized\",\"" +
                           CurrentExceptionMessage() + "\"";
                });
            }
            if (FMessenger) {
                // FMessenger is set by now, so SignedIn asks the client itself. Only the unknown
                // state -1 is replaced; a value handed in by the caller stands.
                if (FWasSignedIn == -1) FWasSignedIn = SignedIn() ? 1 : 0;
                if (FWasSignedIn == 0 && FSignInAttempted == 0 && !SignedIn()) {
                    Log(QStringLiteral(
                        "\"TCommunicator.Initialize\",\"Communicator is running, but not signed in. "
                        "Attempting to sign in\""));
                    // SignIn reaches GetMessengerInterface again through the service lookup. That
                    // call finds FMessenger set and does not come back into Initialize.
                    SignIn();
                }
            }
        }
        // A sign-in that merely fails to find its service doesn't change the success. An exception
        // out of SignIn skips this block: the result is then false, although FMessenger stays set.
        if (FMessenger) {
            result = true;
            LogLine("TCommunicator.Initialize", "Succeeded");
        }
    } catch (...) {
        LogCaughtException("Communicator", "TCommunicator.Initialize");
    }
    return result;
}

// May return null, which callers must check. Initialize catches its own exceptions, but one from
// the status query or sign-in below passes to the caller.
std::shared_ptr<IMessenger3> TCommunicator::GetMessengerInterface() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!FMessenger) Initialize();
    if (!FMessenger) LogLine("TCommunicator.GetMessengerInterface", "Unable to retrieve messenger interface");
    // SignIn comes back here while it looks up the service; FSigningIn then spares the status
    // query and the nested call. Once the single attempt is used up, SignIn returns at once, so a
    // signed-out user still gets the messenger.
    if (FMessenger && !FSigningIn && !SignedIn()) SignIn();
    return FMessenger;
}

// Without a messenger the answer is false, and none is created here. The unsigned cast makes a
// negative status count as signed in.
bool TCommunicator::SignedIn() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // 0 unknown and 1 offline are signed out.
    return FMessenger && static_cast<uint32_t>(FMessenger->MyStatus()) >= 2;
}

// Acts only when the user is known to have been signed out (0) and no attempt was made yet.
// Someone who was signed in earlier (1) and has since signed out is left alone, and the unknown
// state -1 does nothing either.
void TCommunicator::SignIn() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FWasSignedIn != 0 || FSignInAttempted != 0) return;
    // Counted before anything can fail, so a missing service or an exception also uses up the one
    // attempt.
    FSignInAttempted = 1;
    // Clears the flag on each early return and on an exception; a flag left set would keep
    // GetMessengerInterface from signing in later.
    struct TSigningIn {
        bool& Flag;
        explicit TSigningIn(bool& flag) : Flag(flag) { Flag = true; }
        ~TSigningIn() { Flag = false; }
    } signingIn(FSigningIn);

    const std::shared_ptr<IMessengerService> service = GetMessengerService();
    if (!service) {
        LogLine("TCommunicator.SignIn", "Unable to retrieve messenger service");
        return;
    }
    // Stays 0 when the query below throws, and 0 leads into the sign-in branch, so an unreadable
    // status doesn't prevent the attempt.
    int32_t status = 0;
    try {
        status = service->MyStatus();
    } catch (...) {
        LogWith([] {
            return "\"Exception\",\"Communicator\",\"TCommunicator.SignIn\",\"Unable to retrieve current "
                   "status\",\"" +
                   CurrentExceptionMessage() + "\"";
        });
    }
    if (status == 0 || status == 1) {
        const std::shared_ptr<IMessenger3> messenger = GetMessengerInterface();
        if (!messenger) {
            LogLine("TCommunicator.SignIn", "Unable to retrieve messenger interface");
            return;
        }
        messenger->AutoSignin();
        FMySigninName = messenger->MySigninName();
    }
}

// The service is kept once found. A failed search leaves the member null, so the next call
// searches again; an exception is logged and also ends in null.
std::shared_ptr<IMessengerService> TCommunicator::GetMessengerService() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FMessengerService) return FMessengerService;
    try {
        const std::shared_ptr<IMessenger3> messenger = GetMessengerInterface();
        const auto services = Query<IMessengerServices>(Deref(messenger, "messenger").Services());
        const int32_t count = Deref(services, "service collection").Count();
        for (int32_t i = 0; i < count; ++i) {
            const auto service = Query<IMessengerService>(services->Item(i));
            // Items that don't offer the service interface are passed over, so one of them doesn't
            // end the search.
            if (!service) continue;
            const QString id = service->ServiceId();
            // The first match in the collection's order wins, whichever of the two ids it has.
            if (id == kServiceIds[0] || id == kServiceIds[1]) {
                FMessengerService = service;
                break;
            }
        }
    } catch (...) {
        LogCaughtException("Communicator", "TCommunicator.GetMessengerService");
    }
    return FMessengerService;
}

// Created directly from the API object, without going through Initialize, so neither the running
// flag nor the start and sign-in state is consulted. A failed creation is tried again on the next
// call.
std::shared_ptr<IMessengerPrivate> TCommunicator::GetMessengerPrivateInterface() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    try {
        if (!FMessengerPrivate) FMessengerPrivate = CommunicatorAPI()->CreateMessengerPrivate();
        if (!FMessengerPrivate)
            LogLine("TCommunicator.GetMessengerPrivateInterface", "Unable to retrieve private interface");
    } catch (...) {
        LogCaughtException("Communicator", "TCommunicator.GetMessengerPrivateInterface");
    }
    return FMessengerPrivate;
}

// Both contact searches share this body: T selects the interface asked of the contact, while
// operation and notFound serve only the log. An empty name gives null without a log line.
template <class T>
std::shared_ptr<T> TCommunicator::FindContactAs(const QString& signinName, const char* operation,
                                                const char* notFound) {
    if (signinName.isEmpty()) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    try {
        std::shared_ptr<T> contact;
        const std::shared_ptr<IMessengerService> service = GetMessengerService();
        if (!service) {
            LogLine(operation, "Unable to retrieve messenger service");
        } else {
            const QString serviceId = service->ServiceId();
            const std::shared_ptr<IMessenger3> messenger = GetMessengerInterface();
            if (!messenger) {
                LogLine(operation, "Unable to retrieve messenger interface");
            } else {
                contact = Query<T>(messenger->GetContact(signinName, serviceId));
                // Some clients know the contact only without a service.
                if (!contact) contact = Query<T>(messenger->GetContact(signinName, QString()));
            }
        }
        // A missing service or messenger thus leaves two log lines, the specific cause first and
        // then the general one.
        if (!contact) LogLine(operation, notFound);
        return contact;
    } catch (...) {
        LogCaughtException("Communicator", operation);
        return nullptr;
    }
}

std::shared_ptr<IMessengerContact> TCommunicator::FindContact(const QString& signinName) {
    return FindContactAs<IMessengerContact>(signinName, "TCommunicator.FindContact",
                                            "Unable to retrieve contact");
}

std::shared_ptr<IMessengerContactAdvanced> TCommunicator::FindContactAdv(const QString& signinName) {
    return FindContactAs<IMessengerContactAdvanced>(signinName, "TCommunicator.FindContactAdv",
                                                    "Unable to retrieve contact advanced");
}

// The null check comes before the lock and before any client call. If the user is signed in as
// "Bob", a contact named "BOB" gives -3, because the names are compared without ASCII case.
int32_t TCommunicator::ValidateRequest(const std::shared_ptr<IMessengerContact>& contact) {
    if (!contact) return -3;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    try {
        const std::shared_ptr<IMessenger3> messenger = GetMessengerInterface();
        if (!messenger) {
            LogLine("TCommunicator.ValidateRequest", "Unable to retrieve messenger interface");
            return -2;
        }
        // Nothing is sent to, added for or opened with oneself.
        return SameAsciiText(messenger->MySigninName(), contact->SigninName()) ? -3 : 0;
    } catch (...) {
        LogCaughtException("Communicator", "TCommunicator.ValidateRequest");
        return -1;
    }
}

// Codes other than 0 from ValidateRequest are passed on unchanged. FLock is held from the check
// through the request, so another thread can't change this object's state in between.
int32_t TCommunicator::StartIM(const std::shared_ptr<IMessengerContact>& contact) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    try {
        int32_t result = ValidateRequest(contact);
        if (result != 0) return result;
        const std::shared_ptr<IMessenger3> messenger = GetMessengerInterface();
        if (!messenger) {
            LogLine("TCommunicator.StartIM", "Unable to retrieve messenger interface");
            return -2;
        }
        messenger->InstantMessage(contact);
        return 0;
    } catch (...) {
        LogCaughtException("Communicator", "TCommunicator.StartIM");
        return -1;
    }
}

// 0 means that the client accepted the call without an exception. An empty name or a missing
// service gives -3, a missing private interface -2, and an exception -1.
int32_t TCommunicator::AddToContacts(const QString& signinName) {
    if (signinName.isEmpty()) return -3;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    try {
        const std::shared_ptr<IMessengerPrivate> messengerPrivate = GetMessengerPrivateInterface();
        if (!messengerPrivate) {
            LogLine("TCommunicator.AddToContacts", "Unable to retrieve private interface");
            return -2;
        }
        const std::shared_ptr<IMessengerService> service = GetMessengerService();
        if (!service) {
            LogLine("TCommunicator.AddToContacts", "Unable to retrieve messenger service");
            return -3;
        }
        messengerPrivate->AddContact(signinName, QVariant(service->ServiceId()));
        return 0;
    } catch (...) {
        LogCaughtException("Communicator", "TCommunicator.AddToContacts");
        return -1;
    }
}

// A null contact or an unavailable contact list gives -3, a missing messenger -2, an exception -1.
// 0 says only that Remove returned normally.
int32_t TCommunicator::RemoveFromContacts(const std::shared_ptr<IMessengerContact>& contact) {
    if (!contact) return -3;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    try {
        const std::shared_ptr<IMessenger3> messenger = GetMessengerInterface();
        if (!messenger) {
            LogLine("TCommunicator.RemoveFromContacts", "Unable to retrieve messenger interface");
            return -2;
        }
        const auto contacts = Query<IMessengerContacts>(messenger->MyContacts());
        if (!contacts) {
            LogLine("TCommunicator.RemoveFromContacts", "Unable to retrieve contacts list");
            return -3;
        }
        contacts->Remove(contact);
        return 0;
    } catch (...) {
        LogCaughtException("Communicator", "TCommunicator.RemoveFromContacts");
        return -1;
    }
}

// Lets the caller carry the start and sign-in state from one call to the next. With no messenger
// yet, a stopped client and 0, 0, -1, -1 passed in, Initialize records "not running" and "not
// signed in" and uses the start attempt. If the client then starts signed out, the sign-in attempt
// is used too, and 1, 1, 0, 0 come back.
int32_t TCommunicator::GetWindHandle(int32_t& triedToStart, int32_t& signInAttempted, int32_t& wasRunning,
                                     int32_t& wasSignedIn) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    int32_t result = -1;
    try {
        // Stored before the messenger is requested, because that request may run Initialize and
        // SignIn, which decide by these values.
        FTriedToStart = triedToStart;
        FSignInAttempted = signInAttempted;
        FWasRunning = wasRunning;
        FWasSignedIn = wasSignedIn;
        const std::shared_ptr<IMessenger3> messenger = GetMessengerInterface();
        if (!messenger) {
            LogLine("TCommunicator.GetWindHandle", "Unable to retrieve messenger interface");
        } else {
            // A failure to read the window is caught here, so that the state is still written back
            // below and the result stays -1.
            try {
                const auto window = Query<IMessengerWindow>(messenger->Window());
                if (window)
                    result = window->HWND();
                else
                    LogLine("TCommunicator.GetWindHandle", "Unable to retrieve messenger window");
            } catch (...) {
                result = -1;
                LogWith([] {
                    return "\"Exception\",\"Communicator\",\"TCommunicator.GetWindHandle\",\"Unable to "
                           "retrieve "
                           "messenger window handle\",\"" +
                           CurrentExceptionMessage() + "\"";
                });
            }
            Log("\"Communicator\",\"TCommunicator.GetWindHandle\",\"Messenger window handle:" +
                QString::number(result) + "\"");
        }
        // Also reached without a messenger or window, so a used-up attempt is reported to the
        // caller. An exception that gets to the outer handler leaves the caller's integers as they
        // were.
        triedToStart = FTriedToStart;
        signInAttempted = FSignInAttempted;
        wasRunning = FWasRunning;
        wasSignedIn = FWasSignedIn;
        return result;
    } catch (...) {
        LogCaughtException("Communicator", "TCommunicator.GetWindHandle");
        return -1;
    }
}

} // namespace venlow
