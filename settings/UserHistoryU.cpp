/*
 * Keeps the operator's recent calls as a newest-first list and mirrors them in an XML document, a
 * list box, an optional local file and a preferences record. Calls enter through AddCall and
 * change through UpdateCall, which merges a closed call with its older repeats and refills the
 * list box. LoadHistoryFile has to run before LoadHistoryRecord, because the record is compared
 * with the moment the file left in LastRecorded. The display list and the list box hold plain
 * pointers to entries owned by the call list, so they must be refilled after entries are freed.
 */
#include "settings/UserHistoryU.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/OleDate.h"
#include "core/ServiceRegistry.h"
#include "platform/Messages.h"
#include "settings/LoadedXMLDebug.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <QLocale>

// Looked up afresh on each call; the callers here test the result for null before using it.
TUserHistory* GP_UserHistory() {
    return GP_FindService<TUserHistory>();
}

namespace {

// UpdateCall searches only this many entries from the front. AddCall inserts at the front, so a
// call can no longer be updated once ten newer ones stand before it.
constexpr int32_t kSearchedEntries = 10;
constexpr int32_t kMaxOccurrences = 99;
const QString kStructureVersion = QStringLiteral("0.85");

// A static inside the function exists from its first use, whatever the order in which other
// statics are built. An empty function means the system time.
std::function<QDateTime()>& HistoryClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

void TraceHistory(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(text);
}

// What the history asks of the CT server agent and the session.
bool CallHistoryAvailable() {
    const ISessionEnvironment* session = GP_GetSessionEnvironment();
    return session && session->CallHistoryAvailable();
}
// Also false while no session environment is registered; the list box items then get an empty
// text.
bool SessionIsVIOCRole() {
    const ISessionEnvironment* session = GP_GetSessionEnvironment();
    return session && session->IsVIOCRole();
}

// Without a settings object the list is still bounded, at 100 entries.
int32_t ItemsLimit() {
    return Qelcfg ? Qelcfg->CallHistoryItemsLimit : 100;
}

// Tries the current locale first, because HistoryDateText writes in it, and then fixed forms for
// texts written under another locale. An empty or unreadable text gives an invalid date.
QDate ReadDate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    const QLocale locale;
    for (const QString& format :
         {locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat)}) {
        QDate date = locale.toDate(trimmed, format);
        // Two-digit years are read in the current century, as the short forms write them.
        if (date.isValid() && format.count('y') == 2 && date.year() < 2000) date = date.addYears(100);
        if (date.isValid()) return date;
    }
    // The order decides ambiguous texts: when the locale forms do not match, "03/04/2025" is taken
    // as 3 April by dd/MM/yyyy, while "03/25/2025" fails there and becomes 25 March through
    // MM/dd/yyyy.
    for (const char* format :
         {"yyyy-MM-dd", "dd/MM/yyyy", "MM/dd/yyyy", "dd.MM.yyyy", "dd-MM-yyyy", "yyyy/MM/dd", "d/M/yyyy",
          "M/d/yyyy", "d.M.yyyy", "dd/MM/yy", "MM/dd/yy", "d/M/yy", "M/d/yy"}) {
        QDate date = QDate::fromString(trimmed, QLatin1String(format));
        // "31/12/25" is first read as 1925 and moved to 2025. Forms with yyyy count four letters,
        // so a written 1999 stays 1999.
        if (date.isValid() && QLatin1String(format).count('y') == 2 && date.year() < 2000)
            date = date.addYears(100);
        if (date.isValid()) return date;
    }
    return {};
}

// Works like ReadDate: the forms of the current locale come first, then fixed ones; an invalid
// time means that nothing matched.
QTime ReadTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    const QLocale locale;
    for (const QString& format :
         {locale.timeFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::LongFormat)}) {
        const QTime time = locale.toTime(trimmed, format);
        if (time.isValid()) return time;
    }
    // The C locale makes the AM and PM markers English whatever language the console runs in.
    const QLocale c = QLocale::c();
    for (const char* format : {"HH:mm", "HH:mm:ss", "H:mm", "H:mm:ss", "h:mm AP", "h:mm:ss AP", "hh:mm AP",
                               "h:mm ap", "HH.mm", "H.mm"}) {
        const QTime time = c.toTime(trimmed, QLatin1String(format));
        if (time.isValid()) return time;
    }
    return {};
}

