#include "console_ui/ConsoleContactDisplay.h"

#include "console_ui/TextPresenceWindow.h"
#include "ct_client/ICDAgent.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/processing/DownloadedLists.h"

TConsoleContactDisplay::TConsoleContactDisplay(TConsoleCore& core, const TTextPresenceWindow& window)
    : FCore(core), FWindow(window) {
    GP_RegisterService<IContactDisplayServices>(this);
}

TConsoleContactDisplay::~TConsoleContactDisplay() {
    GP_UnregisterService<IContactDisplayServices>(this);
}

const TRRGDetails* TConsoleContactDisplay::FindRRG(const QString& rrgRef) {
    return rrgRef.trimmed().isEmpty() ? nullptr
                                      : FCore.DownloadWiring().DownloadedLists().FindRRG(rrgRef.trimmed());
}

const TRRGDetails* TConsoleContactDisplay::PriorityRRG() {
    return FCore.Agent() ? FindRRG(FCore.Agent()->RRG_Pkid()) : nullptr;
}

TPresenceStatusView TConsoleContactDisplay::PresenceStatus(const TCustomContactRepository& contact,
                                                           int32_t driverType) {
    return FWindow.StatusView(contact.Key(), driverType);
}

QStringList TConsoleContactDisplay::ImportantNoteKeywords() {
    return FCore.DownloadWiring().DownloadedLists().KeywordTexts();
}
