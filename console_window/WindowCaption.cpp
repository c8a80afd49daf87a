/*
 * Turns a plain state into the caption text and, separately, collects that state from the session
 * and logging globals, so the text depends on its argument alone.
 */
#include "console_window/WindowCaption.h"

#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "session/environment/LocalEnvironment.h"

QString GP_ApplicationCaption(const TCaptionState& state) {
    QString caption = QStringLiteral("Quorvel Sorvane");
    if (state.LoggedIn) {
        // While logged in, both unavailable states share one pair of brackets, parted by a slash;
        // with neither, no bracket is added.
        if (!state.Available && state.QueueUnavailable)
            caption += QStringLiteral(" [") + strUNAVAILABLE_TEXT + QLatin1Char('/') +
                       strQUEUE_UNAVAILABLE_TEXT + QLatin1Char(']');
        else if (!state.Available)
            caption += QStringLiteral(" [") + strUNAVAILABLE_TEXT + QLatin1Char(']');
        else if (state.QueueUnavailable)
            caption += QStringLiteral(" [") + strQUEUE_UNAVAILABLE_TEXT + QLatin1Char(']');
    }
    // Full logging shows only when logging itself is on. Trimming leaves exactly one blank before
    // the text.
    if (state.Logging)
        caption += QLatin1Char(' ') + (state.FullLogging ? strFULL_LOGGING_MODE : strLOGGING_MODE).trimmed();
    return caption;
}

TCaptionState GP_CurrentCaptionState() {
    TCaptionState state;
    // Without a session the defaults stand: not logged in, hence no availability text.
    if (G_LocalEnvironment) {
        state.LoggedIn = G_LocalEnvironment->LoggedIn();
        state.Available = G_LocalEnvironment->IsAvailable();
        state.QueueUnavailable = G_LocalEnvironment->QueueUnavailable;
    }
    state.Logging = G_LoggingOn;
    state.FullLogging = G_FullLoggingOn;
    return state;
}
