#include "presence_driver/ClientAPI.h"

#include "core/OleDate.h"

#include <QDateTime>

#include <cmath>
#include <mutex>

namespace venlow {

namespace {

QString TypeName(const QVariant& value) {
    return value.isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("Null");
}

[[noreturn]] void CannotConvert(const QVariant& value, const char* into) {
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(TypeName(value), QLatin1String(into)));
}

class TNoCommunicator : public ICommunicatorAPI {
public:
    std::shared_ptr<IMessenger3> CreateMessenger() override { throw EClientError(Message()); }
    std::shared_ptr<IMessengerPrivate> CreateMessengerPrivate() override { throw EClientError(Message()); }

private:
    static QString Message() { return QStringLiteral("Class not registered: no Communicator client"); }
};

class TNoUCCollaboration : public IUCCollaborationAPI {
public:
    std::shared_ptr<IUCOfficeIntegration> CreateOfficeIntegration() override {
        throw EClientError(QStringLiteral("Class not registered: no Unified Collaboration client"));
    }
};

// Built on first use, so it is ready even when called during another unit's static initialisation.
// The slot references below may be used only while this lock is held.
std::mutex& BackendLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ICommunicatorAPI>& CommunicatorSlot() {
    static std::shared_ptr<ICommunicatorAPI> api;
    return api;
}

std::shared_ptr<IUCCollaborationAPI>& UCSlot() {
    static std::shared_ptr<IUCCollaborationAPI> api;
    return api;
}

} // namespace

int64_t VariantToInt64(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        return static_cast<int64_t>(std::llround(value.toDouble()));
    default:
        break;
    }
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // A failed conversion also yields 0, so only the flag tells the text "abc" from a real 0.
    if (!value.isValid() || !ok) CannotConvert(value, "Int64");
    return number;
}

QString VariantToText(const QVariant& value) {
    // Unlike the number and date conversions, no value is accepted here and gives an empty text.
    if (!value.isValid()) return {};
    if (!value.canConvert<QString>()) CannotConvert(value, "String");
    return value.toString();
}

double VariantToOleDate(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        // A number is taken to be an OLE date already: 1.5 stays 1.5.
        return value.toDouble();
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (!moment.isValid()) CannotConvert(value, "Date");
        return DateTimeToOle(moment);
    }
    default:
        CannotConvert(value, "Date");
    }
}

uint32_t Low32(int64_t value) {
    // Keeps the low half's bits: -1 gives 0xFFFFFFFF, 0x100000005 gives 5.
    return static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
}

std::shared_ptr<ICommunicatorAPI> CommunicatorAPI() {
    std::lock_guard<std::mutex> guard(BackendLock());
    if (!CommunicatorSlot()) CommunicatorSlot() = std::make_shared<TNoCommunicator>();
    // The caller's copy shares ownership, so a backend replaced meanwhile lives until that copy
    // goes.
    return CommunicatorSlot();
}

std::shared_ptr<IUCCollaborationAPI> UCCollaborationAPI() {
    std::lock_guard<std::mutex> guard(BackendLock());
    if (!UCSlot()) UCSlot() = std::make_shared<TNoUCCollaboration>();
    return UCSlot();
}

void SetCommunicatorAPI(std::shared_ptr<ICommunicatorAPI> api) {
    std::lock_guard<std::mutex> guard(BackendLock());
    CommunicatorSlot() = std::move(api);
}

void SetUCCollaborationAPI(std::shared_ptr<IUCCollaborationAPI> api) {
    std::lock_guard<std::mutex> guard(BackendLock());
    UCSlot() = std::move(api);
}

} // namespace venlow
