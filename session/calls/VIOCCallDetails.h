#pragma once
// The structured texts of call rows for operators whose role is a VIOC (accessibility) role: a row of
// "{label,value}" groups followed by the row's graphic descriptions separated by "~". For other roles
// every text is empty. One builder per kind of call row.

#include "core/Object.h"

#include <QString>

class TCustomCallObject;

class TCustomVIOCCallDetails : public TObject {
public:
    explicit TCustomVIOCCallDetails(TCustomCallObject* call) : Call(call) {}

    virtual void GetGraphicsText(QString& text) = 0; // slot 0
    virtual void GetDetailsText(QString& text) = 0;  // slot 1
    // Details then graphics for a VIOC role; else empty.
    void GetVIOCText(QString& text);

    TCustomCallObject* Call = nullptr; // the owning call
    // Copies of the call's display texts, made by the call display procedure (ReasonText is the call's
    // RevertReason).
    QString CallTypeText;
    QString CompanyText;
    QString ReasonText;
    QString StatusText;
    QString NumberText;
    QString NameText;

protected:
    // The parts shared by the builders: ReasonText when reverted reasons are shown, the call's routing
    // tag when routing tags are shown; else empty.
    QString ShownReason() const;
    QString ShownRoutingTag() const;
};

// Builder of a call on the operator's lines.
class TVIOCCallDetails : public TCustomVIOCCallDetails {
public:
    using TCustomVIOCCallDetails::TCustomVIOCCallDetails;
    void GetGraphicsText(QString& text) override;
    // A call held by the operator shows the status "Mute".
    void GetDetailsText(QString& text) override;
};

// Builder of a queued call.
class TVIOCQueueCallDetails : public TVIOCCallDetails {
public:
    using TVIOCCallDetails::TVIOCCallDetails;
    void GetGraphicsText(QString& text) override;
    void GetDetailsText(QString& text) override;
};

// Builder of a service-queue call (held, parked, recalled, serial); empty for any other call.
class TVIOCHeldCallDetails : public TVIOCCallDetails {
public:
    using TVIOCCallDetails::TVIOCCallDetails;
    void GetGraphicsText(QString& text) override;
    void GetDetailsText(QString& text) override;
};
