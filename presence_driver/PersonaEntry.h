#pragma once
// The cache entry of one contact address: the client's contact object and the last values read from it,
// read through whichever client API is selected. Also the code tables every path shares.
//
// Each entry has its own lock, so that an entry operation running outside the cache lock and a status
// read of the same address on another thread never meet half-way.

#include "presence_driver/ClientAPI.h"

#include <QString>

#include <cstdint>
#include <mutex>

namespace venlow {

// English text of a status code; "Unknown" for codes outside the table.
QString StatusToText(int32_t code);
// Unified Collaboration availability into a status code; exact values only.
int32_t AvailabilityToStatus(uint32_t availability);
// Unified Collaboration calendar state into the library's calendar code.
int32_t ConvertCalendarState(int32_t state);

class TPersonaEntry {
public:
    TPersonaEntry() = default;
    TPersonaEntry(const TPersonaEntry&) = delete;
    TPersonaEntry& operator=(const TPersonaEntry&) = delete;

    // Stores the address and leaves the entry uninitialised.
    void SetSipUri(const QString& address);
    void Uninitialize();
    void Refresh();
    void Initialize();
    void UpdateStatus();
    TClientObject GetContact();
    std::shared_ptr<IMessengerContactAdvanced> GetAdvContact();

    QString GetFriendlyName();
    int32_t GetUserStatus();
    int32_t GetCurrentCalendarState();
    int32_t GetNextCalendarState();
    double GetNextCalendarStateTime();
    QString GetTooltips();
    QString GetCustomString();
    QString GetStatusText();
    int32_t StartIM();
    int32_t AddToContactList();
    int32_t RemoveFromContactList();

    // The fields as they stand, read under the entry's lock.
    struct TStatusFields {
        int32_t ErrorCode;
        int32_t Status;
        QString Notes;
    };
    TStatusFields StatusFields() const;
    bool Initialized() const;

private:
    bool LyncPath() const;

    mutable std::recursive_mutex FLock;
    bool FBlocked = false;
    int32_t FStatus = 0;
    bool FInitialized = false;
    QString FSipUri;
    QString FFriendlyName;
    int32_t FCurrentCalendarState = 0;
    int32_t FNextCalendarState = 0;
    double FNextCalendarStateTime = 0.0;
    int32_t FUserStatus = 0;
    QString FTooltips;
    QString FNotes;
    QString FCustomString;
    QString FSigninName;
    TClientObject FContact;
    std::shared_ptr<IMessengerContactAdvanced> FAdvContact;
    int32_t FErrorCode = 0;
};

} // namespace venlow
