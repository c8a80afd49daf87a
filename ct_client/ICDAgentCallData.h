#pragma once
// The call data streamed in call information records (property "CallInformation"): the call's identifier,
// ports, numbers and names, routing and queue details. The agent copies them into its call properties.

#include "core/Object.h"

#include <QString>

#include <cstdint>

class TICDAgentCallData : public TObject {
public:
    static constexpr const char* StreamClassName = "TICDAgentCallData";
    static constexpr const char* StreamPropertyName = "CallInformation";

    QString CallApplicationID;
    int32_t CallIdentifier = -1;
    QString CallPort, CallPortDN, CallTrunk;
    QString CallOriginal_CLI, CallOriginal_CLIName, CallCLI, CallCLIName;
    QString CallOriginal_DDI, CallOriginal_DDIName, CallDDI, CallDDIName;
    QString CallInstigation, CallInstigationName;
    int32_t CallPriority = 0;
    bool CallInbound = false; // CallType: ICDAC_TYPE_INBOUND when true, ICDAC_TYPE_OUTBOUND when false
    bool CallInternal =
        false; // CallOrigin: ICDAC_ORIGIN_INTERNAL when true, ICDAC_ORIGIN_EXTERNAL when false
    QString CallSourceUnique, CallSourceData, CallDestinationUnique, CallDestinationData;
    QString CallLastSystemQueue, CallDDITag, CallCLITag, CallCLIRefData, CallFilterUnique, CallRoutingTag;
    QString CallInstigationData;
    int32_t CallInstanceData = 0;
    QString CallResourceGroup;
};

// The 31 values in stream order.
template <class TS> void StreamValues(TS& s, TICDAgentCallData& o) {
    s.Text(o.CallApplicationID);
    s.Integer(o.CallIdentifier);
    s.Text(o.CallPort);
    s.Text(o.CallPortDN);
    s.Text(o.CallTrunk);
    s.Text(o.CallOriginal_CLI);
    s.Text(o.CallOriginal_CLIName);
    s.Text(o.CallCLI);
    s.Text(o.CallCLIName);
    s.Text(o.CallOriginal_DDI);
    s.Text(o.CallOriginal_DDIName);
    s.Text(o.CallDDI);
    s.Text(o.CallDDIName);
    s.Text(o.CallInstigation);
    s.Text(o.CallInstigationName);
    s.Integer(o.CallPriority);
    s.Boolean(o.CallInbound);
    s.Boolean(o.CallInternal);
    s.Text(o.CallSourceUnique);
    s.Text(o.CallSourceData);
    s.Text(o.CallDestinationUnique);
    s.Text(o.CallDestinationData);
    s.Text(o.CallLastSystemQueue);
    s.Text(o.CallDDITag);
    s.Text(o.CallCLITag);
    s.Text(o.CallCLIRefData);
    s.Text(o.CallFilterUnique);
    s.Text(o.CallRoutingTag);
    s.Text(o.CallInstigationData);
    s.Integer(o.CallInstanceData);
    s.Text(o.CallResourceGroup);
}
