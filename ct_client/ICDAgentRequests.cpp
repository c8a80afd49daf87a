// Directory, preference and other requests, built by the agent's directory requests; and the dial plan's
// answer.

#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ICDDirectoryRequests.h"

// Gives the agent a single front for directory, preference, messaging and dial plan requests, and
// publishes the dial plan's answer. The request methods pass their arguments in the same order to
// FDirectory and return its result, adding no check, default or state of their own. FDirectory
// must therefore exist before any of them is called, and invokeId is handed on by reference, so a
// value written there reaches the caller. Answers take another path: CheckOrigin reads the dial
// plan record, fills an object and raises aeDialPlan.
int32_t TICDAgent::AmendContactDetails(int32_t& invokeId, const QString& contactReference,
                                       int32_t contactType, const QString& text1, const QString& text2,
                                       const QString& text3, const QString& text4, const QString& text5) {
    return FDirectory->AmendContactDetails(invokeId, contactReference, contactType, text1, text2, text3,
                                           text4, text5);
}

// Needs only the contact reference that AmendContactDetails takes first; none of the contact's
// texts have to be supplied to delete it.
int32_t TICDAgent::ICDDeleteContactDetails(int32_t& invokeId, const QString& contactReference) {
    return FDirectory->ICDDeleteContactDetails(invokeId, contactReference);
}

// The number's own reference comes before that of the contact it belongs to. Both are strings, so
// the compiler would not notice if they were swapped.
int32_t TICDAgent::ICDAmendContactNumber(int32_t& invokeId, const QString& numberReference,
                                         const QString& contactReference, int32_t numberType,
                                         const QString& number, const QString& sourceType, const QString& rid,
                                         const QString& resourceGroupReference) {
    return FDirectory->ICDAmendContactNumber(invokeId, numberReference, contactReference, numberType, number,
                                             sourceType, rid, resourceGroupReference);
}

// Takes the reference of the number and not that of the contact, so one call names one number.
int32_t TICDAgent::ICDDeleteContactNumber(int32_t& invokeId, const QString& numberReference) {
    return FDirectory->ICDDeleteContactNumber(invokeId, numberReference);
}

// Notes and absent message travel in the same request. A caller changing one of them still passes
// a value for the other, as there is no separate method for either here.
int32_t TICDAgent::ICDAmendContactInformation(int32_t& invokeId, const QString& informationReference,
                                              const QString& contactReference, const QString& notes,
                                              const QString& absentMessage) {
    return FDirectory->ICDAmendContactInformation(invokeId, informationReference, contactReference, notes,
                                                  absentMessage);
}

// Takes the information's own reference, the first text argument of the matching amend request,
// and not the contact's.
int32_t TICDAgent::ICDDeleteContactInformation(int32_t& invokeId, const QString& informationReference) {
    return FDirectory->ICDDeleteContactInformation(invokeId, informationReference);
}

// Links a value to a contact through a property reference. Three references stand side by side as
// strings, in the order item, contact, property.
int32_t TICDAgent::AmendContactItem(int32_t& invokeId, const QString& itemReference,
                                    const QString& contactReference, const QString& propertyReference,
                                    const QString& value, int32_t sequence) {
    return FDirectory->AmendContactItem(invokeId, itemReference, contactReference, propertyReference, value,
                                        sequence);
}

// The item reference alone names what to delete, without the contact or the property.
int32_t TICDAgent::DeleteContactItem(int32_t& invokeId, const QString& itemReference) {
    return FDirectory->DeleteContactItem(invokeId, itemReference);
}

// The parameters third and fifth are passed on by position. Their place around name and groupType
// must stay the same here and in FDirectory, since all five texts share one type.
int32_t TICDAgent::AmendDirectoryGroupDetails(int32_t& invokeId, const QString& groupReference,
                                              const QString& name, const QString& third,
                                              const QString& groupType, const QString& fifth) {
    return FDirectory->AmendDirectoryGroupDetails(invokeId, groupReference, name, third, groupType, fifth);
}

