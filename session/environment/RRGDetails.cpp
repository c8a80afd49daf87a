/*
 * Builds a routing group's CTI documents and presence drivers from its record texts, and undoes
 * the links when the group goes. InitialiseXML must run before the drivers mean anything: it
 * parses the texts, then fills one slot per driver type through AddPresenceDriver, which asks the
 * process-wide engine for the driver. The slot index is the driver type throughout, so
 * Drivers[type] and DomainDetails[type] describe the same source. Drivers and contacts are plain
 * pointers the group does not own, and the destructor tells both to drop their reference to it.
 */
#include "session/environment/RRGDetails.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "session/messages/SessionLog.h"

#include <atomic>

namespace {
std::atomic<IPresenceEngine*> GEngine{nullptr};
// Indexed by driver type, so the order here must follow the numeric values of the types.
const char* const kDriverTypeNames[kDriverTypeCount] = {"dtCalendar", "dtSkype", "dtXMPPonSite",
                                                        "dtHalcot",   "dtUCMA",  "dtKeldry"};
const char* const kValidIDFields[] = {"EMAIL",   "USER_PROFILE", "USER_FIELD_1", "EMAIL_2",
                                      "EMAIL_3", "USER_FIELD_2", "USER_FIELD_3"};
} // namespace

// Stores only the pointer. The atomic covers the swap, not the engine's lifetime, so the caller
// keeps the engine alive while groups may use it.
void GP_SetPresenceEngine(IPresenceEngine* engine) {
    GEngine.store(engine);
}

IPresenceEngine* GP_PresenceEngine() {
    return GEngine.load();
}

// Takes numbers outside the range too, since the value may come from a driver: 2 gives
// "dtXMPPonSite", -1 gives "Unknown(-1)".
QString DriverTypeName(int32_t driverType) {
    if (driverType < 0 || driverType >= kDriverTypeCount)
        return QStringLiteral("Unknown(%1)").arg(driverType);
    return QLatin1String(kDriverTypeNames[driverType]);
}

// Keeps ValidIDField in step with IDField, so change the field through here and not directly.
// "email_2" is stored as "EMAIL_2" and is valid; "PHONE" is stored but invalid, and so is an empty
// text.
void TRRGDetails::TPRSNDomainDetails::SetIDField(const QString& value) {
    if (value == IDField) return;
    IDField = value.toUpper();
    ValidIDField = false;
    for (const char* field : kValidIDFields)
        if (IDField == QLatin1String(field)) ValidIDField = true;
}

TRRGDetails::TRRGDetails(TRRGRecordTexts record) : Record(std::move(record)) {}

TRRGDetails::~TRRGDetails() {
    GP_CatchLogContinue("TRRGDetails.Destroy", [&] {
        for (IPresenceDriver* driver : Drivers)
            if (driver) driver->RemoveRRGAssociation(this);
        // A default driver that also sits in a slot was told in the loop above; this covers only
        // one held outside the slots, so none is told twice.
        if (DefaultDriver && std::find(Drivers.begin(), Drivers.end(), DefaultDriver) == Drivers.end())
            DefaultDriver->RemoveRRGAssociation(this);
        while (!Contacts.empty()) {
            IRRGContact* contact = Contacts.back();
            // Removed from the list before the call, so the loop moves on even when the entry is
            // null, and the contact's callback never finds itself still listed.
            Contacts.pop_back();
            if (contact) contact->ClearRRGDetails(this);
        }
    });
}

