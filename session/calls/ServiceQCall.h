#pragma once
// A call in the operator's service queue: held, parked, recalled or serial calls handled on behalf of
// operators. It may listen to the busy lamp field resource of the number it was for.

#include "session/calls/NextRefreshInfo.h"
#include "session/calls/QueueCall.h"

#include <QDateTime>
#include <QString>

#include <memory>

class TServiceQCall;

// What a service-queue call uses of the busy lamp field resource it listens to; the presence
// subsystem's resources implement it.
class ICallBLFResource {
public:
    virtual ~ICallBLFResource() = default;
    virtual void AddCallListener(TServiceQCall* call) = 0;
    virtual void RemoveCallListener(TServiceQCall* call) = 0;
    // The resource's status text; may raise.
    virtual void GetStatusText(bool hasCallFor, QString& text) = 0;
    virtual void SetNextRefreshTime(const QDateTime& time) = 0;
};

class TServiceQCall : public TCustomQueueCall {
public:
    TServiceQCall();
    // Removes the call's row from the calls-in-progress list and leaves its resource.
    ~TServiceQCall() override;

    // "Serial call - talking" for a serial call answered in conference (initial cause 17).
    void GetGraphicDescription(QString& text) override;
    int32_t GetGraphicImageIndex() override;

    // Placed in the service queue by another operator.
    bool IsOtherOperatorsCall() const;

    // Attach the resource (nullptr detaches); SetBLFResource repaints the call's row.
    void SetBLFResource(ICallBLFResource* resource) { SetBLFResourceEx(resource, true); }
    void SetBLFResourceQuiet(ICallBLFResource* resource) { SetBLFResourceEx(resource, false); }
    void SetBLFResourceEx(ICallBLFResource* resource, bool repaint);
    // Empty without a resource; the resource's exceptions are ignored.
    void GetBLFStatusText(bool hasCallFor, QString& text) const;

    QDateTime GetNextRefreshTime() const { return RefreshInfo->GetNextRefreshTime(); }
    void SetNextRefreshTime(const QDateTime& time) { RefreshInfo->SetNextRefresh(time); }
    void SetResourceRefreshTime(const QDateTime& time);

    const std::unique_ptr<TNextRefreshInfo> RefreshInfo = std::make_unique<TNextRefreshInfo>();
    bool RefreshPending = false;
    ICallBLFResource* BLFResource = nullptr; // not owned
    int32_t RecallPriority = 0;
    QString RevertName;
    QString ParkDDID;
};
