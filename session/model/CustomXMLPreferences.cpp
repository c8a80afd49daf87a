/*
 * Writes an XML document into its user-preference record and sends that record through the
 * registered sender. SetXMLBulkUpdate counts holds and calls UpdateDBXML once none is left;
 * UpdateDBXML checks the connections, fills Data_Value with the escaped XML and sends it.
 * TRecordSaver is a separate gate for owners that keep a modified flag; its own flags have no
 * lock, so its calls must come from one thread.
 */
#include "session/model/CustomXMLPreferences.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"

bool GP_UpdateUserPreferences(TUserPreferencesInvokeSlot slot, TICDUserPreferencesDetails& record,
                              bool showError) {
    return GP_Service<IUserPreferencesSender>().UpdateUserPreferences(slot, record, showError);
}

QString GP_EscapeRecordColons(const QString& text) {
    QString result = text;
    return result.replace(QLatin1Char(':'), QLatin1String("--3A--"));
}

QString GP_UnescapeRecordColons(const QString& text) {
    QString result = text;
    return result.replace(QLatin1String("--3A--"), QLatin1String(":"));
}

TRecordSaveOutcome TRecordSaver::Save(bool& modified, const std::function<bool()>& canSend,
                                      const std::function<void()>& write, const std::function<bool()>& send) {
    // During a send modified is already clear, so a second call without a new change ends here and
    // asks for no further round.
    if (!modified || !canSend()) return rsoHeld;
    if (FSaving) {
        FSaveAgain = true;
        return rsoAfterWaiting;
    }
    FSaving = true;
    // Resets FSaving on every way out, exceptions included; left set, it would make each later
    // save look like a nested one that is never sent.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FSaving};
    do {
        // Reset before the write, so only a save asked for during this round leads to another.
        FSaveAgain = false;
        write();
        modified = false;
        bool sent = false;
        try {
            sent = send();
        } catch (...) {
            modified = true;
            throw;
        }
        // Example: a change plus a Save call during the send leaves both flags set, and the loop
        // sends again. After a failed send without such a call the loop ends, and modified stays
        // set for a later save.
        if (!sent) modified = true;
    } while (FSaveAgain && modified && canSend());
    return rsoSent;
}

TCustomXMLPreferences::TCustomXMLPreferences() = default;

TCustomXMLPreferences::~TCustomXMLPreferences() {
    FDocument = nullptr;
    FXMLDocument.reset();
}

void TCustomXMLPreferences::SetDocument(std::shared_ptr<TXMLDocument> document, TXMLNode* root) {
    FXMLDocument = std::move(document);
    FDocument = root;
}

QString TCustomXMLPreferences::GetXMLText() {
    return FDocument ? GP_EscapeRecordColons(FDocument->XML()) : QString();
}

void TCustomXMLPreferences::SetXMLBulkUpdate(bool hold) {
    try {
        if (hold) {
            ++FBulkCount;
            FInBulkUpdate = true;
        } else {
            // Holds nest: after two holds the first release leaves the count at 1 and writes
            // nothing, the second brings it to 0 and writes. A release without a hold keeps the
            // count at 0 and still writes.
            if (FBulkCount > 0) --FBulkCount;
            if (FBulkCount == 0) FInBulkUpdate = false;
        }
        if (!FInBulkUpdate) UpdateDBXML();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TCustomXMLPreferences.SetXMLBulkUpdate"));
    }
}

bool TCustomXMLPreferences::UpdateDBXML() {
    try {
        if (FInBulkUpdate || Loading) return false;
        if (PKID.trimmed().isEmpty() && G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"TCustomXMLPreferences.UpdateDBXML\",\"Unable to update user "
                                            "preferences - Invalid PKID\",\"DataType:%1\",\"DataUnique:%2\"")
                                 .arg(Data_Type, Data_Unique));
        IUserPreferencesSender& sender = GP_Service<IUserPreferencesSender>();
        if (!sender.IsConnectedToPublisher()) {
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    QStringLiteral("\"TCustomXMLPreferences.UpdateDBXML\",\"Unable to update user "
                                   "preferences - not connected to Publisher server!\""));
            return false;
        }
        if (!sender.GetPublisherDBConnected()) {
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    QStringLiteral("\"TCustomXMLPreferences.UpdateDBXML\",\"Unable to update user "
                                   "preferences - not connected to Publisher DB!\""));
            IUserPreferencesWindow& window = GP_Service<IUserPreferencesWindow>();
            if (window.IsSettingsDialogOpen())
                GP_DisplayMsgBox(strUNABLE_UPDATE_USER_PREFS + strDUE_TO_REASON + strDATABASE_UPDATE_ERROR, 4,
                                 1, QString());
            else
                window.ShowToast(10);
            return false;
        }
        // Filled only after both connection checks, so Data_Value keeps its earlier text when
        // nothing can be sent.
        Data_Value = GetXMLText();
        const bool sent = GP_UpdateUserPreferences(upiUpdateXMLPreferences, *this, true);
        if (!sent && G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"TCustomXMLPreferences.UpdateDBXML\",\"Unable to update user "
                                            "preferences\",\"DataType:%1\",\"DataUnique:%2\"")
                                 .arg(Data_Type, Data_Unique));
        return sent;
    } catch (...) {
        // An exception ends as false, so callers see it as they see a failed send.
        GP_LogCaughtException(QStringLiteral("TCustomXMLPreferences.UpdateDBXML"));
        return false;
    }
}