int32_t TICDAgent::ICDDeleteDirectoryGroupDetails(int32_t& invokeId, const QString& groupReference) {
    return FDirectory->ICDDeleteDirectoryGroupDetails(invokeId, groupReference);
}

// An entry has its own reference besides those of the group and the contact it joins. The blf
// argument is a single character and not a bool, and it is passed on as given.
int32_t TICDAgent::ICDAmendDirectoryGroupNumber(int32_t& invokeId, const QString& groupNumberReference,
                                                const QString& groupReference,
                                                const QString& contactReference, QChar blf) {
    return FDirectory->ICDAmendDirectoryGroupNumber(invokeId, groupNumberReference, groupReference,
                                                    contactReference, blf);
}

// Takes the reference of the entry, so the group and the contact are not named in this request.
int32_t TICDAgent::ICDDeleteDirectoryGroupNumber(int32_t& invokeId, const QString& groupNumberReference) {
    return FDirectory->ICDDeleteDirectoryGroupNumber(invokeId, groupNumberReference);
}

// The allocation type stands between the group reference and the allocated reference, and all are
// strings. Keep that order when changing either signature.
int32_t TICDAgent::ICDAmendDirectoryGroupAllocation(int32_t& invokeId, const QString& allocationReference,
                                                    const QString& groupReference,
                                                    const QString& allocationType,
                                                    const QString& allocatedReference) {
    return FDirectory->ICDAmendDirectoryGroupAllocation(invokeId, allocationReference, groupReference,
                                                        allocationType, allocatedReference);
}

// Names the allocation by its own reference, not by the group or by what it was allocated to.
int32_t TICDAgent::ICDDeleteDirectoryGroupAllocation(int32_t& invokeId, const QString& allocationReference) {
    return FDirectory->ICDDeleteDirectoryGroupAllocation(invokeId, allocationReference);
}

// Number, name and company follow the two references. The number is not trimmed or checked on the
// way through this method.
int32_t TICDAgent::ICDAmendSpeedDials(int32_t& invokeId, const QString& speedDialReference,
                                      const QString& ownerReference, const QString& number,
                                      const QString& name, const QString& company) {
    return FDirectory->ICDAmendSpeedDials(invokeId, speedDialReference, ownerReference, number, name,
                                          company);
}

int32_t TICDAgent::ICDDeleteSpeedDials(int32_t& invokeId, const QString& speedDialReference) {
    return FDirectory->ICDDeleteSpeedDials(invokeId, speedDialReference);
}

// The status has a key of its own, separate from the reference of the chosen status and from the
// contact. The expiry is passed on as the QDateTime it came as, with no conversion of time zone
// and no test for an invalid value here.
int32_t TICDAgent::AmendContactStatus(int32_t& invokeId, const QString& statusKey,
                                      const QString& contactReference, const QString& statusReference,
                                      const QString& notes, const QDateTime& expiry,
                                      const QString& alternateNumber) {
    return FDirectory->AmendContactStatus(invokeId, statusKey, contactReference, statusReference, notes,
                                          expiry, alternateNumber);
}

// Uses the same status key as AmendContactStatus, not the contact reference, so the caller must
// have kept the key.
int32_t TICDAgent::DeleteContactStatus(int32_t& invokeId, const QString& statusKey) {
    return FDirectory->DeleteContactStatus(invokeId, statusKey);
}

// The read flag comes before the write flag. Both are single characters, so exchanging them would
// compile and change the request.
int32_t TICDAgent::AmendCommunityItem(int32_t& invokeId, const QString& itemReference,
                                      const QString& communityReference, const QString& elementReference,
                                      QChar readFlag, QChar writeFlag, const QString& instanceReference) {
    return FDirectory->AmendCommunityItem(invokeId, itemReference, communityReference, elementReference,
                                          readFlag, writeFlag, instanceReference);
}

