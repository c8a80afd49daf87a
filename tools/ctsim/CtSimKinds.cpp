// The record kinds of the session and of the replies, state events and messages.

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

} // namespace

void RegisterSessionKinds(TCtSimRecordKinds& kinds) {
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
