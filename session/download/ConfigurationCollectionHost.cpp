/*
 * Builds the collection around a host that is never null, and drops a single operator from the
 * list by reference, tracing what it did while logging is on.
 */
#include "session/download/ConfigurationCollection.h"

// The collection's construction with its host.

#include "core/LoggingFrontEnd.h"
#include "session/messages/SessionLog.h"

TConfigurationCollection::TConfigurationCollection(TICDAgent* agent, TLogonDownload& download,
                                                   IConfigurationHost* host)
    : FAgent(agent), FDownload(download) {
    // One absent host stands in for every collection built without one, so calls through FHost
    // need no null test.
    static IConfigurationHost::TAbsent absent;
    FHost = host ? host : &absent;
}

void TConfigurationCollection::DeleteAgentDetails(const QString& agentRef) {
    const QString routine = QStringLiteral("DeleteAgentDetails");
    if (!FOperators || !FOperators->count(agentRef)) {
        if (G_LoggingOn)
            GP_SessionTrace({routine, QStringLiteral("Delete skipped"),
                             agentRef + QStringLiteral(" not in the local list")});
        return;
    }
    const auto found = FOperators->find(agentRef);
    // Traced before the erase, which frees the LoginName read here.
    if (G_LoggingOn)
        GP_SessionTrace({routine, QStringLiteral("Deleting"),
                         agentRef + QStringLiteral(" / ") + found->second->LoginName});
    FOperators->erase(found);
}

TConfigurationCollection::~TConfigurationCollection() = default;
