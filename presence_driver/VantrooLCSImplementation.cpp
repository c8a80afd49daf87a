/*
 * Exports the library's functions with C linkage and guards the border to the caller. A typical
 * call checks the address, gets the single contact manager, asks it or one of its entries, and
 * returns a number or a text kept for the calling thread. Exceptions end in the wrappers, which
 * log them and answer a default. LibraryLoad has to run before the exports and LibraryUnload after
 * them, and GetWindHandle makes the choice of API that the cached reads depend on.
 */
#include "presence_driver/VantrooLCSImplementation.h"

#include "core/CommonGenproc.h"
#include "presence_driver/Communicator.h"
#include "presence_driver/LCSLog.h"
#include "presence_driver/ManageContacts.h"
#include "presence_driver/SkypeAutomation.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#define VENLOW_EXPORT extern "C" VENLOW_API

namespace venlow {

namespace {

// Each value is an index into a thread's array of kept texts. A new text export needs a value of
// its own before the count; sharing one would overwrite the text another export has handed out.
enum TTextExport : uint8_t {
    teTooltips,
    teCustomString,
    teVersion,
    teStatusAndNotes,
    teNotes,
    teStatusText,
    teFriendlyName,
    teTextExportCount
};

struct TLibraryState {
    // Lets the first export that needs the manager create it, exactly once, while other threads
    // wait.
    std::once_flag ManagerOnce;
    std::unique_ptr<TContactManager> Manager;
    // The same object as Manager, readable without a lock.
    std::atomic<TContactManager*> ManagerPtr{nullptr};
    // A result text stays until the same thread calls the same export again, so that no other thread's
    // call and no change of a cache entry can free it under the caller.
    std::mutex TextsLock;
    // Grows by one array of seven texts for each thread that calls a text export; the arrays are
    // freed with the state at unload.
    std::unordered_map<std::thread::id, std::array<std::u16string, teTextExportCount>> Texts;
};

// Made at load, freed at unload; exports run only in between. A plain pointer, so that no static
// destructor frees the state at process exit behind the back of threads that still call exports.
TLibraryState* GState = nullptr;

// The defaults are literals, so they stay valid without a slot and can be returned even when the
// library state does not exist.
constexpr const char16_t* kEmptyText = u"";
constexpr const char16_t* kNoStatusAndNotes = u";";

const char16_t* KeepText(TTextExport which, const QString& text) {
    TLibraryState* state = GState;
    if (state == nullptr) throw ENilReference(QStringLiteral("Access violation: library not loaded"));
    // Guards the map, where another thread may be inserting its array. Adding entries to an
    // unordered_map does not move the existing ones, so pointers handed out to other threads stay
    // good.
    std::lock_guard<std::mutex> guard(state->TextsLock);
    std::u16string& slot = state->Texts[std::this_thread::get_id()][which];
    // Overwrites the text of this thread's previous call to the same export, which ends the life
    // of the pointer returned then. The length is in UTF-16 units, as QString counts them.
    slot.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    return slot.c_str();
}

// Meant to be called from a catch block, because the message is taken from the exception being
// handled. It is noexcept, as the exports calling it have no further handler.
void LogExportException(const char* exportName) noexcept {
    LogWith([exportName] {
        return "\"Exception\",\"VantrooLCSImplementation\",\"" + QLatin1String(exportName) + "\",\"" +
               CurrentExceptionMessage() + "\"";
    });
}

bool NoAddress(const char16_t* sipUri) {
    // The null test has to come first, since the second test reads the memory.
    return sipUri == nullptr || sipUri[0] == u'\0';
}

// The common wrapper of the exports that take an address: the default for no address, silently; the
// default and one line for any failure.
template <class R, class Body>
R CacheExport(const char16_t* sipUri, const char* exportName, R fallback, Body&& body) noexcept {
    if (NoAddress(sipUri)) return fallback;
    try {
        // Copies up to the terminating zero, so the caller's buffer is not needed after this.
        const QString address = QString::fromUtf16(sipUri);
        TContactManager* manager = ContactManager();
        if (manager == nullptr) throw ENilReference(QStringLiteral("Access violation: no contact manager"));
        // The body runs inside the try, so whatever it throws, a missing entry included, becomes
        // one log line and the fallback.
        return body(*manager, address);
    } catch (...) {
        LogExportException(exportName);
        return fallback;
    }
}

template <class Body>
const char16_t* TextExport(const char16_t* sipUri, const char* exportName, TTextExport which,
                           const char16_t* fallback, Body&& body) noexcept {
    return CacheExport<const char16_t*>(sipUri, exportName, fallback,
                                        [&](TContactManager& manager, const QString& address) {
                                            // Storing the text happens inside the wrapper's try as
                                            // well, so a failure there also gives the fallback and
                                            // not a dangling pointer.
                                            return KeepText(which, body(manager, address));
                                        });
}

// Turns a missing entry into an exception, so that the getters can be chained directly and the
// wrapper supplies the log line and the default.
TPersonaEntry& Retrieved(TContactManager& manager, const QString& address) {
    TPersonaEntry* entry = manager.RetrieveContact(address);
    if (entry == nullptr) throw ENilReference(QStringLiteral("Access violation: no contact entry"));
    return *entry;
}

// The contact-list and instant-message exports answer -3 when no entry was obtained.
template <class Operation>
int32_t ContactListExport(const char16_t* sipUri, const char* exportName, Operation&& operation) noexcept {
    // Separates the failures: -1 for no address, no manager or an exception, and -3 for no entry.
    // Otherwise the operation's own result is returned, which can be -3 too.
    return CacheExport<int32_t>(sipUri, exportName, -1,
                                [&](TContactManager& manager, const QString& address) {
                                    TPersonaEntry* entry = manager.RetrieveContact(address);
                                    return entry == nullptr ? -3 : operation(*entry);
                                });
}

// Builds an integration object of its own and lets it go at the end, so the shared client and the
// cache are untouched. No accepted version, a client not signed in and a missing contact manager
// all give 0 without an exception.
int32_t StatusDirectFromUC(const QString& address) {
    const std::shared_ptr<IUCOfficeIntegration> officeIntegration =
        UCCollaborationAPI()->CreateOfficeIntegration();
    const QString version = ProbeVersion(Deref(officeIntegration, "office integration"));
    if (version.isEmpty()) return 0;
    const auto client = Query<IUCClient>(officeIntegration->GetInterface(version, 1));
    if (Deref(client, "Lync client").State() != 3) return 0;
    const auto manager = Query<IUCContactManager>(client->ContactManager());
    if (!manager) return 0;
    const auto contact = Query<IUCContact>(manager->GetContactByUri(address));
    const QVariant availability = Deref(contact, "contact").GetContactInformation(0);
    // An availability of 6500, for example, is returned as status 10, and a value outside the
    // table as 0.
    return AvailabilityToStatus(Low32(VariantToInt64(availability)));
}

} // namespace

TContactManager* ContactManager() {
    TLibraryState* state = GState;
    if (state == nullptr) return nullptr;
    try {
        // If the constructor throws, the once flag stays unset, so the next call tries again
        // instead of being left without a manager for good.
        std::call_once(state->ManagerOnce, [state] {
            state->Manager = std::make_unique<TContactManager>();
            state->ManagerPtr = state->Manager.get();
        });
    } catch (...) {
        LogWith([] {
            return "\"Exception\",\"VantrooLCSImplementation\",\"ContactManager\",\"" +
                   CurrentExceptionMessage() + "\"";
        });
    }
    // Read after the once block, so it is either the finished manager or null; callers have to
    // handle null.
    TContactManager* manager = state->ManagerPtr.load();
    if (manager == nullptr)
        Log(QStringLiteral(
            "\"VantrooLCSImplementation\",\"ContactManager\",\"Unable to create contact manager\""));
    return manager;
}

void LibraryLoad() noexcept {
    try {
        TCommunicator::CreateInstance();
        TSkypeAutomation::Reset();
        SetSelectedAPI(QString());
        // The new state is built before the exchange, so if that throws the old pointer is still
        // in place. It comes last, so an export cannot find a state before the choice and the
        // client objects have been reset. A state left from an earlier load is deleted.
        delete std::exchange(GState, new TLibraryState);
    } catch (...) {
        // Without its state every export answers its default.
    }
}

void LibraryUnload() noexcept {
    try {
        // The global pointer is cleared first, so an export starting from here on finds no state
        // and answers its default.
        std::unique_ptr<TLibraryState> state(std::exchange(GState, nullptr));
        if (state) {
            state->ManagerPtr = nullptr;
            // The manager goes before the client objects below, so its cleanup runs while they
            // still exist.
            state->Manager.reset();
        }
        SetSelectedAPI(QString());
        TSkypeAutomation::Release();
        TCommunicator::FreeInstance();
        state.reset();
    } catch (...) {
    }
    // Outside the try, so the caller's log function is dropped even if a step above failed, and
    // last, so those steps can still log through it.
    SetLogFunction(nullptr);
}

} // namespace venlow