// For trace lines only; a moment that is not valid shows as "0".
QString MomentText(const QDateTime& moment) {
    return moment.isValid() ? QLocale().toString(moment, QLocale::ShortFormat) : QStringLiteral("0");
}

} // namespace

// Passing an empty function brings back the system time.
void GP_SetHistoryClock(std::function<QDateTime()> clock) {
    HistoryClock() = std::move(clock);
}

QDateTime GP_HistoryNow() {
    const auto& clock = HistoryClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

// The text depends on the current locale and is also compared as text, in GetCallHistoryText and
// IsRepeatOf. The same day written under two locales therefore counts as two different days.
QString HistoryDateText(const QDateTime& moment) {
    return QLocale().toString(moment.date(), QLocale::ShortFormat);
}

QString HistoryTimeText(const QDateTime& moment) {
    return QLocale().toString(moment.time(), QLocale::ShortFormat);
}

// One readable part is enough: a date alone gives midnight of that day, a time alone falls on
// OleZeroDate(). Only when both are unreadable is the result invalid, which
// CompareFileAndDBHistories relies on.
QDateTime HistoryMoment(const QString& dateText, const QString& timeText) {
    const QDate date = ReadDate(dateText);
    const QTime time = ReadTime(timeText);
    if (!date.isValid() && !time.isValid()) return {};
    return QDateTime(date.isValid() ? date : OleZeroDate(), time.isValid() ? time : QTime(0, 0));
}

// ----------------------------------------------------------------------------------------- TCallHistory

TCallHistory::TCallHistory() {
    // The clock is read once, so date and time cannot come from either side of midnight.
    const QDateTime now = GP_HistoryNow();
    StartTime = HistoryTimeText(now);
    StartDate = HistoryDateText(now);
}

// Builds one comma-separated line in a fixed order. An external inbound call completed today at
// 10:15 that occurred 3 times, without name or company, reads "Incoming Complete,10:15,3
// times,External," followed by the number.
QString GetCallHistoryText(const TCallHistory& entry) {
    QString text;
    // A transfer mark wins over the direction, so a transferred inbound call reads "Transfer" and
    // not "Incoming".
    if (entry.TransferType != 0)
        text = QStringLiteral("Transfer ");
    else if (entry.CallType == ICDAC_TYPE_INBOUND)
        text = QStringLiteral("Incoming ");
    else
        text = QStringLiteral("Outgoing ");
    text += entry.Answered == 0   ? QStringLiteral("Unanswered")
            : entry.Answered == 3 ? QStringLiteral("Complete")
                                  : QStringLiteral("Unknown");
    text += ',' + entry.StartTime;
    if (entry.Occurrences > 1) text += ',' + QString::number(entry.Occurrences) + QStringLiteral(" times");
    // The date is left out for today's calls, so the same entry gives a longer text from the next
    // day on.
    if (entry.StartDate != HistoryDateText(GP_HistoryNow())) text += ',' + entry.StartDate;
    if (!entry.ContactName.isEmpty()) text += ',' + entry.ContactName;
    text += entry.InternalCall ? QStringLiteral(",Internal") : QStringLiteral(",External");
    if (!entry.ContactCompany.isEmpty()) {
        text += ',' + entry.ContactCompany;
        if (!entry.RoutingTag.isEmpty()) text += ',' + entry.RoutingTag;
    }
    text += ',' + entry.ExtNumber;
    return text;
}

// ------------------------------------------------------------------------------------- TCallHistoryList

void TCallHistoryList::AddCall(const IHistoryCallObject& call) {
    // A call that is already listed is ignored, so reporting it twice does not make two entries.
    if (!IsNewKey(call.IPCID())) return;
    auto entry = std::make_unique<TCallHistory>();
    entry->IPCID = call.IPCID();
    const IHistoryPartyInfo& party = call.GetRemotePartyInfo();
    entry->ExtNumber = party.Number();
    entry->CallType = call.CallType();
    entry->InternalCall = call.IsInternal();
    entry->ContactName = party.GetContactField(0);
    entry->ContactCompany = party.GetContactField(1);
    entry->ContactRef = party.GetContactField(2);
    entry->ContactRRG = call.RRGReference();
    entry->RoutingTag = call.RouteTag().trimmed();
    // The front is the newest end. The short search in UpdateCall, the neighbour test in
    // MergeRepeats and the trimming from the back all depend on this.
    Entries.insert(Entries.begin(), std::move(entry));
}

// Takes ownership only when it returns true; after a refusal the caller still holds the entry. An
// index outside the list, such as -1, appends.
bool TCallHistoryList::InsertEntry(std::unique_ptr<TCallHistory>& entry, int32_t index) {
    if (!entry || !IsNewKey(entry->IPCID)) return false;
    if (index < 0 || index >= Count())
        Entries.push_back(std::move(entry));
    else
        Entries.insert(Entries.begin() + index, std::move(entry));
    return true;
}

// Key 0 counts as new each time, because entries loaded from a record all carry 0 and would
// otherwise shut each other out.
bool TCallHistoryList::IsNewKey(int32_t callID) const {
    if (callID == 0) return true;
    for (const auto& entry : Entries)
        if (entry->IPCID == callID) return false;
    return true;
}

// The newer entry must have ended (2 or 3), so a running call or a loaded one set to 1 absorbs
// nothing. Start times are not compared; the day is enough.
bool TCallHistoryList::IsRepeatOf(const TCallHistory& first, const TCallHistory& entry) {
    return entry.CallType == first.CallType && entry.ExtNumber == first.ExtNumber &&
           entry.StartDate == first.StartDate && entry.TransferType == first.TransferType &&
           entry.Answered == first.Answered && (first.Ended == 2 || first.Ended == 3);
}

// The display list goes first because it points into Entries.
void TCallHistoryList::Clear() {
    DisplayEntries.clear();
    while (!Entries.empty())
        Entries.pop_back();
}

TCallHistory* TCallHistoryList::GetEntry(int32_t index) const {
    return index >= 0 && index < Count() ? Entries[static_cast<size_t>(index)].get() : nullptr;
}

// Folds the older neighbours of the given call into it, then trims the list to the limit. Only
// direct neighbours count: a different call in between stops the merging. The result tells of
// merges, not of trimming.
bool TCallHistoryList::MergeRepeats(int32_t callID) {
    if (Count() < 2) return false;
    bool merged = false;
    size_t first = Entries.size();
    // The last entry is not examined, as nothing older follows it. When the key is not found,
    // first stays at the list size and only the trimming runs.
    for (size_t i = 0; i + 1 < Entries.size(); ++i)
        if (Entries[i]->IPCID == callID) {
            first = i;
            break;
        }
    if (first < Entries.size()) {
        TCallHistory& f = *Entries[first];
        while (first + 1 < Entries.size() && IsRepeatOf(f, *Entries[first + 1])) {
            const int64_t sum = int64_t{f.Occurrences} + Entries[first + 1]->Occurrences;
            // The count stops at 99: 60 and 50 give 110, stored as 99. The sum is taken in 64 bits
            // so that large loaded counts cannot overflow.
            f.Occurrences = sum >= 100 ? kMaxOccurrences : static_cast<int32_t>(sum);
            Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(first + 1));
            merged = true;
        }
    }
    const int32_t limit = ItemsLimit();
    while (Count() > limit)
        Entries.pop_back();
    // Shown entries may have gone.
    DisplayEntries.clear();
    return merged;
}

