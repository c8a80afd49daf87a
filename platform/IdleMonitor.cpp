/*
 * Tracks when input last reached the application, as a tick of the process clock. The application
 * monitor starts from its construction tick, hooks itself into the application on a LastInputTick
 * call and then moves the tick on with each input event. IdleMonitor() hands out an installed
 * monitor if there is one, otherwise a static application monitor built on first need.
 */
#include "platform/IdleMonitor.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace platform {

uint64_t IIdleMonitor::NowTick() const {
    return Clock().TickCount64();
}

TApplicationIdleMonitor::TApplicationIdleMonitor() : FLastInput(Clock().TickCount64()) {}

bool TApplicationIdleMonitor::LastInputTick(uint64_t& tick) const {
    if (!FInstalled.load()) {
        QCoreApplication* app = QCoreApplication::instance();
        // Qt wants a filter to live on the same thread as the object it watches, so other threads
        // skip this and just read the tick. The exchange comes last, so a call that cannot install
        // leaves the flag clear for a later one.
        if (app && QThread::currentThread() == app->thread() && !FInstalled.exchange(true)) {
            app->installEventFilter(const_cast<TApplicationIdleMonitor*>(this));
        }
    }
    tick = FLastInput.load();
    return true;
}

bool TApplicationIdleMonitor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        FLastInput.store(Clock().TickCount64());
        break;
    default:
        break;
    }
    // The base class returns false, so the event is only observed and still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

bool TFakeIdleMonitor::LastInputTick(uint64_t& tick) const {
    if (Fails.load()) {
        return false;
    }
    tick = LastInput.load();
    return true;
}

namespace {
std::atomic<IIdleMonitor*> GMonitor{nullptr};
}

IIdleMonitor& IdleMonitor() {
    if (IIdleMonitor* monitor = GMonitor.load(std::memory_order_acquire)) {
        return *monitor;
    }
    static TApplicationIdleMonitor application;
    return application;
}

void SetIdleMonitor(IIdleMonitor* monitor) {
    GMonitor.store(monitor, std::memory_order_release);
}

} // namespace platform