using namespace venlow;

VENLOW_EXPORT const char16_t* GetTooltips(const char16_t* sipUri) {
    return TextExport(sipUri, "GetTooltips", teTooltips, kEmptyText,
                      [](TContactManager& manager, const QString& address) {
                          return Retrieved(manager, address).GetTooltips();
                      });
}

VENLOW_EXPORT const char16_t* GetCustomString(const char16_t* sipUri) {
    return TextExport(sipUri, "GetCustomString", teCustomString, kEmptyText,
                      [](TContactManager& manager, const QString& address) {
                          return Retrieved(manager, address).GetCustomString();
                      });
}

VENLOW_EXPORT const char16_t* GetLCSDllVersion(int32_t withDescription) {
    try {
        // Only the low byte carries the Boolean.
        const QString version = GP_GetModuleVersionValue(QStringLiteral("FileVersion"));
        // A value of 256 has a zero low byte and gives the version alone; 1 gives the description,
        // ", Version " and the version. No address or manager is involved, but KeepText still
        // needs the library state.
        if ((withDescription & 0xFF) == 0) return KeepText(teVersion, version);
        return KeepText(teVersion, GP_GetModuleVersionValue(QStringLiteral("FileDescription")) +
                                       QStringLiteral(", Version ") + version);
    } catch (...) {
        LogExportException("GetLCSDllVersion");
        return kEmptyText;
    }
}