// Leaves out running calls (Ended 0) and those marked 2 in Answered, which UpdateCall sets for an
// active-monitor call that expired or failed.
void TCallHistoryList::BuildDisplayList() {
    DisplayEntries.clear();
    for (const auto& entry : Entries)
        if (entry->Ended != 0 && entry->Answered != 2) DisplayEntries.push_back(entry.get());
}

// ----------------------------------------------------------------------------------------- THistoryFile

THistoryFile::THistoryFile() : TXMLConfig(QStringLiteral("Console"), QStringLiteral("HST")) {
    SetPersonal(true);
}

int THistoryFile::LoadFromFile() {
    int result = TXMLConfig::LoadFromFile();
    // When the base class reports 0, the file is read once more as a bare document with "History"
    // as its root. If that throws too, the result stays 0 and the reason goes to the debug
    // handler.
    if (result == 0) {
        try {
            auto document = std::make_unique<TXMLDocument>();
            document->LoadFromFile(ExpandedFileName());
            TXMLNode* root = document->BindRoot<TXMLHistoryType>(QStringLiteral("History"));
            SetDocument(std::move(document), root);
            if (HasDebugHandler()) DoDebug(LoadedXMLDebugText(*this));
            result = 1;
        } catch (const std::exception& e) {
            DoDebug("Error loading from file. Previous History not loaded: " + ExceptionMessage(e));
        }
    }
    FModified = false;
    return result;
}

