// The record kinds of the session and of the replies, state events and messages.

#include "ct_client/CallInfoRecords.h"
#include "ct_client/CommunityRecords.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/LoginRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/StateEventRecords.h"
#include "tools/ctsim/CtSimRecordKinds.h"

namespace ctsim {

namespace {

// The fields of the login and logout replies; "options" is the option word as a number, or an object of
// option names (ICDAgentOptionNames) and Booleans.
void LoginReplyFields(TJsonFields& f, TLoginReplyRecord& r) {
    // A key that is absent from the JSON leaves the record's member as it stands, which is what
    // lets code elsewhere in this file set a default first and read the key afterwards. Login and
    // logout replies both pass through this function, so a key added here is accepted by both.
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
    // Fetched raw rather than through a typed reader because the key may hold either of two
    // shapes, and the shape decides how it is applied.
    const QJsonValue options = f.Object().value(QLatin1String("options"));
    // An absent key gives an undefined value, which is not an object, so it takes the else branch
    // together with the plain number.
    if (options.isObject()) {
        // The index of a name in ICDAgentOptionNames is its bit number, so reordering that table
        // changes the bits that are sent. The loop runs over the table and not over the object, so
        // a name the table lacks is ignored. The shift below needs ICDAgentOptionCount to be at
        // most 32.
        for (int bit = 0; bit < ICDAgentOptionCount; ++bit) {
            const QJsonValue on = options.toObject().value(QLatin1String(ICDAgentOptionNames[bit]));
            // Only a Boolean touches its bit; a missing name or a value of another type leaves the
            // bit as it was. With Options at 5, false for bit 0 gives 4, and true for bit 1 then
            // gives 6.
            if (on.isBool()) r.Options = on.toBool() ? r.Options | (1u << bit) : r.Options & ~(1u << bit);
        }
    } else {
        // A number replaces the whole option word, whereas the object form above changes single
        // bits of the word already there.
        f.U32("options", r.Options);
    }
    f.Bool("reset", r.Reset);
    // The next three keys, reasonType, warningMessageCount and timeLeft, are also those of the
    // passwordExpiry kind, so the same expiry details can go with the reply or in a record of
    // their own.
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
    // These keys belong to the record itself and are read from the outer object. The sibling call
    // record is handed to this function as well, so a change here affects both kinds.
    f.I32("callCategory", r.CallCategory);
    f.U16("callStatus", r.CallStatus);
    f.U16("callInstance", r.CallInstance);
    f.I32("callData", r.CallData);
    f.I32("callCause", r.CallCause);
    f.I32("callQueuedTime", r.CallQueuedTime);
    f.Text("deviceDDID", r.DeviceDDID);
    // A missing or non-object "callInformation" becomes an empty object, so the streamed call data
    // then keeps its defaults.
    const QJsonObject data = f.Object().value(QLatin1String("callInformation")).toObject();
    // A second reader over the nested object keeps its keys apart from the outer ones. They are
    // spelled exactly like the members, capitals and underscores included, as in
    // "CallOriginal_CLI", while the outer keys begin in lower case.
    TJsonFields c(data);
    // A reference into the record, so what is read through c lands in r directly and needs no
    // copying back.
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
    // Packets are appended in the order of the array. An entry that is not an object reads as an
    // empty one and still adds a packet, with default members, so it counts below.
    for (const QJsonValue& v : f.Array("packets")) {
        const QJsonObject o = v.toObject();
        TJsonFields p(o);
        // Declared inside the loop so that a key missing from one entry cannot take over the value
        // of the entry before it.
        TCallDataPacket packet;
        p.I32("type", packet.PacketType);
        p.Text("label", packet.Label);
        p.Text("data", packet.Data);
        r.Packets.push_back(packet);
    }
    // The count must be taken after the loop and before the read below: earlier it would miss
    // packets, later it would overwrite a count that was given. It is held in 16 bits, so it
    // matches the list up to 65535 packets.
    r.PacketCount = uint16_t(r.Packets.size());
    // A given count wins over the real one and is not checked against it: two packets with
    // "packetCount" 5 leave a record that states 5.
    f.U16("packetCount", r.PacketCount);
}

// "calls" and "messages" of a device call snapshot: each with "kind" and, unless its kind is 1, its details
// ("values" and "texts" of a call; "value1", "value2", "byte", "text1", "text2" of a message).
void DeviceCallSnapshotFields(TJsonFields& f, TDeviceCallSnapshotRecord& r) {
    f.Text("device", r.Device);
    f.U16("elementType", r.ElementType);
    f.Text("instanceReference", r.InstanceReference);
    // Each call is built afresh and appended in array order. Its "values" and "texts" are read
    // whatever its kind is, as nothing here tests Kind.
    for (const QJsonValue& v : f.Array("calls")) {
        const QJsonObject o = v.toObject();
        TJsonFields c(o);
        TSnapshotCall call;
        c.I32("callIdentifier", call.CallIdentifier);
        c.U16("kind", call.Kind);
        const QJsonArray values = o.value(QLatin1String("values")).toArray();
        // Bounded by both lengths: a short array fills the first places and leaves the rest at
        // their defaults, and surplus entries are dropped. An entry that is not a whole number is
        // stored as 0. The exchange's phone reports give three values here: the call state, the
        // inbound mark and the internal or external origin.
        for (size_t i = 0; i < call.Values.size() && i < size_t(values.size()); ++i)
            call.Values[i] = uint16_t(values[qsizetype(i)].toInt());
        const QJsonArray texts = o.value(QLatin1String("texts")).toArray();
        // The position alone gives a text its meaning, so a script cannot skip one without giving
        // an empty string in its place. The phone reports send eight: places 0 to 3 hold the CLI
        // and its name twice, places 4 to 7 the dialled number and the phone's name twice.
        for (size_t i = 0; i < call.Texts.size() && i < size_t(texts.size()); ++i)
            call.Texts[i] = texts[qsizetype(i)].toString();
        r.Calls.push_back(call);
    }
    // Unlike a call, a message names each of its details with a key of its own, so any of them can
    // be left out without moving the others.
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
    // Both counts follow the lists unless given, so they are set after the loops and before the
    // reads below. A phone report with one call and no messages or counts gets a CallCount of 1
    // and a MessageCount of 0.
    r.CallCount = int32_t(r.Calls.size());
    r.MessageCount = uint16_t(r.Messages.size());
    f.I32("callCount", r.CallCount);
    f.U16("messageCount", r.MessageCount);
}

// Reads a flat record with no lists or derived values. The exchange's phone reports give only some
// of these keys, among them "ddid", "dn", "flags" and "forwardImmediate"; the others, such as
// "forwardOnBusy" and "driver", keep the record's defaults.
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

// Ties each kind name, the text that a JSON record carries under "kind", to an encoder made from a
// record type, two numbers and a function that fills the record from the JSON. The functions given
// here capture nothing, so they do not depend on any local of this call.
void RegisterSessionKinds(TCtSimRecordKinds& kinds) {
    // One of the phones configured with a login's extension, between the configuration markers that carry
    // the login's invoke id.
    kinds.Register(QStringLiteral("macAddressInfo"),
                   EncoderOf<TMacAddressInfo>(628, 2, [](TJsonFields& f, TMacAddressInfo& r) {
                       f.Text("macAddress", r.MACAddress);
                       f.Text("directoryNumber", r.DirectoryNumber);
                       f.Text("deviceDesc", r.DeviceDesc);
                       f.Text("partitionIdentifier", r.PartitionIdentifier);
                       f.Text("partitionDesc", r.PartitionDesc);
                       f.Text("cssIdentifier", r.CSSIdentifier);
                       f.Text("cssDesc", r.CSSDesc);
                       // The key is the same as in the login reply, but the member is spelled
                       // Line_Index here and LineIndex there.
                       f.I32("lineIndex", r.Line_Index);
                   }));
    kinds.Register(QStringLiteral("callInfo"), EncoderOf<TAgentCallInfoRecord>(17, 2, CallInfoFields));
    // The lambda passes the sibling record on as a TAgentCallInfoRecord, so the two kinds share
    // one list of keys and differ in record type and first number.
    kinds.Register(QStringLiteral("siblingCallInfo"),
                   EncoderOf<TSiblingCallInfoRecord>(
                       658, 2, [](TJsonFields& f, TSiblingCallInfoRecord& r) { CallInfoFields(f, r); }));
    // The exchange sends this kind between "broadcast80" and "broadcast81" for each change of a
    // phone's call state, so its keys must stay in step with the object built in ReportPhoneCall.
    kinds.Register(QStringLiteral("deviceCallSnapshot"),
                   EncoderOf<TDeviceCallSnapshotRecord>(92, 2, DeviceCallSnapshotFields));
    kinds.Register(QStringLiteral("deviceSnapshot"),
                   EncoderOf<TDeviceSnapshotRecord>(93, 2, DeviceSnapshotFields));
    // The login and logout replies have the same record type and fields; only the first number, 3
    // or 4, tells them apart.
    kinds.Register(QStringLiteral("loginReply"), EncoderOf<TLoginReplyRecord>(3, 2, LoginReplyFields));
    kinds.Register(QStringLiteral("logoutReply"), EncoderOf<TLoginReplyRecord>(4, 2, LoginReplyFields));
    kinds.Register(
        QStringLiteral("passwordChangeReply"),
        EncoderOf<TPasswordChangeReplyRecord>(5, 2, [](TJsonFields& f, TPasswordChangeReplyRecord& r) {
            // Set before the read, so a script that gives only "result" has it marked as present;
            // leaving the result out takes an explicit "hasResult" of false.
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
    // The operator's community and permission group; "valid" false takes the permission model away.
    kinds.Register(QStringLiteral("permissionInfo"),
                   EncoderOf<TPermissionInfoRecord>(250, 2, [](TJsonFields& f, TPermissionInfoRecord& r) {
                       f.Text("communityRef", r.CommunityRef);
                       f.Text("permissionGroupRef", r.PermissionGroupRef);
                       // The permission model counts as valid unless the script says otherwise.
                       // The assignment has to precede the read, or it would overwrite the given
                       // value.
                       r.Valid = 1;
                       f.U8("valid", r.Valid);
                   }));
    kinds.Register(
        QStringLiteral("serverInformation"),
        EncoderOf<TServerInformationRecord>(20, 2, [](TJsonFields& f, TServerInformationRecord& r) {
            // The information is a nested structure in the record, but its keys stand at the top
            // level of the JSON object, unlike "callInformation" of a call.
            TICDServerInformation& i = r.Information;
            f.Text("presenceServerHost", i.PresenceServerHost);
            f.I32("presenceServerPort", i.PresenceServerPort);
            f.Text("ctiServerHost", i.CTIServerHost);
            f.I32("ctiServerPort", i.CTIServerPort);
            f.U8("publishingMode", i.PublishingMode);
        }));
}

// Works as RegisterSessionKinds does, with most field functions written in place because a single
// kind uses them.
void RegisterReplyKinds(TCtSimRecordKinds& kinds) {
    // The texts' byte counts follow the texts unless given ("firstBytes" and so on).
    kinds.Register(QStringLiteral("replyData"),
                   EncoderOf<TReplyDataRecord>(122, 1, [](TJsonFields& f, TReplyDataRecord& r) {
                       f.U16("result", r.Result);
                       f.U16("reason", r.Reason);
                       f.Text("first", r.First);
                       f.Text("second", r.Second);
                       f.Text("third", r.Third);
                       // A text's size counts UTF-16 units of two bytes each, with no terminator:
                       // "abc" gives 6, and a character outside the basic plane gives 4. The texts
                       // must therefore be read first. The 16-bit count holds texts of up to 32767
                       // units.
                       r.FirstBytes = uint16_t(r.First.size() * 2);
                       r.SecondBytes = uint16_t(r.Second.size() * 2);
                       r.ThirdBytes = uint16_t(r.Third.size() * 2);
                       // Read last so that a script can state a byte count that differs from the
                       // text's real length.
                       f.U16("firstBytes", r.FirstBytes);
                       f.U16("secondBytes", r.SecondBytes);
                       f.U16("thirdBytes", r.ThirdBytes);
                   }));
    kinds.Register(
        QStringLiteral("onlineConfirmation"),
        EncoderOf<TOnlineConfirmationRecord>(33, 1, [](TJsonFields& f, TOnlineConfirmationRecord& r) {
            f.Text("text", r.Text);
            // Here the byte count is always derived from the text; no key overrides it, unlike the
            // counts of "replyData".
            r.TextBytes = uint16_t(r.Text.size() * 2);
        }));
    kinds.Register(QStringLiteral("agentQueueInfo"),
                   EncoderOf<TAgentQueueInfoRecord>(7, 2, [](TJsonFields& f, TAgentQueueInfoRecord& r) {
                       f.Text("queueReference", r.QueueReference);
                       f.Text("name", r.Name);
                       f.U8("statusCode", r.StatusCode);
                       f.U16("instigator", r.Instigator);
                       f.U16("dataState", r.DataState);
                       f.U16("itemType", r.ItemType);
                       f.U16("priority", r.Priority);
                       f.Text("internalPhraseReference", r.InternalPhraseReference);
                       f.Text("externalPhraseReference", r.ExternalPhraseReference);
                   }));
    kinds.Register(QStringLiteral("queueInfo"),
                   EncoderOf<TQueueInfoRecord>(8, 2, [](TJsonFields& f, TQueueInfoRecord& r) {
                       f.Text("queueReference", r.QueueReference);
                       f.Text("name", r.Name);
                       f.Text("location", r.Location);
                       f.U16("statusCode", r.StatusCode);
                       f.Bool("completionInd", r.CompletionInd);
                       f.I32("completionTimeout", r.CompletionTimeout);
                       f.Bool("required1", r.Required1);
                       f.Text("group1", r.Group1);
                       f.Bool("required2", r.Required2);
                       f.Text("group2", r.Group2);
                       f.Bool("required3", r.Required3);
                       f.Text("group3", r.Group3);
                       // The three parts exist only in the packed word, so they are read into
                       // locals first. A part that is not given counts as 0, and the record's own
                       // Packed value is always replaced.
                       uint8_t instigator = 0, dataState = 0, itemType = 0;
                       f.U8("instigator", instigator);
                       f.U8("dataState", dataState);
                       f.U8("itemType", itemType);
                       // The instigator takes the top byte, the data state the next and the item
                       // type the lowest; bits 8 to 15 stay 0. Parts 1, 2 and 3 give 0x01020003.
                       // The casts come before the shifts because a uint8_t would otherwise be
                       // promoted to a signed int, which an instigator of 128 or more would
                       // overflow.
                       r.Packed = uint32_t(instigator) << 24 | uint32_t(dataState) << 16 | itemType;
                       f.Text("locationDDID", r.LocationDDID);
                       f.Text("locationRRG", r.LocationRRG);
                   }));
    kinds.Register(QStringLiteral("agentInfo"),
                   EncoderOf<TAgentInfoRecord>(9, 2, [](TJsonFields& f, TAgentInfoRecord& r) {
                       f.Text("agentReference", r.AgentReference);
                       f.Text("name", r.Name);
                       f.Text("location", r.Location);
                   }));
    kinds.Register(QStringLiteral("colleagueInfo"),
                   EncoderOf<TColleagueInfoRecord>(10, 2, [](TJsonFields& f, TColleagueInfoRecord& r) {
                       f.Text("agentReference", r.AgentReference);
                       f.Text("name", r.Name);
                       f.Text("extension", r.Extension);
                       f.Text("ddid", r.DDID);
                       f.Text("userRRG", r.UserRRG);
                       // A colleague's status and item type are read as 16-bit numbers of their
                       // own, not packed into one word as for "queueInfo".
                       f.U16("statusCode", r.StatusCode);
                       f.Bool("indicator", r.Indicator);
                       f.U16("itemType", r.ItemType);
                   }));
    kinds.Register(
        QStringLiteral("colleagueQueueInfo"),
        EncoderOf<TColleagueQueueInfoRecord>(11, 2, [](TJsonFields& f, TColleagueQueueInfoRecord& r) {
            f.Text("agentReference", r.AgentReference);
            f.Text("queueReference", r.QueueReference);
            f.U16("statusCode", r.StatusCode);
            f.U16("itemType", r.ItemType);
        }));
    kinds.Register(QStringLiteral("agentStatus"),
                   EncoderOf<TAgentStatusRecord>(14, 2, [](TJsonFields& f, TAgentStatusRecord& r) {
                       f.U16("statusCode", r.StatusCode);
                       f.U16("instigator", r.Instigator);
                       f.Text("anrUniqueRef", r.ANRUniqueRef);
                   }));
    kinds.Register(QStringLiteral("notReadyReason"),
                   EncoderOf<TNotReadyReasonRecord>(18, 2, [](TJsonFields& f, TNotReadyReasonRecord& r) {
                       f.Text("agentReference", r.AgentReference);
                       f.Text("description", r.Description);
                       f.U16("instigator", r.Instigator);
                       f.U16("dataState", r.DataState);
                   }));
    kinds.Register(QStringLiteral("echoReply"),
                   EncoderOf<TEchoReplyRecord>(19, 2, [](TJsonFields& f, TEchoReplyRecord& r) {
                       f.Text("host", r.Host);
                       f.U16("port", r.Port);
                   }));
    kinds.Register(QStringLiteral("agentForwarding"),
                   EncoderOf<TAgentForwardingRecord>(24, 2, [](TJsonFields& f, TAgentForwardingRecord& r) {
                       // The forwarding details are a nested structure while the instigator and
                       // data state belong to the record itself; in the JSON all of them lie side
                       // by side.
                       TICDAgentForwarding& o = r.Forwarding;
                       f.Text("text1", o.Text1);
                       f.Text("text2", o.Text2);
                       f.Text("text3", o.Text3);
                       f.Text("text4", o.Text4);
                       // The keys count from 1 and the array from 0, so "value1" goes to
                       // Values[0]. Each is a key of its own, so one can be given without the
                       // others.
                       f.U16("value1", o.Values[0]);
                       f.U16("value2", o.Values[1]);
                       f.U16("value3", o.Values[2]);
                       f.Text("text5", o.Text5);
                       f.U8("byte", o.ByteValue);
                       f.U16("instigator", r.Instigator);
                       f.U16("dataState", r.DataState);
                   }));
    kinds.Register(QStringLiteral("wallboardQueue"),
                   EncoderOf<TWallboardQueueRecord>(90, 2, [](TJsonFields& f, TWallboardQueueRecord& r) {
                       TICDWallboardQueue& q = r.Queue;
                       f.Text("queueReference", q.QueueReference);
                       f.U16("value", q.Value);
                       f.I32("callsAbandoned", q.CallsAbandoned);
                       f.U16("loggedInOperators", q.LoggedInOperators);
                       f.U16("availableOperators", q.AvailableOperators);
                       // Numbered like the forwarding values: "statistic1" fills Statistics[0],
                       // and a statistic that is not given keeps its default.
                       f.I32("statistic1", q.Statistics[0]);
                       f.I32("statistic2", q.Statistics[1]);
                       f.I32("statistic3", q.Statistics[2]);
                   }));
    kinds.Register(QStringLiteral("recordChange"),
                   EncoderOf<TRecordChangeRecord>(233, 2, [](TJsonFields& f, TRecordChangeRecord& r) {
                       f.U16("eventType", r.EventType);
                       f.U16("instigator", r.Instigator);
                       f.U16("dataState", r.DataState);
                       f.U16("value", r.Value);
                       f.Text("uniqueRef", r.UniqueRef);
                       f.Text("secondaryUniqueRef", r.SecondaryUniqueRef);
                       f.Text("ternaryUniqueRef", r.TernaryUniqueRef);
                       f.Text("fourthUniqueRef", r.FourthUniqueRef);
                   }));
    kinds.Register(QStringLiteral("failover"),
                   EncoderOf<TFailoverRecord>(657, 2, [](TJsonFields& f, TFailoverRecord& r) {
                       f.I32("failoverType", r.Details.FailoverType);
                       f.I32("switchMode", r.Details.SwitchMode);
                       f.Text("serverID", r.Details.ServerID);
                       f.Text("secondText", r.Details.SecondText);
                   }));
    // Named rather than written in place because the inbound and outbound kinds both use it; a key
    // added here reaches both.
    const auto dialPlan = [](TJsonFields& f, TDialPlanRecord& r) {
        f.Text("originalNumber", r.OriginalNumber);
        f.Text("modifiedNumber", r.ModifiedNumber);
        f.Text("dialPlanReference", r.DialPlanReference);
        f.Text("authorisationCode", r.AuthorisationCode);
        f.Text("accountCode", r.AccountCode);
        // Read as text although it is called a flag, so a script gives it as a string and not as a
        // Boolean.
        f.Text("internalFlag", r.InternalFlag);
    };
    // The direction is not a field of the record: only the kind name and the first number, 642
    // here and 643 below, tell an inbound dial plan from an outbound one.
    kinds.Register(QStringLiteral("dialPlanInbound"), EncoderOf<TDialPlanRecord>(642, 1, dialPlan));
    kinds.Register(QStringLiteral("dialPlanOutbound"), EncoderOf<TDialPlanRecord>(643, 1, dialPlan));
    kinds.Register(QStringLiteral("userTextMessage"),
                   EncoderOf<TUserTextMessageRecord>(26, 2, [](TJsonFields& f, TUserTextMessageRecord& r) {
                       f.Text("sender", r.Sender);
                       f.U16("value", r.Value);
                       // The text sits one level down, in a Message structure inside the record,
                       // though its key is at the top level beside the sender.
                       f.Text("message", r.Message.Message);
                   }));
}

} // namespace ctsim
