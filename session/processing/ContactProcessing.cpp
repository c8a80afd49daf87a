// The downloaded contacts: headers, numbers, notes, items and properties.

#include "session/processing/DownloadProcessing.h"

#include "platform/Messages.h"
#include "session/download/QelPresenceStatus.h"
#include "session/links/PresenceLink.h"
#include "session/processing/FoundAhead.h"
#include "session/processing/HolderWalk.h"
#include "session/processing/MessagePump.h"
#include "session/processing/PendingFiling.h"
#include "settings/PreferenceServices.h"

#include <optional>
#include <utility>

namespace {

const QString kNotesIconColumn = QStringLiteral("Notes Icon");
const QString kColourLetters = QStringLiteral("BCGLMNOPRTV");

bool IsColourLetter(QChar c) {
    return !c.isNull() && kColourLetters.contains(c);
}

// Whether the two texts of the first pair, joined, read as those of the second joined, without joining them.
bool SameJoined(std::pair<QStringView, QStringView> a, std::pair<QStringView, QStringView> b) {
    if (a.first.size() + a.second.size() != b.first.size() + b.second.size()) return false;
    const auto at = [](const std::pair<QStringView, QStringView>& pair, qsizetype i) {
        return i < pair.first.size() ? pair.first[i] : pair.second[i - pair.first.size()];
    };
    for (qsizetype i = 0; i < a.first.size() + a.second.size(); ++i)
        if (at(a, i) != at(b, i)) return false;
    return true;
}

// The notes colour as the row keeps it: its letter, one shared text for each; empty for none.
QString ColourText(QChar colour) {
    if (colour.isNull()) return QString();
    static const QStringList letters = [] {
        QStringList made;
        for (const QChar c : kColourLetters)
            made << QString(c);
        return made;
    }();
    const qsizetype at = kColourLetters.indexOf(colour);
    return at >= 0 ? letters[at] : QString(colour);
}

void TrimLeft(QString& text) {
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks) == QLatin1Char(' '))
        ++blanks;
    text.remove(0, blanks);
}

// The CT server's presence status definition of that reference; nullptr when unknown.
TQelPresenceStatus* FindPresenceDefinition(const TDisplayOrderList& definitions, const QString& ref) {
    const int at = definitions.IndexOf(ref);
    return at >= 0 ? static_cast<TQelPresenceStatus*>(definitions.GetObject(at)) : nullptr;
}

// The contact field column of the property's field name, else the number column of it, shows the property.
void BindPropertyColumn(TContactProperty* property) {
    const QString field = property->FieldName.trimmed();
    for (TDisplayColumnList* columns : {G_FieldColumns, G_NumberColumns}) {
        if (!columns) continue;
        if (const int index = columns->IndexOfFieldName(field); index >= 0) {
            columns->Columns(index)->SetContactProperty(property);
            return;
        }
    }
}

} // namespace

QChar GP_StripFlag(QString& text) {
    TrimLeft(text);
    if (text.size() <= 2 || text.at(0) != QLatin1Char('{') || text.at(2) != QLatin1Char('}')) return {};
    QChar flag = text.at(1);
    if (flag >= QLatin1Char('a') && flag <= QLatin1Char('z')) flag = flag.toUpper();
    text.remove(0, 3);
    TrimLeft(text);
    return flag;
}

QChar GP_StripColourFlag(TInfoDetails& info) {
    info.AbsentFlag = GP_StripFlag(info.AbsentMessage);
    QChar candidate = info.AbsentFlag;
    if (info.Notes.size() >= 3) {
        info.NotesFlag = GP_StripFlag(info.Notes);
        if (!IsColourLetter(candidate)) candidate = info.NotesFlag;
    }
    return IsColourLetter(candidate) ? candidate : QChar();
}