// The text is parsed into a separate document first, so the current one stays in place when
// parsing throws.
void THistoryFile::SetXML(const QString& text) {
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromXML(text);
    TXMLNode* root = document->BindRoot<TXMLHistoryType>(QStringLiteral("History"));
    SetDocument(std::move(document), root);
}

// ----------------------------------------------------------------------------------------- TUserHistory

TUserHistory::TUserHistory() {
    // Decided once, here: the current-user settings must be loaded before this object is created,
    // and without them no local file is used.
    if (QelStartupCfg && QelStartupCfg->AllowLocalHistoryFile) HistoryFile = std::make_unique<THistoryFile>();
}

TUserHistory::~TUserHistory() {
    History = nullptr;
    HistoryFile.reset();
    CallList.reset();
}

// The base class is handed the document; History is only a pointer to its root and is replaced
// together with it.
void TUserHistory::SetHistory(THistoryDocument document) {
    History = document.Root;
    SetDocument(std::move(document.Document), document.Root);
}

void TUserHistory::AddCall(const IHistoryCallObject* call) {
    try {
        if (!call) return;
        if (!CallList) CallList = std::make_unique<TCallHistoryList>();
        CallList->AddCall(*call);
        UpdateXML();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TUserHistory.AddCall"));
    }
}

// Finds the entry by key, applies the status and returns 1; returns 0 for an unknown call, an
// unhandled status or an exception. Without a call object a positive callID is required.
int32_t TUserHistory::UpdateCall(const IHistoryCallObject* call, int32_t callID, int32_t status,
                                 uint8_t mark) {
    try {
        if (!CallList || (!call && callID <= 0)) return 0;
        if (status != ICDAC_STATUS_CONNECTED && status != ICDAC_STATUS_EXPIRE &&
            status != ICDAC_STATUS_FINISH && status != ICDAC_STATUS_FAILED &&
            status != ICDAC_STATUS_COMPLETION)
            return 0;
        const int32_t key = call ? call->IPCID() : callID;
        TCallHistory* entry = nullptr;
        for (int32_t i = 0; i < kSearchedEntries && i < CallList->Count(); ++i)
            if (CallList->GetEntry(i)->IPCID == key) {
                entry = CallList->GetEntry(i);
                break;
            }
        if (!entry) return 0;
        // Stored before the status is handled, so a mark that arrives with this status already
        // decides the transfer branches below.
        if (mark != 0) entry->TransferType = mark;
        const uint8_t transfer = entry->TransferType;
        bool closed = false;
        switch (status) {
        case ICDAC_STATUS_CONNECTED:
            if (transfer == 0 && entry->Ended != 3) entry->Answered = 3;
            if (transfer == 0) {
                // An answered plain call counts as running again and stays out of the display list
                // until a later status ends it.
                entry->Ended = 0;
            } else {
                entry->Ended = 3;
                // A transfer is closed as soon as it connects. If the call data says recall,
                // Answered keeps its earlier value.
                if (!call || call->CallData() != ERC_RECALL) entry->Answered = 3;
                closed = true;
            }
            break;
        case ICDAC_STATUS_EXPIRE:
        case ICDAC_STATUS_FAILED:
            entry->Answered = call && call->CallCategory() == ICDAC_CATEGORY_ICD &&
                                      call->CallData() == EC_ACTIVE_MONITOR && transfer == 0
                                  ? 2
                                  : 0;
            entry->Ended = 2;
            closed = true;
            break;
        case ICDAC_STATUS_FINISH:
            entry->Ended = 2;
            // A call that had connected keeps its 3 and reads "Complete"; one that finished
            // without connecting gets 0 and reads "Unanswered".
            if (entry->Answered != 3) entry->Answered = 0;
            if (transfer != 0 && call && call->CallType() == entry->CallType) entry->Ended = 3;
            closed = true;
            break;
        default:
            break;
        }
        if (closed) {
            const QDateTime now = GP_HistoryNow();
            entry->EndTime = HistoryTimeText(now);
            entry->EndDate = HistoryDateText(now);
            // Runs after Answered and Ended are set, because IsRepeatOf compares them. The entry
            // must not be used afterwards, since trimming may have freed it, and the list box is
            // refilled next for the same reason.
            CallList->MergeRepeats(key);
            RefreshCallHistoryListBox();
        }
        Modified = true;
        UpdateXML();
        return 1;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TUserHistory.UpdateCall"));
        return 0;
    }
}

