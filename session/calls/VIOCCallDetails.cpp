/*
 * Builds the row texts for VIOC roles by joining labelled groups with graphic descriptions
 * separated by "~". GetVIOCText asks the virtual GetDetailsText and GetGraphicsText of the
 * concrete builder and puts the details first. Each builder checks the role itself, so its two
 * methods can also be called alone. Absent values stay as empty groups or slots, which keeps the
 * order of the parts stable.
 */
#include "session/calls/VIOCCallDetails.h"

#include "core/StringConstants.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/QueueCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"

namespace {

// Without a local environment the role counts as not VIOC, and the texts stay empty.
bool IsVIOC() {
    return G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole();
}

// Group("Name", "Ann") gives "{Name,Ann}"; an empty value still gives "{Name,}".
QString Group(const char* label, const QString& value) {
    return QLatin1Char('{') + QLatin1String(label) + QLatin1Char(',') + value + QLatin1Char('}');
}

// The call's own graphic (slots 4 and 5) of a queue or service-queue call; empty and -1 otherwise.
int32_t CallGraphic(TCustomCallObject* call, QString& text) {
    // Cleared first so that a call of another kind cannot leave the caller's old text behind.
    text.clear();
    auto* queueCall = dynamic_cast<TCustomQueueCall*>(call);
    if (!queueCall) return -1;
    queueCall->GetGraphicDescription(text);
    return queueCall->GetGraphicImageIndex();
}

QString WaitTimeText(TCustomCallObject* call) {
    QString text;
    if (auto* queueCall = dynamic_cast<TCustomQueueCall*>(call)) queueCall->GetWaitTimeText(text);
    return text;
}

} // namespace

void TCustomVIOCCallDetails::GetVIOCText(QString& text) {
    text.clear();
    if (!IsVIOC()) return;
    QString details, graphics;
    GetDetailsText(details);
    GetGraphicsText(graphics);
    text = details + graphics;
}

// Without loaded user preferences the reason is withheld, just as when the preference is off.
QString TCustomVIOCCallDetails::ShownReason() const {
    return G_DBUserPreferences && G_DBUserPreferences->ShowRevertedReason ? ReasonText : QString();
}

QString TCustomVIOCCallDetails::ShownRoutingTag() const {
    return G_DBUserPreferences && G_DBUserPreferences->ShowCallRoutingTag ? Call->RoutingTag() : QString();
}

void TVIOCCallDetails::GetGraphicsText(QString& text) {
    text.clear();
    if (!IsVIOC()) return;
    QString notes, page, serial;
    Call->GetNotesText(notes);
    const bool hasPage = Call->GetPageImage() != -1;
    if (hasPage) Call->GetPageText(page);
    // Page and serial text exclude each other, and the page wins. Notes "N" and serial text "S"
    // without a page give "~N~~S", the empty slot keeping the serial text third.
    if (!hasPage && Call->GetSerialCallImage() != -1) Call->GetSerialCallText(serial);
    text = "~" + notes + "~" + page + "~" + serial;
}

void TVIOCCallDetails::GetDetailsText(QString& text) {
    text.clear();
    if (!IsVIOC()) return;
    // This overwrites the StatusText field itself, so the mute text remains there until the
    // display texts are assigned again.
    if (Call->IsHeldByOperator()) StatusText = strMUTE_TEXT;
    text = Group("Reason", ShownReason()) + Group("Name", NameText) + Group("Company", CompanyText) +
           Group("Number", NumberText) + Group("Status", StatusText) + Group("CallType", CallTypeText) +
           Group("RouteTag", ShownRoutingTag());
}

void TVIOCQueueCallDetails::GetGraphicsText(QString& text) {
    text.clear();
    if (!IsVIOC()) return;
    QString graphic;
    // The image index is not needed here, because a call without a graphic is expected to supply
    // an empty description for its slot.
    CallGraphic(Call, graphic);
    text = "~" + graphic + "~" + (Call->QueueLocation == 11 ? strGRAPHIC_DESC_ACD_CALL : QString());
}

void TVIOCQueueCallDetails::GetDetailsText(QString& text) {
    text.clear();
    if (!IsVIOC()) return;
    text = Group("Reason", ShownReason()) + Group("Name", NameText) + Group("Company", CompanyText) +
           Group("Number", NumberText) + Group("Status", StatusText) + Group("WaitTime", WaitTimeText(Call)) +
           Group("CallType", CallTypeText) + Group("RouteTag", ShownRoutingTag());
}

// The page comes first, then the call's own graphic, then the serial call text; at most one of
// them is shown. A service-queue call gets a fourth slot, empty when the call is the operator's
// own, while other calls end after three.
void TVIOCHeldCallDetails::GetGraphicsText(QString& text) {
    text.clear();
    if (!IsVIOC()) return;
    QString notes, page, third;
    Call->GetNotesText(notes);
    if (Call->GetPageImage() != -1) {
        Call->GetPageText(page);
    } else {
        QString graphic;
        if (CallGraphic(Call, graphic) != -1)
            third = graphic;
        else if (Call->GetSerialCallImage() != -1)
            Call->GetSerialCallText(third);
    }
    text = "~" + notes + "~" + page + "~" + third;
    if (auto* serviceCall = dynamic_cast<TServiceQCall*>(Call))
        text += "~" + (serviceCall->IsOtherOperatorsCall() ? strGRAPHIC_DESC_OTHER_RECALL : QString());
}

void TVIOCHeldCallDetails::GetDetailsText(QString& text) {
    text.clear();
    // The fields below exist only on a service-queue call, so the cast is checked together with
    // the role before any of them is read.
    auto* call = dynamic_cast<TServiceQCall*>(Call);
    if (!IsVIOC() || !call) return;
    QString blfStatus;
    // A tag of "NULL" in any letter case tells the resource that there is no call-for party; any
    // other tag, even an empty one, counts as having one.
    call->GetBLFStatusText(call->CallForTag().compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0,
                           blfStatus);
    QString pageResponse;
    if (QelStartupCfg && QelStartupCfg->DisplayPageMessageReplies)
        call->PageResponse->GetResponseText(pageResponse);
    // The number group carries two values: extension 204 with status "Busy" gives
    // "{CallForNumber,204,~Busy}", and without a status the ",~" remains. RevertReason is read
    // from the call directly, so the preference checked in ShownReason does not affect it.
    text = Group("CallForName", call->CallForName) +
           Group("CallForNumber", call->CallForExt + ",~" + blfStatus) +
           Group("WaitTime", WaitTimeText(call)) + Group("CallFromName", NameText) +
           Group("CallFromCompany", CompanyText) +
           Group("CallFromNumber", call->GetRemotePartyInfo()->Number) +
           Group("RevertReason", call->RevertReason) + Group("RevertName", call->RevertName) +
           Group("CallType", CallTypeText) + Group("PageResponse", pageResponse) +
           Group("RouteTag", ShownRoutingTag());
}
