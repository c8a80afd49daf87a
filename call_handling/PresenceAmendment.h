#pragma once
// The request that stores the console's own presence status of a contact on the CT server, as the
// presence amend frame sends it: a chosen status definition amends (or makes) the contact's status record,
// "Available" over an existing record deletes it. The new status comes back through the server's contact
// status events.

#include <QDate>
#include <QString>
#include <QTime>

struct TPresenceAmendment {
    QString StatusKey; // the own status's record key; empty without a record
    QString ContactRef;
    QString DefinitionRef; // the chosen status definition; empty for "Available"
    QString Notes;
    QString AlternateNumber;
    QDate ExpiryDate; // each part counts only when the operator set it
    bool ExpiryDateSet = false;
    QTime ExpiryTime;
    bool ExpiryTimeSet = false;
};

// Sends the amendment. True when a request went to the server: its invoke id is then kept among the
// pending presence status amendments. A request the agent could not send shows "Unable to process the
// update" (the server's message), keeps no invoke id and gives false; so does "Available" for a contact
// without a record, which has nothing to send.
bool GP_SendPresenceAmendment(const TPresenceAmendment& amendment);
