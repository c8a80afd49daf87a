/*
 * Gets the operator's current call off the phone by a park or a hold, after noting on the call
 * which kind of answer is to follow.
 */
#include "call_handling/AutoHold.h"

#include "call_handling/CallControl.h"
#include "call_handling/CallControlSupport.h"
#include "core/ExceptionHandling.h"
#include "session/calls/LocalCall.h"
#include "settings/DBUserPreferences.h"

void GP_DoAutoHold(TAutoHoldAnswerOption option, TLocalCall* call) {
    GP_CatchLogContinue("TConsoleForm.DoAutoHold", [&] {
        if (!call) return;
        // Indexed by the option's numeric value, so the names must keep the order of the enum.
        static const char* const answerNames[] = {"ahaoNone", "ahaoAnswerNextQueued", "ahaoAnswerQueued",
                                                  "ahaoAnswer"};
        // Without loaded preferences the call is held.
        const TAutoHoldOption hold =
            G_DBUserPreferences ? G_DBUserPreferences->GetAutoHoldOption(0) : ahoHold;
        CC_Trace(QString("\"TConsoleForm.DoAutoHold\",\"AutoHoldOption:%1\",\"AnswerOption:%2\"")
                     .arg(hold == ahoPark ? QStringLiteral("ahoPark") : QStringLiteral("ahoHold"),
                          QString::fromLatin1(answerNames[option])));
        // Set before the move is requested, so later status handling finds it.
        call->Marks.AutoHoldAnswer = option;
        if (hold == ahoPark)
            CC_ParkCall(call, false);
        else
            CC_HoldCall(call, nullptr);
    });
}
