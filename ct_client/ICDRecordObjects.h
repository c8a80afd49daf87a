#pragma once
// The objects the agent raises with its events: one per received record class, made on first use and kept
// for the agent's life, so that a handler of the event may keep the pointer until the next record of the
// kind; and the server information, read in place.

#include "core/Object.h"
#include "ct_client/ICDRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>

class TICDRecordObjects {
public:
    TICDRecordObjects() = default;
    TICDRecordObjects(const TICDRecordObjects&) = delete;
    TICDRecordObjects& operator=(const TICDRecordObjects&) = delete;

    // The one object of class T. A record type that shares its class with another names itself, so that
    // each raises an object of its own.
    template <class T> T& Get(uint16_t recordType = 0) {
        std::unique_ptr<TObject>& object = FObjects[{std::type_index(typeid(T)), recordType}];
        if (!object) object = std::make_unique<T>();
        return static_cast<T&>(*object);
    }

    // The last server information reply; its object is raised with the event.
    TServerInformationRecord ServerInformation;

private:
    std::map<std::pair<std::type_index, uint16_t>, std::unique_ptr<TObject>> FObjects;
};
