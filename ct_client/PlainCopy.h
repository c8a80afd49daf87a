#pragma once
// A plain copy of a secure string for one scope, given back on every path out of it (also an exception),
// and the in-place update of a secret held as a secure string.

#include "core/SecureString.h"

#include <QString>

class TPlainCopy {
public:
    // A null secret gives an empty, valid copy.
    explicit TPlainCopy(const ISecureStringPtr& secret) : FSecret(secret) {
        if (FSecret) FPlain = FSecret->Retrieve();
    }
    ~TPlainCopy() {
        if (FSecret && FPlain) FSecret->Release(FPlain);
    }
    TPlainCopy(const TPlainCopy&) = delete;
    TPlainCopy& operator=(const TPlainCopy&) = delete;
    bool Held() const { return bool(FPlain); }
    // Shares the copy's memory, which is wiped when the copy goes: use it inside the scope.
    QString Text() const { return FPlain ? FPlain->ToString() : QString(); }

private:
    ISecureStringPtr FSecret;
    IPlainStringPtr FPlain;
};

// Overwrites the secret in place once it exists; the text is wiped either way.
inline void StoreSecure(ISecureStringPtr& slot, QString& text) {
    if (slot)
        slot->Assign(text);
    else
        slot = CreateSecureString(text);
}