void TUserHistory::ClearHistory() {
    if (!CallList) return;
    CallList->Clear();
    Modified = true;
    UpdateXML();
}

void TUserHistory::RefreshCallHistoryListBox() {
    if (!CallList || !ListBox) return;
    ListBox->BeginUpdate();
    // Failures are caught inside, so EndUpdate below still matches BeginUpdate.
    try {
        ListBox->Clear();
        CallList->BuildDisplayList();
        const bool vioc = SessionIsVIOCRole();
        for (TCallHistory* entry : CallList->DisplayEntries)
            ListBox->AddItem(vioc ? GetCallHistoryText(*entry) : QString(), entry);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TUserHistory.RefreshCallHistoryListBox"));
    }
    ListBox->EndUpdate();
}

void TUserHistory::Reset() {
    TraceHistory(QStringLiteral("\"TUserHistory.Reset\""));
    if (CallList) CallList->Clear();
    // The list box's items point at the entries just freed: empty it before it paints them again.
    RefreshCallHistoryListBox();
    // Without the key the next SaveHistory describes a new record instead of updating the one used
    // before.
    PKID.clear();
    Modified = false;
}

void TUserHistory::InitialiseXML() {
    THistoryDocument document;
    try {
        if (Data_Value.isEmpty()) document = NewHistory();
        document = LoadHistoryXML(Data_Value);
        // A history belongs to the operator named in its first call list. One with another
        // reference is dropped, so an operator does not see the calls of someone else.
        if (document.Root->Count() > 0) {
            const QString owner = document.Root->Items(0)->SourceRef();
            if (owner != GP_OperatorClientReference()) {
                document = NewHistory();
                TraceHistory("\"TUserHistory.InitialiseXML\",\"Call History record for user " + owner +
                             " discarded, initializing a new one\"");
            }
        }
    } catch (const std::exception&) {
        // Text that cannot be parsed leads to an empty history instead of a failed start.
        document = NewHistory();
    }
    document.Root->SetStructureVersion(kStructureVersion);
    SetHistory(std::move(document));
}

