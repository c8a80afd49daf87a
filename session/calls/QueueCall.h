#pragma once
// Calls kept in queue order: the base of queued ACD calls and service-queue calls, with the sort key
// and the wait time.

#include "session/calls/CustomCallObject.h"

#include <QString>

#include <cstdint>

class TCustomQueueCall : public TCustomCallObject {
public:
    using TCustomCallObject::Update;
    // Priority and queued time, then the base update.
    void Update(const TAgentCallRecord& call) override;

    // Slots 4 and 5: the row's extra graphic.
    virtual void GetGraphicDescription(QString& text) = 0;
    virtual int32_t GetGraphicImageIndex() = 0;

    void SetPriority(int32_t value);
    void SetQueuedSeconds(int32_t value);
    // "m:ss".
    void GetWaitTimeText(QString& text) const;
    // Priority, then urgent pages first, then arrival order; compared as text.
    void GetSortKey(QString& key) const;
    // GetSortKey(key) < other's key, without building either text.
    bool SortsBefore(const TCustomQueueCall& other) const;

    QString Sequence;                            // arrival number, upper-case hex of 8 digits
    QString PriorityText = QStringLiteral("00"); // two hex digits
    int32_t QueuedSeconds = 0;
    int32_t Priority = 0;
    uint16_t WaitMinutes = 0;
    uint16_t WaitSeconds = 0;
    // An accept of this call is out, and how many accepts the server refused.
    bool Answering = false;
    int32_t FailedAnswers = 0;

protected:
    explicit TCustomQueueCall(TVIOCDetailsFactory viocDetails);
};

// A call waiting in one of the operator's ACD queues.
class TQueueCall : public TCustomQueueCall {
public:
    TQueueCall();
    ~TQueueCall() override;

    // "Queued call in voice" while the call is in voice processing.
    void GetGraphicDescription(QString& text) override;
    int32_t GetGraphicImageIndex() override;

    bool Dragging = false;
};