void TRRGDetails::InitialiseXML() {
    GP_CatchLogContinue("TRRGDetails.InitialiseXML", [&] {
        GP_SessionTrace({QStringLiteral("TRRGDetails.InitialiseXML"),
                         QStringLiteral("XMLConfiguration:") + Record.Configuration});
        PartitionsDocument = LoadPartitions(Record.Partitions, Partitions);
        SourcesDocument = LoadSources(Record.Sources, Sources);
        ConfigurationDocument = LoadConfiguration(Record.Configuration, Configuration);

        // Emptied before the presence texts are read, so if reading them raises, no driver of an
        // earlier load stays in a slot.
        Drivers.fill(nullptr);
        DefaultDriver = nullptr;
        TXMLPresencePartitions* config = nullptr;
        TXMLPresenceSources* sources = nullptr;
        // Both presence documents last only until this block ends, so what is needed from them is
        // copied into strings and no pointer into them is kept.
        auto configDocument = GetPresenceConfig(Record.PresenceConfig, config);
        auto sourcesDocument = GetPresenceSources(Record.PresenceSources, sources);
        // The default driver is named by the sources document: the only one that carries a default.
        const QString defaultName = sources->Default();
        for (int32_t type = 0; type < kDriverTypeCount; ++type)
            AddPresenceDriver(type, sources->GetSourceName(type), config->GetPartition(type), defaultName);

        if (DefaultDriver) {
            const int32_t type = DefaultDriver->DriverType();
            // The type is reported by the driver itself, so it is range-checked before it indexes
            // DomainDetails.
            const bool valid = type >= 0 && type < kDriverTypeCount && DomainDetails[type].ValidIDField;
            GP_SessionTrace({QStringLiteral("TRRGDetails.InitialiseXML"),
                             QStringLiteral("PKID:") + Record.PKID,
                             QStringLiteral("DefaultDriverType:") + DriverTypeName(type),
                             QStringLiteral("DefaultName:") + DefaultDriver->Name(),
                             QStringLiteral("ValidIDField:") + GP_GetStringValue(valid)});
        } else {
            GP_SessionTrace({QStringLiteral("TRRGDetails.InitialiseXML"),
                             QStringLiteral("PKID:") + Record.PKID,
                             QStringLiteral("NO Default presence driver")});
        }
    });
}

// Expects driverType to be a valid slot index, as the loop in InitialiseXML supplies. A null entry
// gives an empty field and domain, which leaves the slot without a valid ID field.
void TRRGDetails::AddPresenceDriver(int32_t driverType, const QString& name, TXMLDomainPresenceType* entry,
                                    const QString& defaultName) {
    const QString idField = entry ? entry->Text() : QString();
    const QString domain = entry ? entry->Domain() : QString();
    GP_SessionTrace({QStringLiteral("TRRGDetails.InitialiseXML"), QStringLiteral("AddPresenceDriver"),
                     QStringLiteral("PKID:") + Record.PKID,
                     QStringLiteral("DriverType:") + DriverTypeName(driverType),
                     QStringLiteral("Name:") + name, QStringLiteral("IDField:") + idField,
                     QStringLiteral("Domain:") + domain});
    IPresenceDriver* driver = nullptr;
    GP_CatchLogContinue("TRRGDetails.InitialiseXML.AddPresenceDriver", [&] {
        if (IPresenceEngine* engine = GP_PresenceEngine()) driver = engine->AddDriver(driverType, name, this);
        // The empty check stops an unnamed source from matching a missing default. If two types
        // carry the default name, the later one wins.
        if (driver && !defaultName.isEmpty() && QString::compare(defaultName, name, Qt::CaseInsensitive) == 0)
            DefaultDriver = driver;
    });
    // Written even when there is no engine or it gave no driver: the slot is then null, while its
    // field and domain are still recorded.
    Drivers[driverType] = driver;
    DomainDetails[driverType].Domain = domain;
    DomainDetails[driverType].SetIDField(idField);
}

// All three conditions must hold in the same slot: a working driver of one type does not count
// because another type has a valid field.
bool TRRGDetails::HasValidPresenceDriver() const {
    for (int32_t type = 0; type < kDriverTypeCount; ++type)
        if (Drivers[type] && DomainDetails[type].ValidIDField && Drivers[type]->IsValid()) return true;
    return false;
}

// Only clears pointers and does not call the driver back, but it reads the driver's type, so the
// driver must still be alive.
void TRRGDetails::RemovePresenceDriver(IPresenceDriver* driver) {
    if (!driver) return;
    const int32_t type = driver->DriverType();
    // The slot is cleared only if it holds this very driver; another driver of the same type
    // stays.
    if (type >= 0 && type < kDriverTypeCount && Drivers[type] == driver) Drivers[type] = nullptr;
    if (DefaultDriver == driver) DefaultDriver = nullptr;
}

// Scans from the front, so a duplicate code yields the lowest index. The comparison is
// case-sensitive, and Items must hold no null entry.
int32_t TNotReadyReasonsList::IndexOfCode(const QString& code) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]->Code == code) return static_cast<int32_t>(i);
    return -1;
}
