#pragma once
// Tells its owner when an object it watches is destroyed, so that the owner drops its pointer to it
// before it dangles (the queue list box of the main window, for the queues list).

#include <QHash>
#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <functional>

enum TOperation : uint8_t { opInsert, opRemove };

class TNotificationHelper {
public:
    TNotificationHelper() = default;
    ~TNotificationHelper();
    TNotificationHelper(const TNotificationHelper&) = delete;
    TNotificationHelper& operator=(const TNotificationHelper&) = delete;

    // Called with opRemove while a watched object is being destroyed; unassigned: nothing.
    std::function<void(QObject* component, TOperation operation)> OnNotification;

    // Watches the object until it is destroyed or no longer watched.
    void FreeNotification(QObject* component);
    void RemoveFreeNotification(QObject* component);
    void Notification(QObject* component, TOperation operation);

private:
    QHash<QObject*, QMetaObject::Connection> FWatched;
};
