// The record kinds of the session and of the replies, state events and messages.

#include "ct_client/ICDRecords.h"
#include "tools/ctsim/CtSimRecordKinds.h"

namespace ctsim {

void RegisterSessionKinds(TCtSimRecordKinds& kinds) {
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
