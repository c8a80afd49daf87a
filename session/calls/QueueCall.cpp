#include "session/calls/QueueCall.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/calls/CallsServices.h"
#include "session/calls/VIOCCallDetails.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

namespace {

// Arrival numbers of queue calls for this process; the first call gets 1.
std::atomic<uint32_t> G_QueueCallCounter{0};

std::unique_ptr<TCustomVIOCCallDetails> MakeQueueDetails(TCustomCallObject* call) {
    return std::make_unique<TVIOCQueueCallDetails>(call);
}

// Upper-case hex, padded with zeros to at least the width. QString::arg would build a locale for each.
QString UpperHex(uint32_t value, int width) {
    char16_t digits[8];
    int count = 0;
    do {
        digits[count++] = u"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    QString text(std::max(width, count), QChar(u'0'));
    char16_t* out = reinterpret_cast<char16_t*>(text.data()) + text.size();
    for (int i = 0; i < count; ++i)
        *--out = digits[i];
    return text;
}

// The sort key's parts in order; compared part by part as the joined text would compare.
using TKeyParts = std::array<QStringView, 3>;

TKeyParts KeyParts(const TCustomQueueCall& call) {
    const bool urgent = call.PageResponse && call.PageResponse->Urgent();
    return {QStringView(call.PriorityText), urgent ? QStringView(u"00") : QStringView(u"01"),
            QStringView(call.Sequence)};
}

} // namespace

TCustomQueueCall::TCustomQueueCall(TVIOCDetailsFactory viocDetails) : TCustomCallObject(viocDetails) {
    // Fixed width, so that the sort key, compared as text, keeps arrival order past 255 calls.
    Sequence = UpperHex(++G_QueueCallCounter, 8);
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
    PriorityText = UpperHex(uint32_t(value), 2);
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

bool TCustomQueueCall::SortsBefore(const TCustomQueueCall& other) const {
    // Called for every step of the queue's binary search: no text is built.
    const TKeyParts a = KeyParts(*this), b = KeyParts(other);
    // Parts of equal length compare as the joined text would, part by part; the usual case (priorities
    // below 256) needs no walk across parts.
    if (a[0].size() == b[0].size()) {
        const auto units = [](QStringView text) {
            return std::u16string_view(text.utf16(), size_t(text.size()));
        };
        if (const int order = units(a[0]).compare(units(b[0])); order != 0) return order < 0;
        if (const int order = units(a[1]).compare(units(b[1])); order != 0) return order < 0; // two each
        return units(a[2]) < units(b[2]);
    }
    size_t ia = 0, ib = 0;
    qsizetype pa = 0, pb = 0;
    for (;;) {
        while (ia < a.size() && pa == a[ia].size()) {
            ++ia;
            pa = 0;
        }
        while (ib < b.size() && pb == b[ib].size()) {
            ++ib;
            pb = 0;
        }
        if (ia == a.size() || ib == b.size()) return ia == a.size() && ib != b.size();
        const char16_t ca = a[ia][pa].unicode(), cb = b[ib][pb].unicode();
        if (ca != cb) return ca < cb;
        ++pa;
        ++pb;
    }
}

TQueueCall::TQueueCall() : TCustomQueueCall(&MakeQueueDetails) {}

TQueueCall::~TQueueCall() {
    if (!Dragging) return;
    GP_CatchLogContinue("TQueueCall.Destroy", [] { GP_Service<ICallsWindow>().CancelDrag(); });
}

void TQueueCall::GetGraphicDescription(QString& text) {
    text = InVoice ? strGRAPHIC_DESC_IN_VOICE : QString();
}

int32_t TQueueCall::GetGraphicImageIndex() {
    return InVoice ? ciQueuedInVoice : -1;
}
