/*
 * Sends at most one request per call and picks its kind from two keys, the status record's and the
 * chosen definition's. The agent's result then decides the outcome: zero files the invoke id with
 * the pending amendments and yields true, while anything else brings up an error dialog and yields
 * false. Without an agent it gives up before anything is logged or shown.
 */
#include "call_handling/PresenceAmendment.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "session/calls/CallsServices.h"
#include "session/messages/InvokeIDs.h"
#include "session/ui/FormsUI.h"

#include <QDateTime>

namespace {

constexpr uint16_t kAmendmentButtonOK = 0x4; // [mbOK]

QString AmendmentTrace(const QString& text) {
    return QStringLiteral("\"TStatusForm.PresenceApplyButtonClick\",\"") + text + QLatin1Char('"');
}

} // namespace

bool GP_SendPresenceAmendment(const TPresenceAmendment& amendment) {
    bool sent = false;
    GP_CatchLogContinue("TPresenceStatusAmendFrame.UpdatePresenceChanges", [&] {
        TICDAgent* agent = GP_Service<ICallsHost>().Agent();
        if (!agent) return;
        int32_t invokeId = 0;
        int32_t result = 0;
        // With definition "D1" the request is an amend whether the record key is "K7" or empty, so
        // one path both makes and changes a record. Key "K7" with no definition goes to the delete
        // branch. With both empty the call returns false and shows no dialog.
        if (amendment.StatusKey.isEmpty() || !amendment.DefinitionRef.isEmpty()) {
            // "Available" without a record: the server keeps no status to change.
            if (amendment.DefinitionRef.isEmpty()) return;
            // Stays invalid when neither part was set, and the trace then prints an empty expiry.
            // A date alone expires at 00:00 of that day. A time alone, say 14:30, is put on 30
            // December 1899, day zero of a Delphi date-time, so that it reads as a time without a
            // date.
            QDateTime expiry;
            if (amendment.ExpiryDateSet || amendment.ExpiryTimeSet)
                expiry = QDateTime(amendment.ExpiryDateSet ? amendment.ExpiryDate : QDate(1899, 12, 30),
                                   amendment.ExpiryTimeSet ? amendment.ExpiryTime : QTime(0, 0));
            if (G_LoggingOn)
                GP_WriteTraceLog(AmendmentTrace(
                    QStringLiteral("AmendContactStatus(%1,%2,%3,%4,%5,%6)")
                        .arg(amendment.StatusKey, amendment.ContactRef, amendment.DefinitionRef,
                             amendment.Notes,
                             expiry.isValid() ? expiry.toString(QStringLiteral("dd/MM/yy hh:mm")) : QString(),
                             amendment.AlternateNumber)));
            result = agent->AmendContactStatus(invokeId, amendment.StatusKey, amendment.ContactRef,
                                               amendment.DefinitionRef, amendment.Notes, expiry,
                                               amendment.AlternateNumber);
        } else {
            result = agent->DeleteContactStatus(invokeId, amendment.StatusKey);
            if (G_LoggingOn)
                GP_WriteTraceLog(AmendmentTrace(QStringLiteral("DeleteContactStatus - %1").arg(result)));
        }
        // A request that never left is no pending amendment: the operator is told, as for any update the
        // server could not take.
        if (result != 0) {
            GP_Service<IFormsUI>().MessageDialog(strSERVER_UNABLE_TO_PROCESS_UPDATE, mtError,
                                                 kAmendmentButtonOK);
            return;
        }
        // Reached only with a zero result, so a refused request leaves no id behind. The id is
        // kept as decimal text, 42 as "42".
        if (G_InvokeIDs) G_InvokeIDs->PresenceStatusAmendments << QString::number(invokeId);
        sent = true;
    });
    return sent;
}
