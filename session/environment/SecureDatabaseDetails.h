#pragma once
// The directory database's connection details with its account: the user name and the password, which
// is kept only as a secure string once decrypted with the session key.

#include "ct_client/ServerRecords.h"
#include "presence/model/ServerIPInfo.h"

#include <memory>

class TSecureDatabaseDetails : public TDatabaseDetails {
public:
    TSecureDatabaseDetails() = default;
    TSecureDatabaseDetails(const TSecureDatabaseDetails&) = delete;
    TSecureDatabaseDetails& operator=(const TSecureDatabaseDetails&) = delete;

    const std::unique_ptr<TCredentialsInfo> Credentials = std::make_unique<TCredentialsInfo>();
};
