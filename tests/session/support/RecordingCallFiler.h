#pragma once
// The console's call event filer (TCallEventFiler) with a fixed operator reference, counting what it
// files and keeping the current call list's rows (call ids) as the call display keeps them for the active
// line: a row goes when the extension's call of that id is gone or replaced, and one is added when a new
// call lands on the active line.

#include "CallEventFiler.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

class TExtensionDetails;

namespace sessiontest {

class RecordingCallFiler final : public ICallRecordSink {
public:
    RecordingCallFiler(TExtensionDetails& extension, QString clientReference)
        : FFiler(extension), FClientReference(std::move(clientReference)) {}

    void ProcessIPCallEvent(const TICDAgentCallRecord& call, int32_t eventType) override;
    void File(const TICDAgentCallRecord& call, const TCallEventFiler::TPackets& packets);

    int64_t Filed = 0;
    QList<int32_t> CurrentCallRows;

private:
    TCallEventFiler FFiler;
    QString FClientReference;
};

} // namespace sessiontest