void TUserHistory::LoadHistoryFile() {
    try {
        // Cleared first, so that after a missing or unreadable file the later comparison keeps the
        // record.
        LastRecorded = QDateTime();
        if (!HistoryFile || HistoryFile->LoadFromFile() != 1) return;
        Data_Value = GP_UnescapeRecordColons(HistoryFile->GetXMLText());
        TraceHistory("\"TUserHistory.LoadHistoryFile\",\"Local History loaded: " + Data_Value);
        InitialiseXML();
        LastRecorded = HistoryMoment(History->LastRecordedDate(), History->LastRecordedTime());
        TraceHistory("\"TUserHistory.LoadHistoryFile\",\"History file latest call DT/TM: " +
                     MomentText(LastRecorded));
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TUserHistory.LoadHistoryFile"));
    }
}

// The function passed on captures the plain pointer, so the record has to stay alive until the
// main thread has run it.
void TUserHistory::LoadHistoryRecord(const TICDUserPreferencesDetails* record) {
    TraceHistory(QStringLiteral("\"TUserHistory.LoadHistory\",\"Loading data from Preferences record\""));
    if (!record) return;
    // The main thread changes the list without a lock: load it there.
    platform::Synchronize([this, record] { LoadHistoryRecordOnMainThread(*record); });
}

void TUserHistory::LoadHistoryRecordOnMainThread(const TICDUserPreferencesDetails& record) {
    try {
        AssignRecord(record);
        InitialiseXML();
        // Has to come between parsing the record and reading History, since it may replace the
        // whole document with the one from the file.
        CompareFileAndDBHistories();
        if (!CallList) CallList = std::make_unique<TCallHistoryList>();
        if (History->Count() > 0) {
            TXMLCallHistoryType* calls = History->Items(0);
            for (int i = 0; i < calls->Count(); ++i) {
                TXMLCallType* call = calls->Items(i);
                auto entry = std::make_unique<TCallHistory>();
                entry->IPCID = 0;
                entry->ExtNumber = call->ExtNumber();
                entry->CallType = call->CallType();
                entry->InternalCall = call->InternalCall();
                entry->ContactRef = call->ContactRef();
                // UpdateXML writes the whole name as first name and leaves the last name empty;
                // trimming removes the joining space, so "Sales Desk" comes back unchanged.
                entry->ContactName = (call->ContactFirstName() + ' ' + call->ContactLastName()).trimmed();
                entry->ContactCompany = call->ContactCompany();
                entry->ContactRRG = call->ContactRRG();
                entry->RoutingTag = call->RoutingTag();
                entry->StartTime = call->StartTime();
                entry->StartDate = call->StartDate();
                entry->EndTime = call->EndTime();
                entry->EndDate = call->EndDate();
                entry->Occurrences = call->Occurrences();
                entry->TransferType = static_cast<uint8_t>(call->TransferType());
                entry->Ended = static_cast<uint8_t>(call->Ended());
                entry->Answered = static_cast<uint8_t>(call->Answered());
                // A call that was still running when it was stored would be hidden by
                // BuildDisplayList; 1 makes it show.
                if (entry->Ended == 0) entry->Ended = 1;
                // Appending keeps the stored newest-first order and places loaded calls behind
                // those already in the list.
                CallList->InsertEntry(entry, -1);
            }
        }
        Modified = false;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TUserHistory.LoadHistoryRecord"));
    }
}

void TUserHistory::CompareFileAndDBHistories() {
    try {
        if (!LastRecorded.isValid() || !History) return;
        const QDateTime recorded = HistoryMoment(History->LastRecordedDate(), History->LastRecordedTime());
        // The record stays when it is as new as the file. With the file at 14:30 and the record at
        // 14:10 the same day, the file is used, as it also is when the record has no readable
        // moment.
        if (recorded.isValid() && recorded >= LastRecorded) return;
        TraceHistory(
            "\"CompareFileAndDBHistories\",\"History file is more up to date, loading it instead of DB "
            "record "
            "(file / DB): " +
            MomentText(LastRecorded) + " / " + MomentText(recorded));
        Data_Value = GP_UnescapeRecordColons(HistoryFile ? HistoryFile->GetXMLText() : QString());
        InitialiseXML();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TUserHistory.CompareFileAndDBHistories"));
    }
}

