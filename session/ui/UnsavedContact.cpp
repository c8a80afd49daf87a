/*
 * Asks the operator about an unsaved new contact and reduces the outcome to 0, 6, 7 or 2.
 */
#include "session/ui/UnsavedContact.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/ui/FormsUI.h"

namespace {

constexpr int32_t kAnswerYes = 6;
constexpr int32_t kAnswerNo = 7;
constexpr int32_t kAnswerCancel = 2;

} // namespace

int32_t GP_IgnorePendingChanges(bool continuing) {
    int32_t answer = 0;
    GP_CatchLogContinue("GP_IgnorePendingChanges", [&] {
        IUnsavedContact& contact = GP_Service<IUnsavedContact>();
        // Leaves only the lambda: answer is still 0, which the function then returns.
        if (!contact.HasUnsavedContact()) return;
        // replace changes its string in place, so the exit text is first copied into a temporary
        // QString.
        const QString question =
            continuing ? strUNSAVED_CHANGES_LOST_CONTINUE + QStringLiteral("\r\n\r\n") + strSURE_TO_CONTINUE
                       : strUNSAVED_CHANGES_LOST_EXIT + QStringLiteral("\r\n\r\n") +
                             QString(strARE_YOU_SURE_TO_EXIT)
                                 .replace(QStringLiteral("%s"), QStringLiteral("Quorvel Sorvane"));
        answer = GP_Service<IFormsUI>().MessageDialog(question, mtConfirmation, 0x3 /* [mbYes, mbNo] */);
        // A box closed without an answer keeps the contact; it must not read as nothing pending (0).
        if (answer != kAnswerYes && answer != kAnswerNo) answer = kAnswerCancel;
        // Tested after the mapping to Cancel, so a dialog result of 0 has become 2 and shows the
        // contact too, as No does.
        if (answer != kAnswerYes) contact.ShowUnsavedContact();
    });
    return answer;
}
