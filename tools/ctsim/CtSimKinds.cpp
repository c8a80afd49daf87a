// The record kinds of the session and of the replies, state events and messages.

#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/LoginRecords.h"
#include "tools/ctsim/CtSimRecordKinds.h"

namespace ctsim {

namespace {

// The fields of the login and logout replies; "options" is the option word as a number, or an object of
// option names (ICDAgentOptionNames) and Booleans.
void LoginReplyFields(TJsonFields& f, TLoginReplyRecord& r) {
    f.U16("resultDetail", r.ResultDetail);
    f.Text("clientReference", r.ClientReference);
    f.Text("extension", r.Extension);
    f.Text("ddid", r.DDID);
    f.Text("macAddress", r.MACAddress);
    f.Text("deviceDesc", r.DeviceDesc);
    f.Text("partitionIdentifier", r.PartitionIdentifier);
    f.Text("partitionDesc", r.PartitionDesc);
    f.Text("cssIdentifier", r.CSSIdentifier);
    f.Text("cssDesc", r.CSSDesc);
    f.I32("lineIndex", r.LineIndex);
    f.Text("fullName", r.FullName);
    f.Text("ddi", r.DDI);
    f.Text("virtualDDI", r.VirtualDDI);
    f.U16("security", r.Security);
    f.Text("remoteAccessNo", r.RemoteAccessNo);
    f.U16("deviceConfiguration", r.DeviceConfiguration);
    f.U16("callDeliveryMode", r.CallDeliveryMode);
    f.Bool("remoteProcessing", r.RemoteProcessing);
    f.U16("defaultForwardNoAnswerDelay", r.DefaultForwardNoAnswerDelay);
    f.Text("webDirDefaultBranch", r.WebDirDefaultBranch);
    f.Text("webDirDefaultDept", r.WebDirDefaultDept);
    f.Text("webDirWindowsLogin", r.WebDirWindowsLogin);
    f.Text("webDirExtension", r.WebDirExtension);
    f.Text("rrgPkid", r.RRG_Pkid);
    f.Text("rolePkid", r.Role_Pkid);
    f.Text("contactUniqueRef", r.Contact_Unique_Ref);
    const QJsonValue options = f.Object().value(QLatin1String("options"));
    if (options.isObject()) {
        for (int bit = 0; bit < ICDAgentOptionCount; ++bit) {
            const QJsonValue on = options.toObject().value(QLatin1String(ICDAgentOptionNames[bit]));
            if (on.isBool()) r.Options = on.toBool() ? r.Options | (1u << bit) : r.Options & ~(1u << bit);
        }
    } else {
        f.U32("options", r.Options);
    }
    f.Bool("reset", r.Reset);
    f.I32("reasonType", r.ReasonType);
    f.I32("warningMessageCount", r.WarningMessageCount);
    f.I64("timeLeft", r.TimeLeft);
    f.I32("idleTimeOut", r.IdleTimeOut);
    f.Text("credentialPolicyPkid", r.CredentialPolicy_Pkid);
    f.Bool("accountDisable", r.AccountDisable);
}

// "callInformation" holds the streamed call data under the names of its fields; "packets" the data packets
// ({"type", "label", "data"}), whose number is "packetCount" unless given.
void CallInfoFields(TJsonFields& f, TAgentCallInfoRecord& r) {
    f.I32("callCategory", r.CallCategory);
    f.U16("callStatus", r.CallStatus);
    f.U16("callInstance", r.CallInstance);
    f.I32("callData", r.CallData);
    f.I32("callCause", r.CallCause);
    f.I32("callQueuedTime", r.CallQueuedTime);
    f.Text("deviceDDID", r.DeviceDDID);
    const QJsonObject data = f.Object().value(QLatin1String("callInformation")).toObject();
    TJsonFields c(data);
    TICDAgentCallData& d = r.CallInformation;
    c.Text("CallApplicationID", d.CallApplicationID);
    c.I32("CallIdentifier", d.CallIdentifier);
    c.Text("CallPort", d.CallPort);
    c.Text("CallPortDN", d.CallPortDN);
    c.Text("CallTrunk", d.CallTrunk);
    c.Text("CallOriginal_CLI", d.CallOriginal_CLI);
    c.Text("CallOriginal_CLIName", d.CallOriginal_CLIName);
    c.Text("CallCLI", d.CallCLI);
    c.Text("CallCLIName", d.CallCLIName);
    c.Text("CallOriginal_DDI", d.CallOriginal_DDI);
    c.Text("CallOriginal_DDIName", d.CallOriginal_DDIName);
    c.Text("CallDDI", d.CallDDI);
    c.Text("CallDDIName", d.CallDDIName);
    c.Text("CallInstigation", d.CallInstigation);
    c.Text("CallInstigationName", d.CallInstigationName);
    c.I32("CallPriority", d.CallPriority);
    c.Bool("CallInbound", d.CallInbound);
    c.Bool("CallInternal", d.CallInternal);
    c.Text("CallSourceUnique", d.CallSourceUnique);
    c.Text("CallSourceData", d.CallSourceData);
    c.Text("CallDestinationUnique", d.CallDestinationUnique);
    c.Text("CallDestinationData", d.CallDestinationData);
    c.Text("CallLastSystemQueue", d.CallLastSystemQueue);
    c.Text("CallDDITag", d.CallDDITag);
    c.Text("CallCLITag", d.CallCLITag);
    c.Text("CallCLIRefData", d.CallCLIRefData);
    c.Text("CallFilterUnique", d.CallFilterUnique);
    c.Text("CallRoutingTag", d.CallRoutingTag);
    c.Text("CallInstigationData", d.CallInstigationData);
    c.I32("CallInstanceData", d.CallInstanceData);
    c.Text("CallResourceGroup", d.CallResourceGroup);
    for (const QJsonValue& v : f.Array("packets")) {
        const QJsonObject o = v.toObject();
        TJsonFields p(o);
        TCallDataPacket packet;
        p.I32("type", packet.PacketType);
        p.Text("label", packet.Label);
        p.Text("data", packet.Data);
        r.Packets.push_back(packet);
    }
    r.PacketCount = uint16_t(r.Packets.size());
    f.U16("packetCount", r.PacketCount);
}

// "calls" and "messages" of a device call snapshot: each with "kind" and, unless its kind is 1, its details
// ("values" and "texts" of a call; "value1", "value2", "byte", "text1", "text2" of a message).
void DeviceCallSnapshotFields(TJsonFields& f, TDeviceCallSnapshotRecord& r) {
    f.Text("device", r.Device);
    f.U16("elementType", r.ElementType);
    f.Text("instanceReference", r.InstanceReference);
    for (const QJsonValue& v : f.Array("calls")) {
        const QJsonObject o = v.toObject();
        TJsonFields c(o);
        TSnapshotCall call;
        c.I32("callIdentifier", call.CallIdentifier);
        c.U16("kind", call.Kind);
        const QJsonArray values = o.value(QLatin1String("values")).toArray();
        for (size_t i = 0; i < call.Values.size() && i < size_t(values.size()); ++i)
            call.Values[i] = uint16_t(values[qsizetype(i)].toInt());
        const QJsonArray texts = o.value(QLatin1String("texts")).toArray();
        for (size_t i = 0; i < call.Texts.size() && i < size_t(texts.size()); ++i)
            call.Texts[i] = texts[qsizetype(i)].toString();
        r.Calls.push_back(call);
    }
    for (const QJsonValue& v : f.Array("messages")) {
        const QJsonObject o = v.toObject();
        TJsonFields m(o);
        TSnapshotMessage message;
        m.Text("text", message.Text);
        m.U16("kind", message.Kind);
        m.I32("value1", message.Value1);
        m.I32("value2", message.Value2);
        m.U8("byte", message.ByteValue);
        m.Text("text1", message.Text1);
        m.Text("text2", message.Text2);
        r.Messages.push_back(message);
    }
    r.CallCount = int32_t(r.Calls.size());
    r.MessageCount = uint16_t(r.Messages.size());
    f.I32("callCount", r.CallCount);
    f.U16("messageCount", r.MessageCount);
}

void DeviceSnapshotFields(TJsonFields& f, TDeviceSnapshotRecord& r) {
    f.U16("elementType", r.ElementType);
    f.Text("instanceReference", r.InstanceReference);
    f.Text("deviceURef", r.DeviceURef);
    f.Text("ddid", r.DDID);
    f.Text("dn", r.DN);
    f.Text("rid", r.RID);
    f.I32("lid", r.LID);
    f.U16("flags", r.Flags);
    f.Text("forwardImmediate", r.ForwardImmediate);
    f.Text("forwardOnBusy", r.ForwardOnBusy);
    f.Text("forwardNoAnswer", r.ForwardNoAnswer);
    f.Text("driver", r.Driver);
}

} // namespace

void RegisterSessionKinds(TCtSimRecordKinds& kinds) {
    kinds.Register(QStringLiteral("callInfo"), EncoderOf<TAgentCallInfoRecord>(17, 2, CallInfoFields));
    kinds.Register(QStringLiteral("siblingCallInfo"),
                   EncoderOf<TSiblingCallInfoRecord>(
                       658, 2, [](TJsonFields& f, TSiblingCallInfoRecord& r) { CallInfoFields(f, r); }));
    kinds.Register(QStringLiteral("deviceCallSnapshot"),
                   EncoderOf<TDeviceCallSnapshotRecord>(92, 2, DeviceCallSnapshotFields));
    kinds.Register(QStringLiteral("deviceSnapshot"),
                   EncoderOf<TDeviceSnapshotRecord>(93, 2, DeviceSnapshotFields));
    kinds.Register(QStringLiteral("loginReply"), EncoderOf<TLoginReplyRecord>(3, 2, LoginReplyFields));
    kinds.Register(QStringLiteral("logoutReply"), EncoderOf<TLoginReplyRecord>(4, 2, LoginReplyFields));
    kinds.Register(
        QStringLiteral("passwordChangeReply"),
        EncoderOf<TPasswordChangeReplyRecord>(5, 2, [](TJsonFields& f, TPasswordChangeReplyRecord& r) {
            r.HasResult = true;
            f.Bool("hasResult", r.HasResult);
            f.I32("result", r.Result);
        }));
    kinds.Register(QStringLiteral("passwordExpiry"),
                   EncoderOf<TPasswordExpiryRecord>(697, 2, [](TJsonFields& f, TPasswordExpiryRecord& r) {
                       f.I32("reasonType", r.ReasonType);
                       f.I32("warningMessageCount", r.WarningMessageCount);
                       f.I64("timeLeft", r.TimeLeft);
                   }));
    kinds.Register(
        QStringLiteral("serverInformation"),
        EncoderOf<TServerInformationRecord>(20, 2, [](TJsonFields& f, TServerInformationRecord& r) {
            TICDServerInformation& i = r.Information;
            f.Text("presenceServerHost", i.PresenceServerHost);
            f.I32("presenceServerPort", i.PresenceServerPort);
            f.Text("ctiServerHost", i.CTIServerHost);
            f.I32("ctiServerPort", i.CTIServerPort);
            f.U8("publishingMode", i.PublishingMode);
        }));
}

void RegisterReplyKinds(TCtSimRecordKinds&) {}

} // namespace ctsim