// Writes the whole list afresh under the current operator's reference and stamps it with the
// current moment, which later decides between file and record.
void TUserHistory::UpdateXML() {
    try {
        if (History)
            History->Clear();
        else
            InitialiseXML();
        const QDateTime now = GP_HistoryNow();
        History->SetLastRecordedDate(HistoryDateText(now));
        History->SetLastRecordedTime(HistoryTimeText(now));
        TXMLCallHistoryType* calls = History->Add();
        calls->SetSourceRef(GP_OperatorClientReference());
        if (CallList)
            for (const auto& entry : CallList->Entries) {
                TXMLCallType* call = calls->Add();
                call->SetExtNumber(entry->ExtNumber);
                call->SetCallType(entry->CallType);
                call->SetInternalCall(entry->InternalCall);
                call->SetContactRef(entry->ContactRef);
                call->SetContactFirstName(entry->ContactName);
                call->SetContactLastName(QString());
                call->SetContactCompany(entry->ContactCompany);
                call->SetContactRRG(entry->ContactRRG);
                call->SetRoutingTag(entry->RoutingTag);
                call->SetStartTime(entry->StartTime);
                call->SetStartDate(entry->StartDate);
                call->SetEndTime(entry->EndTime);
                call->SetEndDate(entry->EndDate);
                call->SetOccurrences(entry->Occurrences);
                call->SetTransferType(entry->TransferType);
                call->SetEnded(entry->Ended);
                call->SetAnswered(entry->Answered);
            }
        // The local file object gets the same XML on each update, while the record's Data_Value is
        // filled only in SaveHistory.
        if (HistoryFile) {
            HistoryFile->SetXML(History->OwnerDocument().XML());
            HistoryFile->MarkModified();
            HistoryFile->UpdateXMLContents();
        }
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TUserHistory.UpdateXML"));
    }
}

void TUserHistory::SaveHistory() {
    try {
        // The three functions say whether sending is allowed now, bring the record up to date, and
        // send it.
        const TRecordSaveOutcome outcome = RecordSaver.Save(
            Modified,
            [this] { return GP_CanSendOperatorRecords() && !InBulkUpdate() && CallHistoryAvailable(); },
            [this] {
                TraceHistory(QStringLiteral("\"TUserHistory.SaveHistory\""));
                UpdateXML();
                // Only a record without a key needs its identity fields; a known one goes out
                // through UpdateDBXML.
                if (PKID.isEmpty()) {
                    User_Unique = GP_OperatorClientReference();
                    User_Type = QStringLiteral("Qel");
                    Data_Unique.clear();
                    Data_Type = QStringLiteral("HSTRY");
                }
                Data_Value = GetXMLText();
            },
            [this] {
                if (!PKID.isEmpty()) return UpdateDBXML();
                const bool sent = GP_UpdateUserPreferences(upiUpdateUserPreferences, *this, false);
                // Taking the reference as key after the first successful send makes the next save
                // an update of that record.
                if (sent && PKID.isEmpty()) PKID = GP_OperatorEventAgentReference();
                return sent;
            });
        if (outcome == rsoSent && !Modified)
            TraceHistory(QStringLiteral("\"TUserHistory.SaveHistory\",\"History saved\""));
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TUserHistory.SaveHistory"));
    }
}

void GP_AddHistoryEntry(const IHistoryCallObject* call) {
    try {
        if (TUserHistory* history = GP_UserHistory(); call && history) history->AddCall(call);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("GP_AddHistoryEntry"));
    }
}

// Does nothing when no history is registered, and lets no exception reach the caller.
void GP_RefreshHistoryListBox() {
    try {
        if (TUserHistory* history = GP_UserHistory()) history->RefreshCallHistoryListBox();
    } catch (...) {
    }
}
