#pragma once
// The operator's speed dials: the main list keyed by reference owns them; three secondary indexes by
// label, second text and number hold the same objects for the speed dial view's sort columns.

#include "core/CustomSearchList.h"

#include <QString>

#include <functional>
#include <memory>

class TSpeedDial : public TObject {
public:
    QString Reference;
    QString Owner; // the owning operator for a private entry, empty for a public one
    QString Name;
    QString Company;
    const QString& Number() const { return FNumber; }
    // Also decides whether the number can be dialled (it keeps a digit).
    void SetNumber(const QString& number);
    bool Dialable() const { return FDialable; }

private:
    QString FNumber;
    bool FDialable = false;
};

// What the list does to the main window's speed dial view when an entry goes.
struct TSpeedDialViewHooks {
    std::function<void()> BeginUpdate;
    std::function<void()> EndUpdate;
    std::function<void(int32_t count)> SetItemCount;
};

class TSpeedDialSortList : public TSearchList<TSpeedDial> {
public:
    TSpeedDialSortList();

    // Frees every speed dial and empties the four lists.
    void ClearSpeedDials();
    // Nothing for an unknown reference. Otherwise the entry leaves the main list and, while the view is
    // being updated, the three indexes; the view gets the new count; then the speed dial is freed.
    void DeleteSpeedDial(const QString& reference);

    const std::unique_ptr<TSearchList<TSpeedDial>> LabelIndex;
    const std::unique_ptr<TSearchList<TSpeedDial>> SecondTextIndex;
    const std::unique_ptr<TSearchList<TSpeedDial>> NumberIndex;
    TSpeedDialViewHooks View;
};
