#pragma once
// The operator's call history, newest first: entries made when calls start, closed when they end, merged
// with the repeats right after them and cut to the configured limit. Kept on the CT server as an "HSTRY"
// record and, when the current-user settings allow it, in a local file rewritten after every change.

#include "core/XMLConfigU.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/model/CustomXMLPreferences.h"
#include "settings/UserHistoryXML.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A party of a call as the history reads it: its number and its attached contact.
class IHistoryPartyInfo {
public:
    virtual ~IHistoryPartyInfo() = default;
    virtual QString Number() const = 0;
    // 0 name, 1 company, 2 contact id; empty without a number or a contact, and for other indexes.
    virtual QString GetContactField(int32_t index) const = 0;
};

// What the history reads of a call object; the call model implements it.
class IHistoryCallObject {
public:
    virtual ~IHistoryCallObject() = default;
    virtual int32_t IPCID() const = 0;
    virtual int32_t CallType() const = 0;
    virtual int32_t CallCategory() const = 0;
    // The cause code of the call's last event.
    virtual int32_t CallData() const = 0;
    // The route tag without its leading priority flags.
    virtual QString RouteTag() const = 0;
    // The call's resource repository group reference.
    virtual QString RRGReference() const = 0;
    virtual bool IsInternal() const = 0;
    // The DDI side of an outbound call, the CLI side otherwise.
    virtual const IHistoryPartyInfo& GetRemotePartyInfo() const = 0;
};

class TCallHistory;

// The list box of the Call History panel, filled by the history and drawn by the main window.
class IHistoryListBox {
public:
    virtual ~IHistoryListBox() = default;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void Clear() = 0;
    virtual void AddItem(const QString& text, TCallHistory* entry) = 0;
};

// The moment entries and documents are stamped with; tests replace it. Null restores the system clock.
void GP_SetHistoryClock(std::function<QDateTime()> clock);
QDateTime GP_HistoryNow();
// The machine's short forms, as the history stores them.
QString HistoryDateText(const QDateTime& moment);
QString HistoryTimeText(const QDateTime& moment);
// The stored date plus the stored time, each read in the machine's short or long form, then in a few
// common forms so that a file written under another locale still reads; a part that does not read counts
// as 0 (the date as 30/12/1899, the time as midnight). Invalid when neither part reads.
QDateTime HistoryMoment(const QString& dateText, const QString& timeText);

class TCallHistory {
public:
    // Stamped with the current moment; one occurrence, undecided, in progress, not transferred.
    TCallHistory();

    int32_t IPCID = 0; // 0 for entries read from a document: call events never find them
    QString ExtNumber;
    int32_t CallType = 0;
    bool InternalCall = false;
    QString ContactRef, ContactName, ContactCompany, ContactRRG, RoutingTag;
    QString StartTime, StartDate, EndTime, EndDate;
    int32_t Occurrences = 1;
    uint8_t TransferType = 0; // 1 transferred by the operator, 2 made at a transfer's completion
    uint8_t Answered = 1;     // 0 not answered, 1 undecided, 2 dropped from view, 3 answered
    uint8_t Ended = 0;        // 0 in progress, 1 read back open, 2 ended, 3 ended after a transfer
    // The drawing style's, not stored.
    int32_t LineCount = 0;
    bool ShowName = false, ShowCompany = false, ShowDate = false;
};

// The entry as the accessible role reads it: "Incoming Complete,10:15,2 times,...".
QString GetCallHistoryText(const TCallHistory& entry);

class TCallHistoryList {
public:
    TCallHistoryList() = default;
    ~TCallHistoryList() { Clear(); }
    TCallHistoryList(const TCallHistoryList&) = delete;
    TCallHistoryList& operator=(const TCallHistoryList&) = delete;

    void AddCall(const IHistoryCallObject& call);
    // Takes the entry (index < 0 appends) unless its call id is already listed; then the caller keeps it.
    bool InsertEntry(std::unique_ptr<TCallHistory>& entry, int32_t index);
    bool IsNewKey(int32_t callID) const;
    static bool IsRepeatOf(const TCallHistory& first, const TCallHistory& entry);
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
    TCallHistory* GetEntry(int32_t index) const;
    // Merges the repeats after the entry of the call into it, then cuts the list to the limit.
    bool MergeRepeats(int32_t callID);
    void BuildDisplayList();

    std::vector<std::unique_ptr<TCallHistory>> Entries; // 0 the newest
    std::vector<TCallHistory*> DisplayEntries;
};

// The local history file: "HST_Startup.config" in the profile, saved under its lock file.
class THistoryFile : public TXMLConfig {
public:
    THistoryFile();
    // 1 loaded, 0 present but not loaded, -1 no file.
    int LoadFromFile() override;
    // Parses a History document and makes it the one that is saved. Throws EXMLError.
    void SetXML(const QString& text);
};

class TUserHistory : public TCustomXMLPreferences {
public:
    TUserHistory();
    ~TUserHistory() override;

    void SetListBox(IHistoryListBox* listBox) { ListBox = listBox; }
    void AddCall(const IHistoryCallObject* call);
    // 1 when an entry among the ten newest was updated, else 0.
    int32_t UpdateCall(const IHistoryCallObject* call, int32_t callID, int32_t status, uint8_t mark);
    void ClearHistory();
    void RefreshCallHistoryListBox();
    void Reset();
    void InitialiseXML();
    void LoadHistoryFile();
    // On the main thread: called from another thread it waits there until the main thread has loaded it.
    void LoadHistoryRecord(const TICDUserPreferencesDetails* record);
    void CompareFileAndDBHistories();
    void UpdateXML();
    void SaveHistory();

    bool Modified = false;
    TRecordSaver RecordSaver;
    QDateTime LastRecorded; // invalid: no file read
    std::unique_ptr<TCallHistoryList> CallList;
    IHistoryListBox* ListBox = nullptr;
    TXMLHistoryType* History = nullptr;
    std::unique_ptr<THistoryFile> HistoryFile;

private:
    void SetHistory(THistoryDocument document);
    void LoadHistoryRecordOnMainThread(const TICDUserPreferencesDetails& record);
};

// The console's one call history; created by the main window.
// The operator's call history while the console's session owns one: registered by the session for its
// lifetime (and by tests), nullptr otherwise.
TUserHistory* GP_UserHistory();

void GP_AddHistoryEntry(const IHistoryCallObject* call);
void GP_RefreshHistoryListBox();
