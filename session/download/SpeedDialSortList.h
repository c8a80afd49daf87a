#pragma once
// The operator's speed dials: the main list keyed by reference owns them; three secondary indexes by
// label, second text and number hold the same objects for the speed dial view's sort columns.

#include "core/CustomSearchList.h"

#include <QString>

#include <cstdint>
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

// The main window's speed dial view, as the list updates it when an entry goes.
class ISpeedDialView {
public:
    class TAbsent;
    virtual ~ISpeedDialView() = default;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void SetItemCount(int32_t count) = 0;
};

class ISpeedDialView::TAbsent final : public ISpeedDialView {
public:
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void SetItemCount(int32_t) override {}
};

class TSpeedDialSortList : public TSearchList<TSpeedDial> {
public:
    explicit TSpeedDialSortList(ISpeedDialView* view = nullptr);

    // Frees every speed dial and empties the four lists.
    void ClearSpeedDials();
    // Nothing for an unknown reference. Otherwise the entry leaves the main list and, while the view is
    // being updated, the three indexes; the view gets the new count; then the speed dial is freed.
    void DeleteSpeedDial(const QString& reference);

    const std::unique_ptr<TSearchList<TSpeedDial>> LabelIndex;
    const std::unique_ptr<TSearchList<TSpeedDial>> SecondTextIndex;
    const std::unique_ptr<TSearchList<TSpeedDial>> NumberIndex;
    // The view stays its owner's and must outlive the list, or be withdrawn first; null: none.
    void SetView(ISpeedDialView* view);

private:
    ISpeedDialView* FView;
};
