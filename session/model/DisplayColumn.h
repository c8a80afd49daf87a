#pragma once
// The display columns of the contact lists and the lists that hold them. The main window owns the
// catalogue of columns; every other list only references them and tells its owner about each change, so
// that settings and layouts follow the operator's changes.

#include "core/CustomSearchList.h"
#include "core/Object.h"
#include "core/ServiceRegistry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A contact property of the directory as the columns see it; the directory's own class implements it.
class IContactProperty {
public:
    virtual ~IContactProperty() = default;
    virtual QString FieldName() const = 0;
};

// What the columns ask of the subsystems above them, registered by the session and the presence when they
// exist; while none is registered every icon column is available.
class IDisplayColumnFeatures {
public:
    static constexpr const char* ServiceName = "IDisplayColumnFeatures";
    class TAbsent;
    virtual ~IDisplayColumnFeatures() = default;
    // Only while the session environment exists; before that every icon column is available.
    virtual bool SessionExists() = 0;
    virtual bool IsDefaultPresenceAvailable() = 0; // presence available for source 0
    virtual bool IsPagingAvailable() = 0;
    virtual bool IsCalendarAvailable() = 0;
    virtual bool IsAlternatesAvailable() = 0;
};

class IDisplayColumnFeatures::TAbsent final : public IDisplayColumnFeatures {
public:
    bool SessionExists() override { return false; }
    bool IsDefaultPresenceAvailable() override { return true; }
    bool IsPagingAvailable() override { return true; }
    bool IsCalendarAvailable() override { return true; }
    bool IsAlternatesAvailable() override { return true; }
};

// The directory's contact properties; while none is registered no property is found.
class IContactPropertySource {
public:
    static constexpr const char* ServiceName = "IContactPropertySource";
    class TAbsent;
    virtual ~IContactPropertySource() = default;
    // The property of that name (compared ignoring case), or nullptr.
    virtual IContactProperty* FindContactProperty(const QString& name) = 0;
};

class IContactPropertySource::TAbsent final : public IContactPropertySource {
public:
    IContactProperty* FindContactProperty(const QString&) override { return nullptr; }
};

class TDisplayColumn : public TObject {
public:
    TDisplayColumn(uint8_t columnType, bool sortable, const QString& defaultSecondarySort,
                   const QString& fieldName, const QString& caption);

    bool CanSort() const { return Sortable && IsAvailable(); }
    bool IsDisplayField() const { return DisplayField && IsAvailable(); }
    bool IsSideBarField() const { return SideBarField && IsAvailable(); }
    bool IsPreDefinedField() const { return PreDefinedField && IsAvailable(); }
    uint8_t GetColumnType() const { return ColumnType; }
    virtual bool IsAvailable() const { return true; }

    void SetContactProperty(IContactProperty* property);
    void RefreshAlternateProperty();

    bool Sortable;
    QString DefaultSecondarySort; // caption of the default secondary sort column
    QString FieldName;            // empty for icon columns
    QString Caption;              // the key of look-ups
    uint8_t ColumnType;           // 6: not sorted by an index of its own
    bool InDatabase = false;
    bool Indexed = false;
    QChar PhoneticType;
    IContactProperty* AlternateProperty = nullptr;
    IContactProperty* ContactProperty = nullptr;
    bool SideBarField = false;
    bool DisplayField = false;
    bool PreDefinedField = false;
    TDisplayColumn* SecondarySortColumn = nullptr;
    QString DisplayCaption; // shown in list headers; the caption until the operator changes it
    int32_t DirectoryWidth = 100;
    int32_t AlternateWidth = 100;
    int32_t CrossTabWidth = 0;
    bool SortAscending = true;
    uint8_t PredefinedCase = 0;
};

// A column drawn as an icon.
class TBmpDisplayColumn : public TDisplayColumn {
public:
    TBmpDisplayColumn(const QString& caption, const int32_t* imageIndexRef);
    int32_t GetImageIndex() const { return ImageIndexRef ? *ImageIndexRef : -1; }
    bool IsAvailable() const override;
    // The feature tests alone, for offering status icons before a session exists.
    bool IsFeatureAvailable() const;

    const int32_t* ImageIndexRef;
};

// A list of references that tells its owner about every insertion, deletion and extraction, unless
// changes are held; releasing the last hold notifies once.
class TNotifyChangeList : public TObject {
public:
    using TChangeEvent = std::function<void(TNotifyChangeList* sender)>;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Throws EListError outside 0..Count-1.
    TObject* Items(int index) const;
    int IndexOf(const TObject* item) const;
    int Add(TObject* item);
    void Insert(int index, TObject* item);
    void Delete(int index);
    // Removes the item and returns it; nullptr when it is not in the list.
    TObject* Extract(TObject* item);
    void Clear();

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    TChangeEvent OnChange;

protected:
    void Changed();

private:
    std::vector<TObject*> FItems;
    int FUpdateCount = 0;
};