VENLOW_EXPORT const char16_t* GetStatusAndNotes(const char16_t* sipUri) {
    return TextExport(sipUri, "GetStatusAndNotes", teStatusAndNotes, kNoStatusAndNotes,
                      [](TContactManager& manager, const QString& address) {
                          // The manager is asked for the finished text, not one of its entries,
                          // and a failure gives a lone semicolon instead of an empty text.
                          return manager.GetContactStatusAndNotes(address);
                      });
}

VENLOW_EXPORT const char16_t* GetNotes(const char16_t* sipUri) {
    return TextExport(
        sipUri, "GetNotes", teNotes, kEmptyText,
        [](TContactManager& manager, const QString& address) { return manager.GetContactNotes(address); });
}

VENLOW_EXPORT const char16_t* GetStatusText(const char16_t* sipUri) {
    return TextExport(sipUri, "GetStatusText", teStatusText, kEmptyText,
                      [](TContactManager& manager, const QString& address) {
                          return Retrieved(manager, address).GetStatusText();
                      });
}

VENLOW_EXPORT int32_t GetUserStatus(const char16_t* sipUri) {
    return CacheExport<int32_t>(sipUri, "GetUserStatus", 0,
                                [](TContactManager& manager, const QString& address) {
                                    // A result of 0 can mean a real 0, no address, or a failure;
                                    // only the failure leaves a log line.
                                    return Retrieved(manager, address).GetUserStatus();
                                });
}

VENLOW_EXPORT double GetNextCalendarStateTime(const char16_t* sipUri) {
    // Uses the same -1.0 as the entry does, so callers have one value to test for.
    return CacheExport<double>(sipUri, "GetNextCalendarStateTime", -1.0,
                               [](TContactManager& manager, const QString& address) {
                                   return Retrieved(manager, address).GetNextCalendarStateTime();
                               });
}

VENLOW_EXPORT int32_t GetNextCalendarState(const char16_t* sipUri) {
    return CacheExport<int32_t>(sipUri, "GetNextCalendarState", 0,
                                [](TContactManager& manager, const QString& address) {
                                    return Retrieved(manager, address).GetNextCalendarState();
                                });
}

VENLOW_EXPORT int32_t GetCurrentCalendarState(const char16_t* sipUri) {
    return CacheExport<int32_t>(sipUri, "GetCurrentCalendarState", 0,
                                [](TContactManager& manager, const QString& address) {
                                    return Retrieved(manager, address).GetCurrentCalendarState();
                                });
}