void TDownloadProcessing::ProcessContactDetails(TRuntimeEventsThread* thread, TObject* holder) {
    TContactList& contacts = FLists.Contacts;
    // Without the session's row list each contact makes a row of its own.
    TContactRepositoryList* rows = G_ContactRepositoryList;
    const qsizetype count = GP_HolderCount<TICDContactDetails>(holder);
    std::optional<TPendingFiling<TCustomContactRepository>> newRows;
    if (rows) newRows.emplace(*rows).Reserve(count);
    TPendingFiling<TContactDetails> newContacts(contacts);
    newContacts.Reserve(count);
    // Neither list changes until the walk ends: what is found ahead stays so.
    std::optional<TFoundAhead<TICDContactDetails, TCustomContactRepository>> listedRows;
    if (rows) listedRows.emplace(*rows, holder, &TICDContactDetails::ContactRef);
    TFoundAhead<TICDContactDetails, TContactDetails> listedContacts(contacts, holder,
                                                                    &TICDContactDetails::ContactRef);
    const auto makeContact = [&](const TICDContactDetails& record) {
        if (!rows) return std::make_unique<TContactDetails>(&contacts, record.ContactType, record.ContactRef);
        TCustomContactRepository* row = newRows->FindAfter(listedRows->Find(record), record.ContactRef);
        std::unique_ptr<TCustomContactRepository> madeRow;
        if (!row) {
            madeRow = rows->MakeRow(record.ContactRef);
            row = madeRow.get();
            // Filed with the others once the walk ends: until then no other thread reads it.
            if (record.ContactType != -1) madeRow->InitContactType(record.ContactType);
        } else if (record.ContactType != -1) {
            row->SetContactType(record.ContactType);
        }
        auto made = std::make_unique<TContactDetails>(&contacts, row);
        // The contact owns its row from here on.
        if (madeRow) newRows->Add(record.ContactRef, madeRow.release());
        return made;
    };
    GP_WalkHolder<TICDContactDetails>(
        thread, holder, "TRuntimeEventsThread.ProcessContactDetails",
        [&](std::unique_ptr<TICDContactDetails> record) {
            TContactDetails* contact =
                newContacts.FindAfter(listedContacts.Find(*record), record->ContactRef);
            // The record goes with this call: its texts are moved, not shared.
            if (!contact) {
                auto made = makeContact(*record);
                made->HeaderTexts = {std::move(record->Field3), std::move(record->Field6),
                                     std::move(record->Field5)};
                contact = made.get();
                newContacts.Add(contact->ContactRef, made.release());
            }
            if (contact->Repository) contact->Repository->HeaderText = std::move(record->Field4).trimmed();
        });
    // The rows first, as adding each contact would have filed them.
    std::lock_guard lock(contacts.Lock);
    if (newRows) newRows->Flush();
    newContacts.Flush();
}

void TDownloadProcessing::ProcessContactNumbers(TRuntimeEventsThread* thread, TObject* holder) {
    TCustomContactRepository* row = nullptr;
    TFoundAhead<TICDContactNumber, TCustomContactRepository> rows(FLists.ContactRows, holder,
                                                                  &TICDContactNumber::ContactRef);
    TMessagePump pump(&FClears);
    bool ended = false;
    TIndexBatch batch;
    // New phones are indexed together once the walk ends; anything else that may read the index first
    // finds the ones made so far already indexed.
    std::vector<TPhoneDisplayObject*> newPhones;
    newPhones.reserve(size_t(GP_HolderCount<TICDContactNumber>(holder)));
    const auto indexNewPhones = [&] {
        if (newPhones.empty()) return;
        FLists.Contacts.AddPhoneNumbers(newPhones);
        newPhones.clear();
    };
    GP_WalkHolder<TICDContactNumber>(
        thread, holder, "TRuntimeEventsThread.ProcessContactNumbers",
        [&](std::unique_ptr<TICDContactNumber> record) {
            if (ended) return;
            row = rows.Find(*record);
            if (!row || record->NumberType < 1 || record->NumberType > kNumberTypeCount) return;
            if (TPhoneDisplayObject* phone = row->Phones().Phone(record->NumberType)) {
                indexNewPhones();
                FLists.Contacts.UpdatePhoneNumber(phone, *record);
            } else {
                // The record goes with this call: its texts are moved, not shared.
                auto made = std::make_unique<TPhoneDisplayObject>(row, record->NumberType);
                made->SetNumberRef(std::move(record->NumberRef));
                // The source type and the technical number are two fields: the technical number names the
                // device in call details and lets an on-demand lamp watch it, so it is set before the
                // number and RID attach a lamp.
                made->DataSourceType = std::move(record->Field5);
                made->TechNumber = std::move(record->Field7);
                made->InitNumber(std::move(record->Number)); // not in the row's list yet
                made->SetRID(std::move(record->RID));
                TPhoneDisplayObject* added = made.get();
                if (!row->Phones().AddNumber(made)) return;
                newPhones.push_back(added);
                // A dialable number may make the contact searchable in the groups that allocate it.
                const QList<TICDDirectoryGroupNumber*> numbers =
                    record->NumberType != ntINTNL ? FLists.ContactGroupNumbers.values(row->ContactRef)
                                                  : QList<TICDDirectoryGroupNumber*>();
                if (!numbers.isEmpty()) indexNewPhones();
                for (TICDDirectoryGroupNumber* number : numbers)
                    if (TDirectoryGroup* group = FLists.DirGroups.Find(number->GroupRef))
                        for (int i = 0; i < group->GroupAllocations.GetCount(); ++i)
                            DoDirGroupAllocProcessing(group->GroupAllocations.GetItem(i), batch,
                                                      row->ContactRef);
            }
            const bool kept = pump.Tick();
            // Rows found ahead are looked up again after events ran.
            if (pump.Turned()) rows.Forget();
            if (kept) return;
            // Logged out meanwhile: the rows and phones held here went with the lists.
            ended = true;
            row = nullptr;
            newPhones.clear();
            batch.Discard();
        });
    indexNewPhones();
    batch.Flush();
}