// Display columns, found by caption or field name: trimmed, ignoring case in the user's locale.
class TCustomDisplayColumnList : public TNotifyChangeList {
public:
    TDisplayColumn* Columns(int index) const { return static_cast<TDisplayColumn*>(Items(index)); }
    int IndexOfColumn(const QString& caption) const;
    TDisplayColumn* FindColumn(const QString& caption) const;
    int IndexOfFieldName(const QString& fieldName) const;
};

class TDisplayColumnList : public TCustomDisplayColumnList {
public:
    // The letter case typed values of the predefined contact fields take: character n of the cases (a
    // digit 0 to 4) is that of the n-th of FULL_JOB_TITLE, COMPANY_NAME, DEPARTMENT, ROOM_NAME,
    // COMPANY_SECTION, LOCATION, COST_CENTER, USER_FIELD_1, USER_FIELD_2 and USER_FIELD_3; a missing or
    // other character leaves the field's text unchanged (0).
    void SetPredefinedFieldCases(const QString& cases);

    // The trimmed display caption of every column, joined by ",".
    QString GetFieldsCommaText() const;
    // 150 when the list has columns, else 0.
    int32_t GetColumnWidth() const;
    // "Caption->Shown" or a bare caption (then shown as itself); the column found by caption takes the
    // shown text and the list's column width. False for an empty text or an unknown caption.
    bool SetDisplayCaption(const QString& text);
    int IndexOfDisplayCaption(const QString& text) const;
    TDisplayColumn* FindByDisplayCaption(const QString& text) const;
    // The names the settings use for the same operations: the header is the display caption.
    bool SetColumnHeader(const QString& text) { return SetDisplayCaption(text); }
    int IndexOfHeader(const QString& text) const { return IndexOfDisplayCaption(text); }
    TDisplayColumn* FindColumnByHeader(const QString& text) const { return FindByDisplayCaption(text); }

    void ClearIndexed();
    void MarkIndexed(const QString& columnName);
    void MarkInDatabase(const QString& columnName);
    void RefreshAlternateProperties();
};

class TSecondarySortList : public TCustomDisplayColumnList {
public:
    // Links the column of that caption to the secondary one (else the last-name column, or the company
    // column for the last-name column itself). Returns "Caption=Secondary" when the link differs from the
    // column's default secondary sort, else empty.
    QString SetSecondarySort(const QString& caption, const QString& secondaryCaption);
    void SetupDefaultSecondarySorts();
    // The column type of the secondary sort column of the column of that type; 1 when there is none.
    uint8_t GetSecondarySortType(uint8_t columnType) const;
};

// The two lines of a two-line view. Each line's changes notify this object, which notifies its owner
// while its own changes are not held.
class TMultiLineDisplayColumnList : public TObject {
public:
    TMultiLineDisplayColumnList();
    TCustomDisplayColumnList& FirstLine() { return *FFirstLine; }
    TCustomDisplayColumnList& SecondLine() { return *FSecondLine; }
    const TCustomDisplayColumnList& FirstLine() const { return *FFirstLine; }
    const TCustomDisplayColumnList& SecondLine() const { return *FSecondLine; }
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    std::function<void(TMultiLineDisplayColumnList* sender)> OnChange;

private:
    void LineChanged();
    std::unique_ptr<TCustomDisplayColumnList> FFirstLine;
    std::unique_ptr<TCustomDisplayColumnList> FSecondLine;
    int FUpdateCount = 0;
};

// Objects kept in ascending order of an integer key; the values are owned, the objects are not.
class TCustomIntSearchList : public TObject {
public:
    // The insert position, or -1 when appended. Equal keys go after the existing ones.
    int Add(int32_t key, TObject* object);
    int IndexOf(int32_t key) const;
    int IndexOfObject(const TObject* object) const;
    TObject* GetObject(int index) const;
    void SetObject(int index, TObject* object);
    int32_t GetKey(int index) const;
    int GetCount() const { return static_cast<int>(FItems.size()); }
    void Delete(int index);
    void Clear();

private:
    struct TCustomIntSearchValue {
        int32_t Key;
        TObject* Object;
    };
    void CheckIndex(int index) const;
    std::vector<TCustomIntSearchValue> FItems;
};

// Entries keyed by text with a second index by integer over the same objects.
class TDisplayOrderList : public TCustomSearchList {
public:
    int AddEntry(const QString& text, int32_t key, TObject* object);
    void DeleteEntry(int index);
    TCustomIntSearchList& IntIndex() { return FIntIndex; }

private:
    TCustomIntSearchList FIntIndex;
};
