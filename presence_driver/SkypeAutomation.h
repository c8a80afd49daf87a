#pragma once
// The choice between the two client APIs, and the library's hold on the Unified Collaboration client
// (Lync and Skype for Business).

#include "presence_driver/ClientAPI.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <memory>

namespace venlow {

inline constexpr QLatin1String kUCCollaborationLib{"UCCollaborationLib"};
inline constexpr QLatin1String kCommunicatorAPI{"CommunicatorAPI"};

// "UCCollaborationLib" when the machine has the Lync provider key (in either view), else "CommunicatorAPI"
// when it has the Communicator provider key, else empty. Reads the registry on every call; logs each step.
QString GetAPIFromVersion();

// The library-wide selected-API text: one of the two names above, or empty.
QString SelectedAPI();
void SetSelectedAPI(const QString& api);

// Settles the version text of an office-integration object: "n.0.0.0" for n from 15 down to 10, stopping at
// the first whose authentication information starts with "<authenticationinfo>". A failed call clears the
// text, so the result is the matching version, "10.0.0.0" when none matched, or empty when the last failed.
QString ProbeVersion(IUCOfficeIntegration& officeIntegration);

// Class-level state, one set per loaded library, created on first use and kept once it worked. Safe to use
// from several threads.
class TSkypeAutomation {
public:
    TSkypeAutomation() = delete;

    static void Initialise();
    static std::shared_ptr<IUCClient> LyncClient();
    static std::shared_ptr<IUCOfficeIntegration> OfficeIntegration();
    // Opens an instant-message conversation (modality 1) with the participants; the conversation window or
    // nothing. The client's failures reach the caller.
    static TClientObject StartConversation(const QStringList& participants);
    // Releases the office-integration and client objects and forgets the version.
    static void Reset();
    // At unload: Reset, then the automation object is released as well.
    static void Release();

    static QString VersionText();
    static bool Initialised();
};

} // namespace venlow
