#pragma once
// The paging configuration downloaded for the session: page locations with their page groups, and the
// predefined page and SMS messages with their items.

#include "core/CustomSearchList.h"
#include "session/model/DisplayColumn.h"

#include <QString>

#include <cstdint>
#include <memory>

class TPageLocation;

class TPageGroup : public TObject {
public:
    QString Text1;
    QString Reference;
    TPageLocation* Location = nullptr; // not owned
    QString Name;
};

class TPageLocation : public TObject {
public:
    TPageLocation() { LocationGroups->SetOwnsObjects(false); }
    // The location's page groups keyed by reference; the groups are not owned.
    const std::unique_ptr<TSearchList<TPageGroup>> LocationGroups =
        std::make_unique<TSearchList<TPageGroup>>();
    QString Reference;
    QString Name;
    // The SMS vendor of the region's contacts; empty when the region names none.
    QString SMSVendorRef;
};

class TPageMessage;

class TPageMessageItem : public TObject {
public:
    bool Flag = false;
    int32_t Number1 = -1;
    int32_t Number2 = -1;
    QString Text1, Text2, Text3;
    TPageMessage* Message = nullptr; // not owned
};

// A predefined message: kind "REQ" for pages, "SMS" for SMS.
class TPageMessage : public TObject {
public:
    TPageMessage() = default;
    // Frees the items from the last, each cleared of its message first.
    ~TPageMessage() override;
    TPageMessage(const TPageMessage&) = delete;
    TPageMessage& operator=(const TPageMessage&) = delete;

    QString Reference;
    QString Kind;
    QString Name;
    QString Text;
    int32_t Number1 = 0;
    int32_t Number2 = 0;
    bool Flag = false; // the record's flag was "Y"
    // The items by text and by display order; owned.
    const std::unique_ptr<TDisplayOrderList> MessageItems = std::make_unique<TDisplayOrderList>();
};

// Index of the first entry whose object is the given one; -1 when none.
int IndexOfLinkedObject(const TCustomSearchList& list, const TObject* object);
