#pragma once
// The database look-ups other parts of the console make on their own thread while a search may run:
// caller identification by number, the contact items that name a contact as assistant or alternate, and
// the contacts that belong to one personal directory group only. They read on a connection of the
// calling thread's own (the thread that made the object), never on the search thread's.

#include "directory/db/DBSearchThread.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TCustomContactRepository;

// The contact a number belongs to, as caller identification shows it.
struct TDBSummaryContact {
    QString ContactRef;
    QString FirstName;
    QString LastName;
    QString CompanyName;
    QString Email;
    QString SourceRef;
    QString RRGRef;
    // Empty when the number matched a business number rather than the extension.
    QString ExtensionRef;
    QString RID;
    QString TechnicalNumber;
    // The contact when the session's contact list holds it; not owned.
    TCustomContactRepository* Contact = nullptr;
};

// The resource repository groups whose contacts win a number, best first; empty ones take no part.
struct TDBRRGPriority {
    QString OperatorRRG;  // the operator's own
    QString CommunityRRG; // the operator's community's
    QString SystemRRG;    // the system's
};

// What the look-ups ask of the session.
class IDBLookupHost {
public:
    virtual ~IDBLookupHost() = default;
    // The operator's voice-mail prefix, taken off a number before it is looked up.
    virtual QString VoicemailPrefix() = 0;
    virtual TDBRRGPriority PriorityGroups() = 0;
    // Whether the operator may see alternates (may view contacts).
    virtual bool IsAlternatesAvailable() = 0;
    // The contact properties that name an assistant and an alternate.
    virtual QString AssistantPropertyRef() { return QStringLiteral("CPN000051"); }
    virtual QString AlternatePropertyRef() { return QStringLiteral("CPN000052"); }
};

class TDBLookups {
public:
    TDBLookups(TDBSearchThread& thread, IDBLookupHost& host);
    ~TDBLookups();
    TDBLookups(const TDBLookups&) = delete;
    TDBLookups& operator=(const TDBLookups&) = delete;

    // The contact of the number: the one whose resource repository group ranks best (the operator's own,
    // the community's, the system's, none, any other). None for an empty number, no match or any failure.
    std::optional<TDBSummaryContact> ContactLookup(const QString& number);
    // The references of the contact items that name the contact as an assistant or an alternate; empty
    // while alternates are not available.
    QStringList FindAlternatesForList(const QString& contactRef);
    // The contacts of the personal group that belong to no other group, assistants and alternates first,
    // then by last name: HasBoss, the contact column list, Directory_Group_Number_Ref and BLF. The query
    // stays open and owned here until the next call; nullptr on a failure.
    QSqlQuery* GetManuallyCreatedContacts(const QString& groupRef);

private:
    // The calling thread's connection; nullptr on another thread than the one that made the object, or
    // when the database is not connected.
    TDBConnection* Connection(const char* routine);
    // Runs the prepared query; false after Failed.
    bool Run(QSqlQuery& query, const char* routine);
    // The query's error goes to the database's handler; a lost connection disconnects the database and
    // drops this connection. The query is emptied.
    void Failed(QSqlQuery& query, const char* routine);

    TDBSearchThread& FThread;
    IDBLookupHost& FHost;
    const class QThread* const FOwner;
    TDBThreadConnection FConnection{QStringLiteral("LookupConnection")};
    std::unique_ptr<QSqlQuery> FManualContacts; // before the connection goes, it goes
};
