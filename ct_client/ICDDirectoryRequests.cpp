// Directory, preference and other requests.

#include "ct_client/ICDDirectoryRequests.h"

#include "core/OleDate.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ICDRequestSender.h"

// ---- contacts ----

int32_t TICDDirectoryRequests::AmendContactDetails(int32_t& invokeId, const QString& contactReference,
                                                   int32_t contactType, const QString& text1,
                                                   const QString& text2, const QString& text3,
                                                   const QString& text4, const QString& text5) {
    // The record is local and filled afresh for each call. No argument is tested and no exception
    // is caught here, so an empty reference goes out as it is and a throw reaches the caller,
    // unlike in TICDDataPackets, where SendRequest and SendBatch turn it into ICDRC_FAILURE.
    TContactDetailsRecord request;
    request.ContactReference = contactReference;
    request.ContactType = contactType;
    // The five texts are told apart only by position, so the caller's order decides where each one
    // lands: what arrives as text3 goes out as Text3.
    request.Text1 = text1;
    request.Text2 = text2;
    request.Text3 = text3;
    request.Text4 = text4;
    request.Text5 = text5;
    // The type number and the record type belong together and must be changed together. The
    // sender's result is returned unchanged, and invokeId is passed straight on to it.
    return FSender.SendRequest(54, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDDeleteContactDetails(int32_t& invokeId, const QString& contactReference) {
    // This record holds one bare reference and also serves the deletes of numbers, information,
    // groups, group numbers and group allocations. Only the type number says what the reference
    // means: the same text sent with 57 instead of 55 would be taken for a number, not a contact.
    TDeleteByReferenceRecord request;
    request.Reference = contactReference;
    return FSender.SendRequest(55, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDAmendContactNumber(int32_t& invokeId, const QString& numberReference,
                                                     const QString& contactReference, int32_t numberType,
                                                     const QString& number, const QString& sourceType,
                                                     const QString& rid,
                                                     const QString& resourceGroupReference) {
    // NumberReference is the key of the entry itself, and ContactReference names the contact it
    // belongs to. Both are QStrings, so swapped arguments would compile.
    TContactNumberRecord request;
    request.NumberReference = numberReference;
    request.ContactReference = contactReference;
    request.NumberType = numberType;
    request.Number = number;
    request.SourceType = sourceType;
    request.RID = rid;
    request.ResourceGroupReference = resourceGroupReference;
    return FSender.SendRequest(56, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDDeleteContactNumber(int32_t& invokeId, const QString& numberReference) {
    TDeleteByReferenceRecord request;
    // This must be the number's own key, as passed to ICDAmendContactNumber, not the reference of
    // the contact that owns it.
    request.Reference = numberReference;
    return FSender.SendRequest(57, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDAmendContactInformation(int32_t& invokeId,
                                                          const QString& informationReference,
                                                          const QString& contactReference,
                                                          const QString& notes,
                                                          const QString& absentMessage) {
    // Notes and absent message travel in the same record. The method has no earlier values to fall
    // back on, so a text the caller leaves empty goes out empty, even if only the other one was
    // meant to change.
    TContactInformationRecord request;
    request.InformationReference = informationReference;
    request.ContactReference = contactReference;
    request.Notes = notes;
    request.AbsentMessage = absentMessage;
    return FSender.SendRequest(58, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDDeleteContactInformation(int32_t& invokeId,
                                                           const QString& informationReference) {
    TDeleteByReferenceRecord request;
    // Expects the information entry's key; the contact's reference would go out just as readily,
    // since nothing here can tell the two apart.
    request.Reference = informationReference;
    return FSender.SendRequest(59, request, invokeId);
}

int32_t TICDDirectoryRequests::AmendContactItem(int32_t& invokeId, const QString& itemReference,
                                                const QString& contactReference,
                                                const QString& propertyReference, const QString& value,
                                                int32_t sequence) {
    // Three references meet here: the item's own key, the contact it belongs to and the property
    // it gives a value for. Only the first is needed again, to delete the item.
    TContactItemRecord request;
    request.ItemRef = itemReference;
    request.ContactRef = contactReference;
    request.PropertyRef = propertyReference;
    request.Value = value;
    // The sequence is sent as given, including zero, negative or repeated numbers; the method does
    // not look at other items.
    request.Sequence = sequence;
    return FSender.SendRequest(172, request, invokeId);
}

int32_t TICDDirectoryRequests::DeleteContactItem(int32_t& invokeId, const QString& itemReference) {
    // Request 173 has its own record with an ItemRef field, so a change to the shared
    // TDeleteByReferenceRecord does not affect it.
    TDeleteContactItemRecord request;
    request.ItemRef = itemReference;
    return FSender.SendRequest(173, request, invokeId);
}

// ---- directory groups and speed dials ----

int32_t TICDDirectoryRequests::AmendDirectoryGroupDetails(int32_t& invokeId, const QString& groupReference,
                                                          const QString& name, const QString& third,
                                                          const QString& groupType, const QString& fifth) {
    TDirectoryGroupRecord request;
    request.GroupRef = groupReference;
    request.Name = name;
    // Third and Fifth are named after their place among the five texts, which run group reference,
    // name, third, group type, fifth. Keep that order if a parameter is added.
    request.Third = third;
    request.GroupType = groupType;
    request.Fifth = fifth;
    return FSender.SendRequest(109, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDDeleteDirectoryGroupDetails(int32_t& invokeId,
                                                              const QString& groupReference) {
    // Sends the group's reference and nothing else. Group numbers and allocations have their own
    // deletes, 112 and 114, and this method issues neither.
    TDeleteByReferenceRecord request;
    request.Reference = groupReference;
    return FSender.SendRequest(110, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDAmendDirectoryGroupNumber(int32_t& invokeId,
                                                            const QString& groupNumberReference,
                                                            const QString& groupReference,
                                                            const QString& contactReference, QChar blf) {
    // GroupNumberRef is the key of the entry, while GroupRef and ContactRef name the group and the
    // contact it ties together.
    TDirectoryGroupNumberRecord request;
    request.GroupNumberRef = groupNumberReference;
    request.GroupRef = groupReference;
    // The flag arrives as a single QChar and becomes a string of length one. It is the last
    // parameter, although it is set before the contact here.
    request.BLF = QString(blf);
    request.ContactRef = contactReference;
    return FSender.SendRequest(111, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDDeleteDirectoryGroupNumber(int32_t& invokeId,
                                                             const QString& groupNumberReference) {
    TDeleteByReferenceRecord request;
    // Takes the key of the entry that joins group and contact, so neither the group's nor the
    // contact's reference will do.
    request.Reference = groupNumberReference;
    return FSender.SendRequest(112, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDAmendDirectoryGroupAllocation(int32_t& invokeId,
                                                                const QString& allocationReference,
                                                                const QString& groupReference,
                                                                const QString& allocationType,
                                                                const QString& allocatedReference) {
    TDirectoryGroupAllocationRecord request;
    request.AllocationRef = allocationReference;
    request.GroupRef = groupReference;
    // The allocation type and the allocated reference are passed on as a pair. Nothing here checks
    // that they agree, so the caller must choose them together.
    request.AllocationType = allocationType;
    request.AllocatedRef = allocatedReference;
    return FSender.SendRequest(113, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDDeleteDirectoryGroupAllocation(int32_t& invokeId,
                                                                 const QString& allocationReference) {
    TDeleteByReferenceRecord request;
    // Names the allocation by its own key, the first reference given to request 113; the group
    // reference is not sent.
    request.Reference = allocationReference;
    return FSender.SendRequest(114, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDAmendSpeedDials(int32_t& invokeId, const QString& speedDialReference,
                                                  const QString& ownerReference, const QString& number,
                                                  const QString& name, const QString& company) {
    // SpeedDialRef identifies the entry and OwnerRef whoever it belongs to. All five arguments
    // after invokeId are QStrings, so only their order keeps number, name and company apart.
    TSpeedDialRecord request;
    request.SpeedDialRef = speedDialReference;
    request.OwnerRef = ownerReference;
    request.Number = number;
    request.Name = name;
    request.Company = company;
    return FSender.SendRequest(190, request, invokeId);
}

int32_t TICDDirectoryRequests::ICDDeleteSpeedDials(int32_t& invokeId, const QString& speedDialReference) {
    // A different type from TDeleteByReferenceRecord, although both have a Reference field and the
    // assignment below would compile with either. Requests 191, 265 and 322 use this one.
    TDeleteByKeyRecord request;
    request.Reference = speedDialReference;
    return FSender.SendRequest(191, request, invokeId);
}

// ---- contact status and community items ----

int32_t TICDDirectoryRequests::AmendContactStatus(int32_t& invokeId, const QString& statusKey,
                                                  const QString& contactReference,
                                                  const QString& statusReference, const QString& notes,
                                                  const QDateTime& expiry, const QString& alternateNumber) {
    // StatusKey and StatusRef are easy to confuse: the key identifies this contact's status entry
    // and is what DeleteContactStatus takes, while StatusRef says which status is set.
    TContactStatusRecord request;
    request.StatusKey = statusKey;
    request.ContactReference = contactReference;
    request.StatusRef = statusReference;
    request.Notes = notes;
    // The record carries the expiry as an OLE date, which counts days from 30 December 1899 with
    // the time of day as the fraction. Noon on 1 January 1900 is therefore 2.5.
    request.Expiry = DateTimeToOle(expiry);
    request.AlternateNumber = alternateNumber;
    return FSender.SendRequest(321, request, invokeId);
}

int32_t TICDDirectoryRequests::DeleteContactStatus(int32_t& invokeId, const QString& statusKey) {
    TDeleteByKeyRecord request;
    // The field is called Reference but must hold the status key from request 321, not the status
    // reference sent beside it.
    request.Reference = statusKey;
    return FSender.SendRequest(322, request, invokeId);
}

int32_t TICDDirectoryRequests::AmendCommunityItem(int32_t& invokeId, const QString& itemReference,
                                                  const QString& communityReference,
                                                  const QString& elementReference, QChar readFlag,
                                                  QChar writeFlag, const QString& instanceReference) {
    // The item has its own key and points to a community, an element and an instance. The instance
    // comes after the two flags in the parameter list, apart from the other references.
    TCommunityItemRecord request;
    request.ItemRef = itemReference;
    request.CommunityRef = communityReference;
    request.ElementRef = elementReference;
    // A null QChar has to be tested for, because QString built from it is not empty: it has length
    // one and holds the character U+0000. With the test, a flag that was not given goes out as an
    // empty string, while 'Y' goes out as "Y".
    request.ReadFlag = readFlag.isNull() ? QString() : QString(readFlag);
    request.WriteFlag = writeFlag.isNull() ? QString() : QString(writeFlag);
    request.InstanceRef = instanceReference;
    return FSender.SendRequest(264, request, invokeId);
}

int32_t TICDDirectoryRequests::DeleteCommunityItem(int32_t& invokeId, const QString& itemReference) {
    // Shares the key record with the speed dial and contact status deletes, so 265 is what marks
    // the reference as a community item.
    TDeleteByKeyRecord request;
    request.Reference = itemReference;
    return FSender.SendRequest(265, request, invokeId);
}

// ---- page messages ----

int32_t TICDDirectoryRequests::SendXMLMessage(int32_t& invokeId, const QString& messageReference,
                                              const QString& serviceQueueReference, int32_t callId,
                                              const QString& line1, const QString& line2,
                                              const QString& line3, const QString& line4,
                                              const QString& callText1, const QString& callText2, bool urgent,
                                              int32_t number1, int32_t number2, const QString& clientData) {
    // The four lines and the two call texts stay separate fields. Nothing is joined, wrapped or
    // shortened here, so the caller has to divide the text before calling.
    TPageMessageRecord request;
    request.MessageReference = messageReference;
    request.ServiceQueueReference = serviceQueueReference;
    request.CallIdentifier = callId;
    request.Line1 = line1;
    request.Line2 = line2;
    request.Line3 = line3;
    request.Line4 = line4;
    request.CallText1 = callText1;
    request.CallText2 = callText2;
    request.Urgent = urgent;
    request.Number1 = number1;
    request.Number2 = number2;
    request.ClientData = clientData;
    return FSender.SendRequest(301, request, invokeId);
}

int32_t TICDDirectoryRequests::RecallXMLMessage(int32_t& invokeId, const QString& messageReference) {
    TRecallMessageRecord request;
    // The message is named by the reference given to SendXMLMessage, not by the invokeId of that
    // request. A caller that may want to recall a message must keep its reference.
    request.MessageReference = messageReference;
    return FSender.SendRequest(304, request, invokeId);
}

// ---- dial plan ----

int32_t TICDDirectoryRequests::ProcessDialPlan(int32_t& invokeId, const QString& number,
                                               const QString& dialPlanReference, bool inbound) {
    TDialPlanRecord request;
    // The number goes out exactly as given, without stripping spaces or adding prefixes. The
    // method has no output parameter for a converted number, so the caller gets only the result
    // code and invokeId back.
    request.OriginalNumber = number;
    request.DialPlanReference = dialPlanReference;
    // Both directions use the same record, so the type number alone carries the direction: inbound
    // true sends 642, false sends 643.
    return FSender.SendRequest(inbound ? 642 : 643, request, invokeId);
}

// ---- preferences, module version, single sign-on ----

int32_t TICDDirectoryRequests::AmendUserPreferences(int32_t& invokeId, const QString& pkid,
                                                    const QString& ownerReference, const QString& ownerKind,
                                                    const QString& dataReference, const QString& dataType,
                                                    const QString& dataValue) {
    TUserPreferencesRecord request;
    // PKID identifies the stored preference, the owner fields say whose it is, and the data fields
    // say what is stored. All six are QStrings, so a wrong order at the call would compile and
    // send values under the wrong names.
    request.PKID = pkid;
    request.OwnerReference = ownerReference;
    request.OwnerKind = ownerKind;
    request.DataReference = dataReference;
    request.DataType = dataType;
    request.DataValue = dataValue;
    return FSender.SendRequest(646, request, invokeId);
}

int32_t TICDDirectoryRequests::DeleteUserPreferences(int32_t& invokeId, const QString& pkid,
                                                     const QString& ownerReference,
                                                     const QString& dataReference) {
    // Uses three of the six values from AmendUserPreferences: the key, the owner and the data
    // reference. All three are sent even when some are empty, and the method does not require any
    // of them.
    TDeleteUserPreferencesRecord request;
    request.PKID = pkid;
    request.OwnerReference = ownerReference;
    request.DataReference = dataReference;
    return FSender.SendRequest(647, request, invokeId);
}

int32_t TICDDirectoryRequests::RequestModuleVersionInformation(int32_t& invokeId, const QString& moduleName,
                                                               const QString& version) {
    // The version is plain text to this method: it is neither parsed nor compared, so "1.10" and
    // "1.9" are simply two different strings.
    TModuleVersionRecord request;
    request.ModuleName = moduleName;
    request.Version = version;
    return FSender.SendRequest(241, request, invokeId);
}

int32_t TICDDirectoryRequests::DiscoverSSOHomeRealm(int32_t& invokeId, const QString& userName) {
    // The user name is the only input. There is no output parameter for a realm, so a caller must
    // not expect one when this returns; it has just the result code and invokeId to go on.
    TSSORealmDiscoveryRecord request;
    request.UserName = userName;
    return FSender.SendRequest(679, request, invokeId);
}
