#pragma once
// The operator's directory preference records in memory: the "DP" record, whose values are mirrored in
// plain fields that the tabs, the side bar and the settings dialog read, and the "PDGP" record of every
// directory tab. A change is written into the document and the whole record saved at once, unless its
// owner holds the saves (bulk update, Loading).
//
// Used on the main thread. The records are made and loaded on the runtime event thread at login and handed
// over through the Adopt operations, which join them on the main thread.

#include "directory/DirectoryPrefsXML.h"
#include "session/model/CustomXMLPreferences.h"
#include "session/model/DisplayColumn.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One "PDGP" record: the "Directory" document of one directory tab.
class TXMLDirGroupPreferences : public TCustomXMLPreferences {
public:
    // Parses Data_Value; a text that does not load is logged and the previous document stays.
    void InitialiseXML();
    TXMLDirectoryType* Root() const { return FRoot; }

private:
    TXMLDirectoryType* FRoot = nullptr;
};

// The "DP" record.
class TXMLDirectoryPreferences : public TCustomXMLPreferences {
public:
    // The contact side bar's settings ("ContactPanel").
    class TContactSideBar {
    public:
        explicit TContactSideBar(TXMLDirectoryPreferences* owner) : Owner(owner) {}

        TXMLDirectoryPreferences* const Owner;
        // Display columns shown as rows and image columns shown as icons, in display order; filled by the
        // frames list and written by UpdateDisplayFieldXML. The lists do not own the columns.
        TNotifyChangeList DataFields;
        TNotifyChangeList IconFields;

        int32_t FieldColWidth() const { return FFieldColWidth; }
        int32_t ValueColWidth() const { return FValueColWidth; }
        bool AbsentVisible() const { return FAbsentVisible; }
        bool NotesVisible() const { return FNotesVisible; }
        int32_t NotesHeight() const { return FNotesHeight; }
        bool Visible() const { return FVisible; }
        int32_t Width() const { return FWidth; }

        // Each writes and saves only a value that differs from the mirrored one.
        void SetAbsentVisible(bool value);
        void SetNotesVisible(bool value);
        void SetFieldColWidth(int32_t value);
        void SetValueColWidth(int32_t value);
        void SetNotesHeight(int32_t value);
        // Replaces "IconFields" and "DataFields" by the two lists and saves; empty lists are written too.
        void UpdateDisplayFieldXML();

    private:
        friend class TXMLDirectoryPreferences;
        int32_t FFieldColWidth = 0;
        int32_t FValueColWidth = 0;
        bool FAbsentVisible = false;
        bool FNotesVisible = false;
        int32_t FNotesHeight = 0;
        bool FVisible = false;
        int32_t FWidth = 0;
    };

    // The main tab's search under the call filter ("FilterSearchPrefs").
    class TFilterSearchPreferences {
    public:
        explicit TFilterSearchPreferences(TXMLDirectoryPreferences* owner) : Owner(owner) {}

        TXMLDirectoryPreferences* const Owner;
        bool KeepSearchResults() const { return FKeepSearchResults; }
        // Writes and saves a changed value. Errors reach the caller.
        void SetKeepSearchResults(bool value);

    private:
        friend class TXMLDirectoryPreferences;
        bool FKeepSearchResults = true;
    };

    TXMLDirectoryPreferences();
    ~TXMLDirectoryPreferences() override;

    // Loads Data_Value (set by the creator first) and takes every mirror from it; reading adds what the
    // document lacks, but nothing is saved. A text that does not load is logged and changes nothing.
    void InitialiseXML();

    bool GroupsUseSameColumns() const { return FGroupsUseSameColumns; }
    void SetGroupsUseSameColumns(bool value);

    TXMLDirectoryPreferencesType* Root() const { return FRoot; }
    // The root; throws EXMLError while no document is loaded.
    TXMLDirectoryPreferencesType* RequireRoot() const;

    const std::unique_ptr<TContactSideBar> ContactSideBar;
    const std::unique_ptr<TFilterSearchPreferences> FilterSearch;

private:
    bool FGroupsUseSameColumns = true;
    TXMLDirectoryPreferencesType* FRoot = nullptr;
};

// Everything the directory frames list keeps of the preference records, for the whole run.
class TDirectoryPreferences {
public:
    // The "PDGP" records of the tabs other than the main one; owns them.
    class TDirPrefsList {
    public:
        TDirPrefsList() = default;
        ~TDirPrefsList() { Clear(); }
        TDirPrefsList(const TDirPrefsList&) = delete;
        TDirPrefsList& operator=(const TDirPrefsList&) = delete;

        int Count() const { return static_cast<int>(FItems.size()); }
        // Throws EListError outside 0..Count-1.
        TXMLDirGroupPreferences* Items(int index) const;
        void Add(std::unique_ptr<TXMLDirGroupPreferences> record);
        // Frees the records from the last to the first.
        void Clear();
        // The first record whose PKID equals the text exactly (letter case counts); -1 when none.
        int IndexOfPkid(const QString& pkid) const;

    private:
        std::vector<std::unique_ptr<TXMLDirGroupPreferences>> FItems;
    };

    TDirectoryPreferences() = default;
    ~TDirectoryPreferences();
    TDirectoryPreferences(const TDirectoryPreferences&) = delete;
    TDirectoryPreferences& operator=(const TDirectoryPreferences&) = delete;

    TDirPrefsList GroupPreferences;
    // The main tab's "PDGP" record ("ALL"); nullptr until loaded or made.
    std::unique_ptr<TXMLDirGroupPreferences> AllContactsPreferences;
    // The "DP" record; nullptr until loaded or made.
    std::unique_ptr<TXMLDirectoryPreferences> XMLPreferences;

    // The first "TabPosition" whose UniqueReference equals the reference exactly; nullptr when none.
    TXMLTabPositionType* GetTabPosition(const QString& reference);
    // Appends one and saves the "DP" record.
    TXMLTabPositionType* NewTabPosition(const QString& reference, int32_t position);
    // Writes the first match's Position (even an unchanged one) and saves; appends one when none matches.
    void UpdateTabPosition(const QString& reference, int32_t position);
    // Removes the first match, moves every later tab position down by one and saves.
    void DeleteTabPosition(const QString& reference);

    // Records loaded on another thread join here on the main thread, so that the frames list never meets
    // a list that another thread changes. Each may be called from any thread and waits until done.
    // The "DP" record, kept only while none is held (a held one whose add is not answered yet takes its
    // reference); false when dropped.
    bool AdoptXMLPreferences(std::unique_ptr<TXMLDirectoryPreferences> record);
    // The main tab's record, replacing any held one; a held one whose add is not answered yet only takes
    // the record's reference.
    void AdoptAllContactsPreferences(std::unique_ptr<TXMLDirGroupPreferences> record);
    // Another tab's record, unless GroupPreferences holds one with its PKID; false when dropped.
    bool AdoptGroupPreferences(std::unique_ptr<TXMLDirGroupPreferences> record);

private:
    TXMLTabPositionsType* TabPositions() const;
};
