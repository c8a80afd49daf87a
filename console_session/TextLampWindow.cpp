#include "console_session/TextLampWindow.h"

#include "console_session/ConsoleCTILink.h"
#include "console_session/ConsoleLines.h"
#include "core/ServiceRegistry.h"

TTextLampWindow::TTextLampWindow(const IConsoleLines& ui) : FUI(ui) {
    GP_RegisterService<IBLFStatusWindowHost>(this);
}

TTextLampWindow::~TTextLampWindow() {
    GP_UnregisterService<IBLFStatusWindowHost>(this);
}

void TTextLampWindow::Show(const TConsoleCTILink& cti, const QString& tag, const QString& number) {
    FCTI = &cti;
    FTag = tag;
    FNumber = number;
}

const TCustomBLFResource* TTextLampWindow::ShownResource() const {
    // Looked up each time: the link makes and frees its lamps as the server reports.
    TCTIServer* link = FCTI ? FCTI->Link() : nullptr;
    return link ? link->FindSubscription(QString(), FTag, QString(), FNumber) : nullptr;
}

QString TTextLampWindow::StateName(int32_t state) {
    switch (state) {
    case dcsOnHook:
        return QStringLiteral("idle");
    case dcsOffHook:
        return QStringLiteral("off hook");
    case dcsRingingIn:
        return QStringLiteral("ringing");
    case dcsRingingOut:
        return QStringLiteral("calling");
    case dcsConnected:
        return QStringLiteral("connected");
    case dcsHeld:
        return QStringLiteral("held");
    case dcsFailed:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("state %1").arg(state);
    }
}

void TTextLampWindow::UpdateCall(TCallDeviceSnapShot* call) {
    if (!call) return;
    const QString phone = call->DN.isEmpty() ? call->DDID : call->DN;
    const auto [it, added] = FShown.try_emplace(phone, call->State);
    if (!added && it->second == call->State) return;
    it->second = call->State;
    FUI.Print(QStringLiteral("lamp %1: %2").arg(phone, StateName(call->State)));
}