void TDownloadProcessing::ProcessContactInfo(TRuntimeEventsThread* thread, TObject* holder) {
    const QStringList keywords = FLists.KeywordTexts();
    TMessagePump pump(&FClears);
    bool ended = false;
    std::optional<TFoundAhead<TICDContactInformation, TCustomContactRepository>> rows;
    if (G_ContactRepositoryList)
        rows.emplace(*G_ContactRepositoryList, holder, &TICDContactInformation::ContactRef);
    GP_WalkHolder<TICDContactInformation>(
        thread, holder, "TRuntimeEventsThread.ProcessContactInfo",
        [&](std::unique_ptr<TICDContactInformation> record) {
            // Logged out meanwhile: the rest would make rows of the ended session.
            if (ended) return;
            TCustomContactRepository* row = rows ? rows->Find(*record) : nullptr;
            if (!row) row = GP_GetOrCreateRepository(record->ContactRef, -1);
            if (!row) return;
            bool changed = false;
            if (!row->Info) {
                row->Info = std::make_unique<TInfoDetails>();
                row->Info->InfoRef = std::move(record->InfoRef);
                changed = true;
            }
            TInfoDetails& info = *row->Info;
            const bool matchedBefore = ContainsImportantNoteKeyword(info.Notes, info.AbsentMessage, keywords);
            const QChar colourBefore = info.Colour;
            if (!changed &&
                !SameJoined(
                    {QStringView(info.Notes).trimmed(), QStringView(info.AbsentMessage).trimmed()},
                    {QStringView(record->Notes).trimmed(), QStringView(record->AbsentMessage).trimmed()}))
                changed = true;
            // The record goes with this call: its texts are moved, not shared.
            info.NotesRaw = std::move(record->Notes);
            info.Notes = info.NotesRaw;
            info.AbsentRaw = std::move(record->AbsentMessage);
            info.AbsentMessage = info.AbsentRaw;
            info.Colour = GP_StripColourFlag(info);
            row->Notes = info.Notes;
            row->AbsentMessage = info.AbsentMessage;
            row->NotesColour = ColourText(info.Colour);
            const bool colourChanged = info.Colour != colourBefore;
            if (changed || colourChanged ||
                ContainsImportantNoteKeyword(info.Notes, info.AbsentMessage, keywords) != matchedBefore) {
                if (colourChanged)
                    row->RefreshScreen(QString());
                else if (!info.Colour.isNull() && info.Notes.isEmpty() && info.AbsentMessage.isEmpty())
                    row->RefreshScreen(QString());
                else
                    row->RefreshScreen(kNotesIconColumn);
            }
            ended = !pump.Tick();
            // Rows found ahead are looked up again after events ran.
            if (rows && pump.Turned()) rows->Forget();
        });
}

