#pragma once
// A resource routing group as the session keeps it: its CTI and presence documents, the presence driver of
// each presence source with the contact field and domain that source knows a contact by, and the default
// driver.

#include "directory/model/RRGConfigurationXML.h"
#include "presence/model/PresenceDocuments.h"
#include "settings/QelTypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TRRGDetails;

// What the group needs of a presence driver.
class IPresenceDriver {
public:
    virtual ~IPresenceDriver() = default;
    virtual QString Name() const = 0;
    virtual int32_t DriverType() const = 0;
    // The driver's status is a usable one.
    virtual bool IsValid() const = 0;
    virtual void RemoveRRGAssociation(TRRGDetails* group) = 0;
};

// What the group needs of the presence engine: the driver of that type and name for the group, found or
// made; nullptr for an unsupported or disabled one. May raise.
class IPresenceEngine {
public:
    virtual ~IPresenceEngine() = default;
    virtual IPresenceDriver* AddDriver(int32_t driverType, const QString& name, TRRGDetails* group) = 0;
};
// The session's presence engine; nullptr while there is none.
void GP_SetPresenceEngine(IPresenceEngine* engine);
IPresenceEngine* GP_PresenceEngine();

// A contact row that refers to a group; the group, when it goes, clears the row's reference to it.
class IRRGContact {
public:
    virtual ~IRRGContact() = default;
    virtual void ClearRRGDetails(TRRGDetails* group) = 0;
};

// The texts of the group's details record the group reads.
struct TRRGRecordTexts {
    QString PKID;            // first text
    QString Name;            // second text: the name the lists show
    QString Sources;         // 7th: CTI sources
    QString Partitions;      // 8th
    QString PresenceSources; // 9th
    QString PresenceConfig;  // 10th
    QString Configuration;   // 13th
};

class TRRGDetails {
public:
    struct TPRSNDomainDetails {
        bool ValidIDField = false;
        QString IDField; // upper case
        QString Domain;
        void SetIDField(const QString& value);
    };

    explicit TRRGDetails(TRRGRecordTexts record = {});
    ~TRRGDetails();
    TRRGDetails(const TRRGDetails&) = delete;
    TRRGDetails& operator=(const TRRGDetails&) = delete;

    TRRGRecordTexts Record;
    std::unique_ptr<TXMLDocument> PartitionsDocument, SourcesDocument, ConfigurationDocument;
    TXMLCTIPartitionsType* Partitions = nullptr;
    TXMLCTISourcesType* Sources = nullptr;
    TXMLConfigurationType* Configuration = nullptr;
    std::array<IPresenceDriver*, kDriverTypeCount> Drivers{};
    IPresenceDriver* DefaultDriver = nullptr;
    std::array<TPRSNDomainDetails, kDriverTypeCount> DomainDetails;
    // The contact rows that refer to this group (not owned).
    std::vector<IRRGContact*> Contacts;

    void InitialiseXML();
    bool HasValidPresenceDriver() const;
    void RemovePresenceDriver(IPresenceDriver* driver);

private:
    void AddPresenceDriver(int32_t driverType, const QString& name, TXMLDomainPresenceType* entry,
                           const QString& defaultName);
};

// The not-ready reasons of the agent.
struct TNotReadyReason {
    QString Code;
    QString Description;
};
class TNotReadyReasonsList {
public:
    // The first reason with exactly that code; -1 when none.
    int32_t IndexOfCode(const QString& code) const;
    std::vector<std::unique_ptr<TNotReadyReason>> Items;
};

// The name of a driver type for the log.
QString DriverTypeName(int32_t driverType);
