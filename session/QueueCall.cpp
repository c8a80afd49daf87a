#include "session/QueueCall.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/VIOCCallDetails.h"

#include <algorithm>
#include <atomic>

namespace {

// Arrival numbers of queue calls for this process; the first call gets 1.
std::atomic<uint32_t> G_QueueCallCounter{0};

std::unique_ptr<TCustomVIOCCallDetails> MakeQueueDetails(TCustomCallObject* call) {
    return std::make_unique<TVIOCQueueCallDetails>(call);
}

} // namespace

TCustomQueueCall::TCustomQueueCall(TVIOCDetailsFactory viocDetails) : TCustomCallObject(viocDetails) {
    // Fixed width, so that the sort key, compared as text, keeps arrival order past 255 calls.
    Sequence = QStringLiteral("%1").arg(++G_QueueCallCounter, 8, 16, QLatin1Char('0')).toUpper();
}

void TCustomQueueCall::Update(const TAgentCallRecord& call) {
    try {
        SetPriority(call.CallPriority);
        SetQueuedSeconds(call.CallQueuedTime);
    } catch (...) {
        GP_LogCaughtException("TCustomQueueCall.Update");
    }
    TCustomCallObject::Update(call);
}

void TCustomQueueCall::SetPriority(int32_t value) {
    if (value == Priority) return;
    Priority = value;
    PriorityText = QStringLiteral("%1").arg(uint32_t(value), 2, 16, QLatin1Char('0')).toUpper();
}

void TCustomQueueCall::SetQueuedSeconds(int32_t value) {
    if (value == QueuedSeconds) return;
    QueuedSeconds = value;
    // A negative or huge time from the server must not wrap round in the 16-bit display fields.
    const int32_t shown = std::clamp(value, 0, 65535 * 60 + 59);
    WaitMinutes = static_cast<uint16_t>(shown / 60);
    WaitSeconds = static_cast<uint16_t>(shown % 60);
}

void TCustomQueueCall::GetWaitTimeText(QString& text) const {
    text = QString::number(WaitMinutes) + ":" + (WaitSeconds < 10 ? "0" : "") + QString::number(WaitSeconds);
}

void TCustomQueueCall::GetSortKey(QString& key) const {
    key = PriorityText + (PageResponse && PageResponse->Urgent() ? "00" : "01") + Sequence;
}

TQueueCall::TQueueCall() : TCustomQueueCall(&MakeQueueDetails) {}

TQueueCall::~TQueueCall() {
    if (!Dragging) return;
    GP_CatchLogContinue("TQueueCall.Destroy", [] {
        if (const auto& cancel = GP_CallModelServices().CancelDrag) cancel();
    });
}

void TQueueCall::GetGraphicDescription(QString& text) {
    text = InVoice ? strGRAPHIC_DESC_IN_VOICE : QString();
}

int32_t TQueueCall::GetGraphicImageIndex() {
    return InVoice ? ciQueuedInVoice : -1;
}
