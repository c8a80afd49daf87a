#include "core/SecureString.h"

#include "platform/ProtectedMemory.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kBlock = platform::CRYPTPROTECTMEMORY_BLOCK_SIZE;

void WipeVector(std::vector<uint8_t>& bytes) {
    platform::SecureZeroMemory(bytes.data(), bytes.size());
    bytes.clear();
    bytes.shrink_to_fit();
}

} // namespace

EOSError::EOSError(int32_t errorCode)
    : Exception(QStringLiteral("System Error.  Code: %1.\n%2")
                    .arg(errorCode)
                    .arg(QString::fromLocal8Bit(std::strerror(errorCode)))),
      FErrorCode(errorCode) {}

namespace {

// Zeroes the characters in their memory, whoever else shares it. Literals in read-only storage are skipped.
void ZeroCharsInPlace(QString& text) {
    auto& data = text.data_ptr();
    if (text.isEmpty() || data.d_ptr() == nullptr) return;
    // data.data() does not detach.
    const qsizetype chars = data.constAllocatedCapacity() - data.freeSpaceAtBegin();
    platform::SecureZeroMemory(data.data(), static_cast<size_t>(chars) * sizeof(char16_t));
}

} // namespace

bool ZeroStringChars(QString& text) {
    // Memory shared with another QString belongs to that holder too (a widget's text, a setting):
    // overwriting it would corrupt their value.
    if (text.isEmpty() || !text.isDetached()) return false;
    ZeroCharsInPlace(text);
    return true;
}

void WipeString(QString& text) {
    ZeroStringChars(text);
    text.clear();
}

TPlainString::TPlainString(QString text) : FText(std::move(text)) {}

TPlainString::~TPlainString() {
    // The text is this object's; copies from ToString share it and are meant to die with it.
    ZeroCharsInPlace(FText);
    FText.clear();
}

TSecureString::TSecureString(QString& text) {
    Store(text);
}

TSecureString::~TSecureString() {
    WipeBuffer();
}

void TSecureString::WipeBuffer() {
    WipeVector(FBuffer);
}

void TSecureString::Store(QString& text) {
    WipeBuffer();
    FLength = static_cast<int32_t>(text.size());
    if (FLength == 0) {
        WipeString(text);
        return;
    }
    const size_t bytes = static_cast<size_t>(FLength) * sizeof(char16_t);
    const size_t padded = (bytes + kBlock - 1) / kBlock * kBlock;
    FBuffer.assign(padded, 0);
    // QString holds UTF-16 in the machine's order, which is little-endian here.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    std::memcpy(FBuffer.data(), text.utf16(), bytes);
    WipeString(text);
    if (!platform::CryptProtectMemory(FBuffer.data(), static_cast<uint32_t>(padded),
                                      platform::CRYPTPROTECTMEMORY_SAME_PROCESS)) {
        const int32_t error = platform::ProtectMemoryLastError();
        // Never leave the plain bytes behind; the buffer is unusable either way.
        WipeBuffer();
        throw EOSError(error);
    }
}

void TSecureString::Assign(QString& text) {
    if (FRetrieved)
        throw ESecureStringUnavailable(
            QStringLiteral("You are unable to overwrite the string as it is currently being retrieved"));
    Store(text);
}

IPlainStringPtr TSecureString::Retrieve() {
    if (FRetrieved) throw ESecureStringUnavailable(QStringLiteral("You have already retrieved the string"));
    FRetrieved = true;
    if (FLength == 0) return std::make_shared<TPlainString>(QString());

    const size_t bytes = static_cast<size_t>(FLength) * sizeof(char16_t);
    if (FBuffer.size() < bytes)
        throw EOSError(EINVAL); // a store whose protection failed left nothing to decrypt
    std::vector<uint8_t> copy(FBuffer);
    if (!platform::CryptUnprotectMemory(copy.data(), static_cast<uint32_t>(copy.size()),
                                        platform::CRYPTPROTECTMEMORY_SAME_PROCESS)) {
        const int32_t error = platform::ProtectMemoryLastError();
        WipeVector(copy);
        throw EOSError(error);
    }
    QString text;
    try {
        text = QString(reinterpret_cast<const QChar*>(copy.data()), FLength);
    } catch (...) {
        WipeVector(copy);
        throw;
    }
    WipeVector(copy);
    return std::make_shared<TPlainString>(std::move(text));
}

void TSecureString::Release(IPlainStringPtr& plain) {
    plain.reset();
    FRetrieved = false;
}

bool TSecureString::SameText(const ISecureStringPtr& other) {
    if (!other) return false;
    // Retrieving the same object twice would be refused; a secret equals itself.
    if (other.get() == this) {
        if (FRetrieved)
            throw ESecureStringUnavailable(QStringLiteral("You have already retrieved the string"));
        return true;
    }
    IPlainStringPtr mine = Retrieve();
    try {
        IPlainStringPtr theirs = other->Retrieve();
        bool same = false;
        try {
            // Compared in place: ToString shares the plain objects' memory, which they wipe.
            same = mine->ToString() == theirs->ToString();
        } catch (...) {
            other->Release(theirs);
            throw;
        }
        other->Release(theirs);
        Release(mine);
        return same;
    } catch (...) {
        Release(mine);
        throw;
    }
}

ISecureStringPtr CreateSecureString(QString& text) {
    return std::make_shared<TSecureString>(text);
}

void WipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty() && bytes.isDetached())
        platform::SecureZeroMemory(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}