int32_t TICDAgent::DeleteCommunityItem(int32_t& invokeId, const QString& itemReference) {
    return FDirectory->DeleteCommunityItem(invokeId, itemReference);
}

// The longest argument list here. Runs of the same type, the four lines, the two call texts and
// the two numbers, depend on position alone, so compare the order with FDirectory's method before
// adding or moving a parameter.
int32_t TICDAgent::SendXMLMessage(int32_t& invokeId, const QString& messageReference,
                                  const QString& serviceQueueReference, int32_t callId, const QString& line1,
                                  const QString& line2, const QString& line3, const QString& line4,
                                  const QString& callText1, const QString& callText2, bool urgent,
                                  int32_t number1, int32_t number2, const QString& clientData) {
    return FDirectory->SendXMLMessage(invokeId, messageReference, serviceQueueReference, callId, line1, line2,
                                      line3, line4, callText1, callText2, urgent, number1, number2,
                                      clientData);
}

// Names the message by the same reference that SendXMLMessage takes, so a caller that may want to
// recall a message must keep that reference.
int32_t TICDAgent::RecallXMLMessage(int32_t& invokeId, const QString& messageReference) {
    return FDirectory->RecallXMLMessage(invokeId, messageReference);
}

// Only starts the request. The rewritten number is not returned here but arrives later through
// CheckOrigin, as an aeDialPlan event.
int32_t TICDAgent::ProcessDialPlan(int32_t& invokeId, const QString& number, const QString& dialPlanReference,
                                   bool inbound) {
    return FDirectory->ProcessDialPlan(invokeId, number, dialPlanReference, inbound);
}

// The preference's pkid is followed by owner, data and value. The owner's kind and the data's type
// are texts too and are passed on as given.
int32_t TICDAgent::AmendUserPreferences(int32_t& invokeId, const QString& pkid, const QString& ownerReference,
                                        const QString& ownerKind, const QString& dataReference,
                                        const QString& dataType, const QString& dataValue) {
    return FDirectory->AmendUserPreferences(invokeId, pkid, ownerReference, ownerKind, dataReference,
                                            dataType, dataValue);
}

// Unlike the other delete requests here, this takes the owner and data references as well as the
// record's own key.
int32_t TICDAgent::DeleteUserPreferences(int32_t& invokeId, const QString& pkid,
                                         const QString& ownerReference, const QString& dataReference) {
    return FDirectory->DeleteUserPreferences(invokeId, pkid, ownerReference, dataReference);
}

int32_t TICDAgent::RequestModuleVersionInformation(int32_t& invokeId, const QString& moduleName,
                                                   const QString& version) {
    return FDirectory->RequestModuleVersionInformation(invokeId, moduleName, version);
}

// Needs just a user name; the int32_t returned is FDirectory's result and not the realm itself.
int32_t TICDAgent::DiscoverSSOHomeRealm(int32_t& invokeId, const QString& userName) {
    return FDirectory->DiscoverSSOHomeRealm(invokeId, userName);
}

// ---- dial plan answer ----

void TICDAgent::CheckOrigin(TRecordContext& record) {
    TDialPlanRecord answer;
    ReadRecord(record, answer);
    TICDProcessDialPlan& plan = RecordObject<TICDProcessDialPlan>();
    plan.DialPlanReference = answer.DialPlanReference;
    plan.OriginalNumber = answer.OriginalNumber;
    plan.ModifiedNumber = answer.ModifiedNumber;
    plan.AuthorisationCode = answer.AuthorisationCode;
    plan.AccountCode = answer.AccountCode;
    plan.InternalFlag = answer.InternalFlag;
    FEventType = aeDialPlan;
    FInvokeIdentifier = int32_t(answer.Header.InvokeId);
    // Set before the event is raised, because RaiseAgentEvent receives only the event code and
    // listeners find the plan through this member.
    FEventObject = &plan;
    RaiseAgentEvent(aeDialPlan);
}
