/*
 * Ties each watched object to one connection on its destroyed signal and turns that signal into a
 * Notification call with opRemove. Connection and table entry are made and dropped together.
 */
#include "session/messages/NotificationHelper.h"

#include "core/ExceptionHandling.h"

// The connected lambdas capture this, so none may stay connected once the helper is gone.
TNotificationHelper::~TNotificationHelper() {
    for (const QMetaObject::Connection& connection : std::as_const(FWatched))
        QObject::disconnect(connection);
}

void TNotificationHelper::FreeNotification(QObject* component) {
    if (!component || FWatched.contains(component)) return;
    FWatched.insert(component, QObject::connect(component, &QObject::destroyed, [this, component] {
                        // The entry goes first, so OnNotification already finds the object
                        // unwatched.
                        FWatched.remove(component);
                        Notification(component, opRemove);
                    }));
}

void TNotificationHelper::RemoveFreeNotification(QObject* component) {
    const auto it = FWatched.find(component);
    if (it == FWatched.end()) return;
    QObject::disconnect(it.value());
    FWatched.erase(it);
}

void TNotificationHelper::Notification(QObject* component, TOperation operation) {
    GP_CatchLogContinue("TNotificationHelper.Notification", [&] {
        if (OnNotification) OnNotification(component, operation);
    });
}
