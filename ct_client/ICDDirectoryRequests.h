/*
 * Turns calls about contacts, directory groups, speed dials, pages and preferences into requests
 * on one shared request sender. The class keeps no data besides its reference to that sender, so
 * no call depends on an earlier one through this object. Entries are tied together by text
 * references: a contact's number, information or item is amended with its own reference and that
 * of its contact, and deleted by its own alone. Each request method takes the caller's invokeId by
 * reference and returns its result as an int32_t.
 */
#pragma once
// Directory, preference and other requests: contacts, directory groups, speed dials, contact status,
// community items, page messages, the dial plan, user preferences, module versions and single sign-on
// discovery. Each fills its record and sends it through the request sender; texts are cut to their fields.

#include <QString>

#include <cstdint>

// This type and the sender below are used here by reference only, so the declarations are enough.
// Code that calls AmendContactStatus has to include the full QDateTime header itself.
class QDateTime;
class TICDRequestSender;

class TICDDirectoryRequests {
public:
    // The sender is borrowed, not owned, and must outlive this object.
    explicit TICDDirectoryRequests(TICDRequestSender& sender) : FSender(sender) {}
    TICDDirectoryRequests(const TICDDirectoryRequests&) = delete;
    TICDDirectoryRequests& operator=(const TICDDirectoryRequests&) = delete;

    // Contacts.
    int32_t AmendContactDetails(int32_t& invokeId, const QString& contactReference, int32_t contactType,
                                const QString& text1, const QString& text2, const QString& text3,
                                const QString& text4, const QString& text5);
    int32_t ICDDeleteContactDetails(int32_t& invokeId, const QString& contactReference);
    // The texts are all QString, so the compiler accepts them in any order; check each argument's
    // position when a call is changed.
    int32_t ICDAmendContactNumber(int32_t& invokeId, const QString& numberReference,
                                  const QString& contactReference, int32_t numberType, const QString& number,
                                  const QString& sourceType, const QString& rid,
                                  const QString& resourceGroupReference);
    int32_t ICDDeleteContactNumber(int32_t& invokeId, const QString& numberReference);
    // Neither notes nor absentMessage has a default, so a caller that changes one still has to
    // supply a value for the other.
    int32_t ICDAmendContactInformation(int32_t& invokeId, const QString& informationReference,
                                       const QString& contactReference, const QString& notes,
                                       const QString& absentMessage);
    int32_t ICDDeleteContactInformation(int32_t& invokeId, const QString& informationReference);
    // The value is text whatever the property is, so a caller holding a number or a date has to
    // format it first.
    int32_t AmendContactItem(int32_t& invokeId, const QString& itemReference, const QString& contactReference,
                             const QString& propertyReference, const QString& value, int32_t sequence);
    int32_t DeleteContactItem(int32_t& invokeId, const QString& itemReference);

    // Directory groups and speed dials.
    int32_t AmendDirectoryGroupDetails(int32_t& invokeId, const QString& groupReference, const QString& name,
                                       const QString& third, const QString& groupType, const QString& fifth);
    int32_t ICDDeleteDirectoryGroupDetails(int32_t& invokeId, const QString& groupReference);
    // Three references stand in a row: the entry's own first, then the group's, then the
    // contact's. The matching delete takes the first, not the group's.
    int32_t ICDAmendDirectoryGroupNumber(int32_t& invokeId, const QString& groupNumberReference,
                                         const QString& groupReference, const QString& contactReference,
                                         QChar blf);
    int32_t ICDDeleteDirectoryGroupNumber(int32_t& invokeId, const QString& groupNumberReference);
    // The type and the allocated reference are separate texts and the signature does not tie them,
    // so the caller has to keep the pair matching.
    int32_t ICDAmendDirectoryGroupAllocation(int32_t& invokeId, const QString& allocationReference,
                                             const QString& groupReference, const QString& allocationType,
                                             const QString& allocatedReference);
    int32_t ICDDeleteDirectoryGroupAllocation(int32_t& invokeId, const QString& allocationReference);
    int32_t ICDAmendSpeedDials(int32_t& invokeId, const QString& speedDialReference,
                               const QString& ownerReference, const QString& number, const QString& name,
                               const QString& company);
    int32_t ICDDeleteSpeedDials(int32_t& invokeId, const QString& speedDialReference);

    // Contact status (an invalid expiry is sent as 0: no expiry) and community items.
    int32_t AmendContactStatus(int32_t& invokeId, const QString& statusKey, const QString& contactReference,
                               const QString& statusReference, const QString& notes, const QDateTime& expiry,
                               const QString& alternateNumber);
    // Takes the statusKey, not the contact or status reference that the amend call also carries.
    int32_t DeleteContactStatus(int32_t& invokeId, const QString& statusKey);
    // The two flags are neighbours of the same type, so swapping them compiles without a warning.
    int32_t AmendCommunityItem(int32_t& invokeId, const QString& itemReference,
                               const QString& communityReference, const QString& elementReference,
                               QChar readFlag, QChar writeFlag, const QString& instanceReference);
    int32_t DeleteCommunityItem(int32_t& invokeId, const QString& itemReference);

    // Page messages; the dial plan (642 when inbound, 643 otherwise).
    int32_t SendXMLMessage(int32_t& invokeId, const QString& messageReference,
                           const QString& serviceQueueReference, int32_t callId, const QString& line1,
                           const QString& line2, const QString& line3, const QString& line4,
                           const QString& callText1, const QString& callText2, bool urgent, int32_t number1,
                           int32_t number2, const QString& clientData);
    // Takes the reference the message was sent under, not the invokeId of the sending request.
    int32_t RecallXMLMessage(int32_t& invokeId, const QString& messageReference);
    int32_t ProcessDialPlan(int32_t& invokeId, const QString& number, const QString& dialPlanReference,
                            bool inbound);

    // Preferences, module version, single sign-on.
    int32_t AmendUserPreferences(int32_t& invokeId, const QString& pkid, const QString& ownerReference,
                                 const QString& ownerKind, const QString& dataReference,
                                 const QString& dataType, const QString& dataValue);
    // Unlike the other delete calls, which take a single reference or key, this one also wants the
    // owner and the data reference.
    int32_t DeleteUserPreferences(int32_t& invokeId, const QString& pkid, const QString& ownerReference,
                                  const QString& dataReference);
    int32_t RequestModuleVersionInformation(int32_t& invokeId, const QString& moduleName,
                                            const QString& version);
    int32_t DiscoverSSOHomeRealm(int32_t& invokeId, const QString& userName);

private:
    TICDRequestSender& FSender;
};
