#pragma once
// Secrets kept encrypted in memory with the process-bound memory protection; the plain text is handed out
// only through a short-lived object that wipes it when its last reference goes.

#include "core/Exception.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// A retrieval or an overwrite that the retrieved state forbids.
class ESecureStringUnavailable : public Exception {
public:
    using Exception::Exception;
};

// A failure of the operating system's memory protection, with its error code.
class EOSError : public Exception {
public:
    explicit EOSError(int32_t errorCode);
    int32_t ErrorCode() const { return FErrorCode; }

private:
    int32_t FErrorCode;
};

class IPlainString {
public:
    virtual ~IPlainString() = default;
    virtual QString ToString() const = 0;
};
using IPlainStringPtr = std::shared_ptr<IPlainString>;

class ISecureString {
public:
    virtual ~ISecureString() = default;
    // Raises ESecureStringUnavailable while retrieved. Release the result in every case.
    virtual IPlainStringPtr Retrieve() = 0;
    // Drops the caller's reference and ends the retrieval.
    virtual void Release(IPlainStringPtr& plain) = 0;
    // Replaces the secret and wipes the caller's text; raises ESecureStringUnavailable while retrieved.
    virtual void Assign(QString& text) = 0;
    // Exact (case-sensitive, ordinal) comparison of both secrets; False for nil.
    virtual bool SameText(const std::shared_ptr<ISecureString>& other) = 0;
};
using ISecureStringPtr = std::shared_ptr<ISecureString>;

// Holds the plain text of one retrieval. ToString shares the object's memory, which is zeroed when the last
// reference to the object goes: use the text before the release, or detach a copy that must outlive it.
class TPlainString : public IPlainString {
public:
    explicit TPlainString(QString text);
    ~TPlainString() override;
    TPlainString(const TPlainString&) = delete;
    TPlainString& operator=(const TPlainString&) = delete;
    QString ToString() const override { return FText; }

private:
    QString FText;
};

class TSecureString : public ISecureString {
public:
    // Wipes the caller's text.
    explicit TSecureString(QString& text);
    ~TSecureString() override;
    TSecureString(const TSecureString&) = delete;
    TSecureString& operator=(const TSecureString&) = delete;

    IPlainStringPtr Retrieve() override;
    void Release(IPlainStringPtr& plain) override;
    void Assign(QString& text) override;
    bool SameText(const ISecureStringPtr& other) override;

    bool Retrieved() const { return FRetrieved; }
    int32_t Length() const { return FLength; }
    // The protected (encrypted) buffer; empty for an empty text.
    const std::vector<uint8_t>& ProtectedBuffer() const { return FBuffer; }

private:
    void Store(QString& text);
    void WipeBuffer();

    bool FRetrieved = false;
    int32_t FLength = 0;
    std::vector<uint8_t> FBuffer;
};

// Wraps the text in a new secure string; the caller's text is wiped.
ISecureStringPtr CreateSecureString(QString& text);

// Overwrites the text's characters in their own memory with zeros when no other QString shares that memory
// (shared memory belongs to its other holders too); returns whether it did.
bool ZeroStringChars(QString& text);
// ZeroStringChars, then empties the variable.
void WipeString(QString& text);
// Overwrites a byte copy of a secret before its memory goes back (when no other QByteArray shares it),
// then empties the variable.
void WipeBytes(QByteArray& bytes);
