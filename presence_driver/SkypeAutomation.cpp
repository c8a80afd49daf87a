/*
 * Detects which client API is installed, holds the library-wide choice and keeps one shared set of
 * Unified Collaboration objects. Detection and choice are separate steps: GetAPIFromVersion only
 * reports, and SetSelectedAPI stores. The shared objects are built on first use under one lock, in
 * a fixed order: the integration object, the version text it accepts, then the client that needs
 * that version. The automation object follows only when a conversation is first started.
 */
#include "presence_driver/SkypeAutomation.h"

#include "platform/Registry.h"
#include "presence_driver/LCSLog.h"

#include <atomic>
#include <mutex>

namespace venlow {

namespace {

// The selected API is one of three texts; kept as a number so that threads share no text data.
enum TSelectedAPI : uint8_t { saNone, saCommunicator, saUCCollaboration };
std::atomic<uint8_t> GSelectedAPI{saNone};

struct TSkypeState {
    // Recursive because the accessors call Initialise, which takes the lock again, while they
    // already hold it.
    std::recursive_mutex Lock;
    std::shared_ptr<IUCOfficeIntegration> OfficeIntegration;
    QString VersionText;
    bool Initialised = false;
    std::shared_ptr<IUCAutomation> Automation;
    std::shared_ptr<IUCClient> LyncClient;
};

TSkypeState& State() {
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive together.
    static TSkypeState state;
    return state;
}

constexpr int32_t kClientInterface = 1;
constexpr int32_t kAutomationInterface = 2;
constexpr int32_t kInstantMessageModality = 1;

} // namespace

QString GetAPIFromVersion() {
    int debugCode = 101;
    QString result;
    try {
        debugCode = 150;
        // On 64-bit Windows the provider key may exist in just one of the two registry views, and
        // a process sees only its own view by default, so both are opened explicitly.
        platform::TRegistry view64(platform::KEY_READ | platform::KEY_WOW64_64KEY);
        view64.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        platform::TRegistry view32(platform::KEY_READ | platform::KEY_WOW64_32KEY);
        view32.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        debugCode = 200;
        const QString lyncKey = QStringLiteral("Software\\IM Providers\\Lync");
        // Looked for first, so a machine with both provider keys ends up with the Unified
        // Collaboration API.
        if (view64.KeyExists(lyncKey) || view32.KeyExists(lyncKey)) {
            result = kUCCollaborationLib;
            Log(QStringLiteral("Lync 2010/2013 Unified Collaboration API detected"));
        } else {
            Log(QStringLiteral(
                "Lync 2010/2013 Unified Collaboration API NOT detected at: Software\\IM Providers\\Lync"));
        }
        if (result.isEmpty()) {
            debugCode = 180;
            const QString communicatorKey = QStringLiteral("Software\\IM Providers\\Communicator");
            if (view64.KeyExists(communicatorKey) || view32.KeyExists(communicatorKey)) {
                result = kCommunicatorAPI;
                Log(QStringLiteral("OCS 2007 Communicator API detected"));
            } else {
                Log(QStringLiteral(
                    "OCS 2007 Communicator API NOT detected at: Software\\IM Providers\\Communicator"));
            }
        }
        Log(QStringLiteral("GetAPIFromVersion result = ") + result);
    } catch (...) {
        // The exception stops here and the result is returned as it stood, which is empty if no
        // key had been found yet.
        LogWith([&] {
            return "\"Exception\",\"GetAPIFromVersion\",\"" + CurrentExceptionMessage() +
                   "\", DebugCode: " + QString::number(debugCode);
        });
    }
    return result;
}

QString SelectedAPI() {
    switch (GSelectedAPI.load()) {
    case saCommunicator:
        return kCommunicatorAPI;
    case saUCCollaboration:
        return kUCCollaborationLib;
    default:
        return QString();
    }
}

void SetSelectedAPI(const QString& api) {
    // Any text other than the two names, an empty one included, clears the choice.
    GSelectedAPI = api == kCommunicatorAPI      ? saCommunicator
                   : api == kUCCollaborationLib ? saUCCollaboration
                                                : saNone;
}

QString ProbeVersion(IUCOfficeIntegration& officeIntegration) {
    QString version;
    for (int n = 15; n >= 10; --n) {
        version = QStringLiteral("%1.0.0.0").arg(n);
        try {
            if (officeIntegration.GetAuthenticationInfo(version).startsWith(
                    QLatin1String("<authenticationinfo>")))
                break;
        } catch (...) {
            version.clear();
        }
    }
    return version;
}

// Failures are logged and not passed on, so callers have to check the objects they get for null.
void TSkypeAutomation::Initialise() {
    TSkypeState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.Lock);
    try {
        s.OfficeIntegration = UCCollaborationAPI()->CreateOfficeIntegration();
        s.VersionText = ProbeVersion(Deref(s.OfficeIntegration, "office integration"));
        // Without a version no interface can be requested, so this step is skipped and the client
        // pointer stays as it is.
        if (!s.VersionText.isEmpty())
            s.LyncClient =
                Query<IUCClient>(s.OfficeIntegration->GetInterface(s.VersionText, kClientInterface));
        // Set last, so that a step that throws leaves it false and the next accessor tries again.
        // Once it is true, nothing is rebuilt until Reset.
        s.Initialised = true;
    } catch (...) {
        LogWith([] {
            return "\"Exception\",\"ManageContacts\",\"TSkypeAutomation.Initialise\",\"" +
                   CurrentExceptionMessage() + "\"";
        });
    }
}

std::shared_ptr<IUCClient> TSkypeAutomation::LyncClient() {
    TSkypeState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.Lock);
    if (!s.Initialised) Initialise();
    // The caller gets a share in the ownership, so the client stays alive in its hands even if
    // another thread calls Reset.
    return s.LyncClient;
}

std::shared_ptr<IUCOfficeIntegration> TSkypeAutomation::OfficeIntegration() {
    TSkypeState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.Lock);
    if (!s.Initialised) Initialise();
    return s.OfficeIntegration;
}

TClientObject TSkypeAutomation::StartConversation(const QStringList& participants) {
    TSkypeState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.Lock);
    if (!s.Initialised) Initialise();
    // Made on the first conversation and then kept for later ones. It needs the version text,
    // hence the Initialise before it.
    if (!s.Automation && s.OfficeIntegration)
        s.Automation =
            Query<IUCAutomation>(s.OfficeIntegration->GetInterface(s.VersionText, kAutomationInterface));
    // Null tells the caller that no conversation was opened; TPersonaEntry::StartIM then keeps its
    // -3.
    if (!s.Automation) return nullptr;
    return s.Automation->StartConversation(kInstantMessageModality, participants, QVariant(), QVariant());
}

void TSkypeAutomation::Reset() {
    TSkypeState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.Lock);
    s.OfficeIntegration.reset();
    s.LyncClient.reset();
    s.VersionText.clear();
    s.Initialised = false;
}

void TSkypeAutomation::Release() {
    // Runs before the lock is taken here; Reset takes and releases the lock by itself.
    Reset();
    TSkypeState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.Lock);
    s.Automation.reset();
}

QString TSkypeAutomation::VersionText() {
    TSkypeState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.Lock);
    // Copies the characters, so the returned text shares no data with the field that Reset clears.
    return QString(s.VersionText.constData(), s.VersionText.size());
}

bool TSkypeAutomation::Initialised() {
    TSkypeState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.Lock);
    return s.Initialised;
}

} // namespace venlow