// Asks the client directly and so works before GetWindHandle has chosen an API. The price is a
// registry check and a contact lookup on every call.
VENLOW_EXPORT int32_t GetStatusDirect(const char16_t* sipUri) {
    if (NoAddress(sipUri)) return 0;
    try {
        const QString address = QString::fromUtf16(sipUri);
        // Decided afresh, without changing the library-wide choice or touching the cache.
        const QString api = GetAPIFromVersion();
        if (api == kCommunicatorAPI) {
            TCommunicator* communicator = TCommunicator::Instance();
            if (communicator == nullptr)
                throw ENilReference(QStringLiteral("Access violation: no communicator"));
            return Deref(communicator->FindContact(address), "contact").Status();
        }
        if (api == kUCCollaborationLib) return StatusDirectFromUC(address);
        // Neither provider key was found; that is a normal answer, not an exception.
        return 0;
    } catch (...) {
        LogExportException("GetStatusDirect");
        return 0;
    }
}

VENLOW_EXPORT const char16_t* GetFriendlyName(const char16_t* sipUri) {
    return TextExport(sipUri, "GetFriendlyName", teFriendlyName, kEmptyText,
                      [](TContactManager& manager, const QString& address) {
                          return Retrieved(manager, address).GetFriendlyName();
                      });
}

VENLOW_EXPORT void RegisterLCSLogFunction(LCSLogProc proc) {
    SetLogFunction(proc);
}

// Detects the API and stores it as the library-wide choice, which is empty after loading, so
// callers run this before the cached exports. With Communicator the result is that object's own;
// with Unified Collaboration it is 0, and -1 means no usable API or a failure.
VENLOW_EXPORT int32_t GetWindHandle(int32_t* triedToStart, int32_t* signInAttempted, int32_t* wasRunning,
                                    int32_t* wasSignedIn) {
    // The four integers are the caller's memory: without all of them there is nothing to connect with.
    if (triedToStart == nullptr || signInAttempted == nullptr || wasRunning == nullptr ||
        wasSignedIn == nullptr)
        return -1;
    try {
        const QString api = GetAPIFromVersion();
        SetSelectedAPI(api);
        Log(QStringLiteral("Selected API for Lync/Skype: ") + api);
        if (api == kCommunicatorAPI) {
            TCommunicator* communicator = TCommunicator::Instance();
            if (communicator == nullptr) return -1;
            // The call works on copies, and the caller's integers are written only after it has
            // returned, so an exception leaves them unchanged.
            int32_t values[4] = {*triedToStart, *signInAttempted, *wasRunning, *wasSignedIn};
            const int32_t result = communicator->GetWindHandle(values[0], values[1], values[2], values[3]);
            *triedToStart = values[0];
            *signInAttempted = values[1];
            *wasRunning = values[2];
            *wasSignedIn = values[3];
            return result;
        }
        if (api == kUCCollaborationLib) {
            // Called for its effect of setting up the shared objects early. The result is not
            // examined, so the 0 below says which API was chosen, not that the client is running
            // or signed in.
            TSkypeAutomation::OfficeIntegration();
            return 0;
        }
        return -1;
    } catch (...) {
        return -1;
    }
}

// An empty cache is 0, so -1 is left to mean that the count could not be obtained.
VENLOW_EXPORT int32_t CachedContactCount(void) {
    try {
        TContactManager* manager = ContactManager();
        if (manager == nullptr) throw ENilReference(QStringLiteral("Access violation: no contact manager"));
        return manager->Count();
    } catch (...) {
        LogExportException("CachedContactCount");
        return -1;
    }
}

// Gives -3 unless the Communicator API is selected, since the entry changes contact lists through
// that API only.
VENLOW_EXPORT int32_t RemoveFromContactList(const char16_t* sipUri) {
    return ContactListExport(sipUri, "RemoveFromContactList",
                             [](TPersonaEntry& entry) { return entry.RemoveFromContactList(); });
}

VENLOW_EXPORT int32_t AddToContactList(const char16_t* sipUri) {
    return ContactListExport(sipUri, "AddToContactList",
                             [](TPersonaEntry& entry) { return entry.AddToContactList(); });
}

// With Unified Collaboration 0 means that a conversation was opened; with Communicator the number
// is that object's own result.
VENLOW_EXPORT int32_t StartInstantMessage(const char16_t* sipUri) {
    return ContactListExport(sipUri, "StartInstantMessage",
                             [](TPersonaEntry& entry) { return entry.StartIM(); });
}

// Goes through the cache and the API chosen by GetWindHandle, while GetStatusDirect bypasses both.
// Here too 0 is the default as well as a possible status, so it does not prove a failure.
VENLOW_EXPORT int32_t GetStatus(const char16_t* sipUri) {
    return CacheExport<int32_t>(sipUri, "GetStatus", 0, [](TContactManager& manager, const QString& address) {
        return manager.GetContactStatus(address);
    });
}
