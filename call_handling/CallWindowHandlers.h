#pragma once
// What the main window does with the call messages posted to it: retrieving or answering a call, sending
// a service-queue call's completion, taking back a recalled call, asking for the code the network wants,
// and setting a data call's state. A message names its call by CallID; a call that has gone between the
// post and the handling is logged and nothing is sent. Main thread.

#include "call_handling/CallWindowMessages.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TCustomCallObject;
class TICDFilterItemDetails;
class TLocalCall;

// The code window: its result and, after OK, the code (which ends with "#").
enum TCodeEntryResult : uint8_t { cerOK, cerCancel, cerIgnore, cerAbort };
class ICodeEntry {
public:
    virtual ~ICodeEntry() = default;
    virtual TCodeEntryResult Ask(const QString& caption, TLocalCall* call, QString& code) = 0;
};

// The main window's part in the handlers below: its active calls list, its salutation window and the
// call-control actions an auto hold-answer finishes with.
class ICallMessageWindow {
public:
    virtual ~ICallMessageWindow() = default;
    // The CallIDs of the active calls list's rows, in order; -1 for a row without a call.
    virtual std::vector<int32_t> CurrentCallRowIDs() const = 0;
    virtual bool SalutationShowing() const = 0;
    // Shows the greeting for the call, modal; its short cut may answer the call.
    virtual void ShowSalutation(const QString& greeting, TLocalCall* call) = 0;
    virtual void AnswerNextQueuedCall() = 0;
    virtual void AnswerSelectedQueuedCall() = 0;
    virtual void AnswerSelectedCall() = 0;
};

// Which action asked for notes before the call is held or parked.
enum THoldNotesAction : uint8_t { hnaHold, hnaPark, hnaPersonalPark };

// Who a call is for, as the directory has it: a contact's name with its preferred number, or the summary
// of a number.
struct TCallForDetails {
    QString Name;
    QString Number; // empty: the contact has no preferred number
    QString TechNo, Tag, NoUR, DDID, RRG;
};
// Writes whom the call is for: every call-for detail, the number too.
void GP_AssignCallForDetails(TCustomCallObject& call, const TCallForDetails& details);

// The windows the page and hold-with-notes messages open (modal), and the directory they read. The
// selected active call and the dial box come through the call-control and status windows.
class ICallFormsWindow {
public:
    virtual ~ICallFormsWindow() = default;
    // The operator picks one of their own page groups; its reference, empty when none was picked.
    virtual QString ChoosePageGroup() = 0;
    // The paging window for the call (nullptr: a page without a call) and its target: a number that takes
    // whisper pages, or a page group's reference. ok is set once the operator has confirmed, before
    // anything that may still fail.
    virtual void ShowPaging(TLocalCall* call, const QString& target, bool targetIsGroup, bool& ok) = 0;
    // The contact with that reference and its preferred number; false when the directory has no such
    // contact.
    virtual bool ContactDetails(const QString& contactRef, TCallForDetails& details) = 0;
    // The directory's summary of the number; false when it knows none.
    virtual bool LookUpNumber(const QString& number, TCallForDetails& details) = 0;
    // The hold window over the call's notes; true when it closed with OK, notes then holding the new text.
    virtual bool ShowHoldNotes(const QString& callForExt, const QString& callForName, THoldNotesAction action,
                               QString& notes) = 0;
    // Runs the park action the notes were asked for.
    virtual void ExecuteParkAction(bool personal) = 0;
};

void GP_WMRetrieveCall(int32_t callID);
void GP_WMAnswerCall(int32_t callID);
void GP_WMCompleteCall(std::unique_ptr<TCompleteCallInfo> info);
void GP_WMUserRecall(int32_t callID, bool campon);
// cause: 39 a forced authorisation code is wanted, 40 a client matter code.
void GP_WMCallToneChange(int32_t callID, int32_t cause, ICodeEntry& codeEntry);
void GP_WMAssignCallState(int32_t state, int32_t callID);
// A call to the record's destination, dialled as a new call.
void GP_WMMakeCall(std::unique_ptr<TCompleteCallInfo> info);
// The call is parked for its page once it is the operator's only call.
void GP_WMParkNPage(int32_t callID, ICallMessageWindow& window);
// The reply of the person paged about the call, once the call is the operator's only one: "NOW" parks
// it for that person's extension, "CAMPON" camps it on there, "VMAIL" transfers it to that voice mailbox.
void GP_WMProcessPageResponse(int32_t callID, ICallMessageWindow& window);
// Automatic recording of the connected call.
void GP_WMRecordCall(int32_t callID);
// An answer that waited for the auto-hold of the previous call (option: TAutoHoldAnswerOption).
void GP_WMAutoHoldAnswer(int32_t option, ICallMessageWindow& window);
// A page about the selected active call, or without one: to the number that takes whisper pages, else to
// the call's page group or one the operator picks. A data call paged with OK is completed.
void GP_WMPageAction(const QString& whisperNumber, ICallFormsWindow& window);
// Notes for the selected active call, which is then held or parked; contactRef names the selected contact
// (empty: none).
void GP_WMHoldNotesAction(const QString& contactRef, THoldNotesAction action, ICallFormsWindow& window);
// The greeting of the call's filter, shown while the call rings; one salutation at a time.
void GP_WMShowSalutationForm(const QString& greeting, int32_t callID, ICallMessageWindow& window);

// The destination a completion sends: a park device reference as it stands, anything else reduced to
// its dialling characters.
QString GP_CompletionDestination(int32_t completionType, const QString& destination);
// What a paste puts into the dial box: of a clipboard text shorter than 50 characters once trimmed, its
// digits and "#", "*" and "+"; nothing of a longer text.
QString GP_PasteableDialText(const QString& clipboard);
// The greeting a call filter gives the operator to read out: the record's first long text.
QString GP_SalutationText(const TICDFilterItemDetails& filter);
// A code as the log shows it: never the code itself.
QString GP_MaskedCode(const QString& code);
