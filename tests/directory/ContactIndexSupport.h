#pragma once
// Contacts for the in-memory index tests: rows with a name, a business number and keywords, owned here.

#include "directory/ContactSortList.h"
#include "session/contacts/ContactItems.h"
#include "session/links/CallHandlingLink.h"
#include "session/ui/DirectoryUI.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace directorytest {

class ContactSet {
public:
    // A contact filed in no index yet, referenced "C000000", "C000001", ...; its number is its business
    // number, referenced "N0", "N1", ...
    TContactRepository* Add(const QString& first, const QString& last, const QString& number = {}) {
        auto row = std::make_unique<TContactRepository>(
            QStringLiteral("C%1").arg(FRows.size(), 6, 10, QLatin1Char('0')));
        row->SetContactType(1);
        row->SetField(cfFirstName, first);
        row->SetField(cfLastName, last);
        auto phone = std::make_unique<TPhoneDisplayObject>(row.get(), ntBUSN1);
        phone->SetNumber(number.isEmpty() ? QStringLiteral("%1").arg(1000 + FRows.size()) : number);
        phone->SetNumberRef(QStringLiteral("N%1").arg(FRows.size()));
        row->Phones().AddNumber(phone);
        FRows.push_back(std::move(row));
        return FRows.back().get();
    }
    // A keyword of the contact, filed in the index's keyword list.
    TCustomKeyword* AddKeyword(TContactSortList& index, TCustomContactRepository* row, const QString& text,
                               TKeywordIndexList list = kilKeyword) {
        FKeywords.push_back(std::make_unique<TCustomKeyword>(row));
        FKeywords.back()->SetText(text);
        index.RefileKeyword(FKeywords.back().get(), list, text);
        return FKeywords.back().get();
    }
    void Free(const TCustomContactRepository* row) {
        std::erase_if(FRows, [row](const auto& owned) { return owned.get() == row; });
    }
    const std::vector<std::unique_ptr<TContactRepository>>& Rows() const { return FRows; }
    void FileAll(TContactSortList& index) {
        std::vector<TCustomContactRepository*> rows;
        for (auto& row : FRows)
            rows.push_back(row.get());
        index.AddContacts(rows);
    }

private:
    std::vector<std::unique_ptr<TContactRepository>> FRows;
    std::vector<std::unique_ptr<TCustomKeyword>> FKeywords;
};

// The last names of the contacts of a list, in its order (keywords give their contact's).
inline QStringList LastNames(const TCustomSearchList& list) {
    QStringList names;
    for (int i = 0; i < list.GetCount(); ++i) {
        TObject* object = list.GetObject(i);
        auto* row = dynamic_cast<TCustomContactRepository*>(object);
        if (!row)
            if (auto* keyword = dynamic_cast<TCustomKeyword*>(object)) row = keyword->Contact;
        names << (row ? row->Field(cfLastName) : QStringLiteral("?"));
    }
    return names;
}

// The directory list views and the tool buttons as the directory drives them, each call recorded in order
// while registered. Main thread.
class RecordingDirectoryScreen : public IDirectoryUI, public ICallHandlingLink {
public:
    void SetupDirectoryPanes() override {}
    void SetupSpeedDialVisibility() override {}
    void ShowDirectoryRows(const QString& listName, int32_t rowCount) override {
        Calls << QStringLiteral("Show %1 %2").arg(listName).arg(rowCount);
    }
    void RepaintDirectoryRows(const QString& listName, const TDirectoryRowKey& row, int32_t columnType,
                              int32_t oldRow, int32_t newRow) override {
        Calls << QStringLiteral("Repaint %1 %2/%3 type %4 rows %5-%6")
                     .arg(listName, row.ContactRef, row.NumberRef)
                     .arg(columnType)
                     .arg(oldRow)
                     .arg(newRow);
    }
    void FocusDirectoryResult(const QString& listName) override { Calls << "Focus " + listName; }
    void RefreshToolButtonsForSelection() override { Calls << QStringLiteral("ToolButtons"); }
    QStringList Calls;

    // The rest of the call handling: not met by the directory.
    void SetupCallParkType(bool) override {}
    void LogRolePermissions() override {}
    void UpdateParkedCalls(TParkDevice*) override {}
    bool IsServiceDevice(const QString&) override { return false; }
    void PrepareBatchDataToCall(const QString&, const QString&, int32_t, bool) override {}
    void AddDataToCall(TLocalCall*, int32_t, const QString&, bool, const QString&) override {}
    bool AreCallsParkedByMe() override { return false; }
    void UpdateHeldCallDisplay(TCustomCallObject*, int32_t) override {}
    void SendPageMessage(TCustomCallObject*, const QString&) override {}

private:
    TScopedService<IDirectoryUI> FScreen{this};
    TScopedService<ICallHandlingLink> FLink{this};
};

} // namespace directorytest