void TDownloadProcessing::ProcessContactItemDetails(TRuntimeEventsThread* thread, TObject* holder) {
    TContactDetails* contact = nullptr;
    TMessagePump pump(&FClears);
    bool ended = false;
    GP_WalkHolder<TContactItem>(thread, holder, "TRuntimeEventsThread.ProcessContactItemDetails",
                                [&](std::unique_ptr<TContactItem> record) {
                                    // Logged out meanwhile: the contact held here went with the lists.
                                    if (ended || record->ContactRef.isEmpty()) return;
                                    if (!contact || contact->ContactRef != record->ContactRef)
                                        contact = FLists.Contacts.FindContact(record->ContactRef);
                                    if (!contact) return;
                                    FLists.Contacts.UpdateContactItem(contact, record->PropertyRef,
                                                                      record->Sequence, record->Value,
                                                                      record->ItemRef);
                                    ended = !pump.Tick();
                                });
}

void TDownloadProcessing::ProcessContactProperties(TRuntimeEventsThread* thread, TObject* holder) {
    TContactPropertiesList& properties = FLists.ContactProperties;
    GP_WalkHolder<TContactProperty>(thread, holder, "TRuntimeEventsThread.ProcessContactProperties",
                                    [&](std::unique_ptr<TContactProperty> record) {
                                        // A known property stays as it was, and stays bound.
                                        TContactProperty* property = properties.Find(record->PropertyRef);
                                        if (!property) {
                                            property = record.release();
                                            properties.Add(property->PropertyRef, property);
                                        }
                                        BindPropertyColumn(property);
                                    });
    if (G_FieldColumns) G_FieldColumns->RefreshAlternateProperties();
}

void TDownloadProcessing::ProcessPresenceStatus(TRuntimeEventsThread* thread, TObject* holder) {
    if (!GP_Service<IPresenceLink>().PresenceAllowedAndEnabled()) return;
    TDisplayOrderList& definitions = FLists.PresenceStatuses;
    GP_WalkHolder<TPresenceStatus>(thread, holder, "TRuntimeEventsThread.ProcessPresenceStatus",
                                   [&](std::unique_ptr<TPresenceStatus> record) {
                                       TQelPresenceStatus* definition =
                                           FindPresenceDefinition(definitions, record->StatusRef);
                                       std::unique_ptr<TQelPresenceStatus> made;
                                       if (!definition) {
                                           made = std::make_unique<TQelPresenceStatus>();
                                           made->StatusRef = record->StatusRef;
                                           definition = made.get();
                                       }
                                       // Fields 2 to 10; the eleventh is not kept. A known definition keeps
                                       // its place in the list.
                                       definition->OwnerType = record->OwnerType;
                                       definition->Field3 = record->Field3;
                                       definition->Field4 = record->Field4;
                                       definition->Field5 = record->Field5;
                                       definition->Field6 = record->Field6;
                                       definition->Field7 = record->Field7;
                                       definition->Field8 = record->Field8;
                                       definition->Field9 = record->Field9;
                                       definition->Field10 = record->Field10;
                                       if (!made) return;
                                       const QString key = made->StatusRef;
                                       const int32_t order = made->Field3;
                                       definitions.AddEntry(key, order, made.release());
                                   });
}

void TDownloadProcessing::ProcessContactStatus(TRuntimeEventsThread* thread, TObject* holder) {
    if (!GP_Service<IPresenceLink>().PresenceAllowedAndEnabled()) return;
    TCustomContactRepository* row = nullptr;
    int rowHint = -1;
    GP_WalkHolder<TContactStatus>(
        thread, holder, "TRuntimeEventsThread.ProcessContactStatus",
        [&](std::unique_ptr<TContactStatus> record) {
            // A status of a contact the directory does not hold is dropped: a row made for it would have
            // no owner.
            if (!row || row->ContactRef != record->ContactRef)
                row = FLists.ContactRows.FindNear(record->ContactRef, rowHint);
            IContactPresence* presence = row ? row->Presence() : nullptr;
            if (presence)
                presence->ApplyContactStatus(
                    *record, FindPresenceDefinition(FLists.PresenceStatuses, record->StatusRef));
        });
}
