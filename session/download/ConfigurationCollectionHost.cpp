#include "session/download/ConfigurationCollection.h"

// The collection's construction with its host.

#include "session/base/links/DirectoryLink.h"

TConfigurationCollection::TConfigurationCollection(TICDAgent* agent, TLogonDownload& download,
                                                   IConfigurationHost* host)
    : FAgent(agent), FDownload(download) {
    static IConfigurationHost::TAbsent absent;
    FHost = host ? host : &absent;
}

void TConfigurationCollection::DeleteAgentDetails(const QString& agentRef) {
    GP_Service<IDirectoryLink>().DeleteAgentDetails(agentRef);
}

TConfigurationCollection::~TConfigurationCollection() = default;
