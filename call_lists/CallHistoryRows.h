#pragma once
// The call history list as an item model and its row painter. The history fills the model through its
// list box port; each row keeps the texts of its entry as they were when the list was filled (the history
// frees entries when it merges or cuts them), so painting never reads an entry.
//
// A row: the start time with " (n)" for a call that came n > 1 times, the date under the picture when not
// today, the far party's name, its number on a box (blue internal, red inbound, green otherwise), the
// company; the picture by the call's result and direction; the row in the branding background for an
// inbound call and in the button face otherwise, highlighted when selected in the focused list.

#include "settings/UserHistoryU.h"

#include <QAbstractListModel>
#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>
#include <vector>

struct TCallHistoryRow {
    int32_t CallID = 0; // the entry's call; 0 for an entry read back from the history file
    QString Number;     // the far party's number as the history keeps it
    QString Name, Company;
    QString StartTime, StartDate;
    int32_t Occurrences = 1;
    int32_t CallType = 0;
    bool Internal = false;
    uint8_t Answered = 1;
    QString AccessibleText; // the entry as the screen reader reads it
};

TCallHistoryRow GP_CallHistoryRowOf(const TCallHistory& entry);
// Whether two rows show the same entry, as the list is filled again: the same call, or for entries read
// back from the file the same number started at the same moment.
bool GP_SameCallHistoryEntry(const TCallHistoryRow& first, const TCallHistoryRow& second);
// The picture of the row's result and direction (0 none).
int32_t GP_CallHistoryImage(const TCallHistoryRow& row);
// The number of text lines: 3 with a name and a company, 2 with either or when not from today, else 1.
int32_t GP_CallHistoryLines(const TCallHistoryRow& row, const QString& today);

class TCallHistoryListModel final : public QAbstractListModel, public IHistoryListBox {
public:
    static constexpr int NumberRole = Qt::UserRole + 1;

    explicit TCallHistoryListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    const TCallHistoryRow* RowAt(int32_t row) const;

    // IHistoryListBox: the history refills the rows between BeginUpdate and EndUpdate.
    void BeginUpdate() override;
    void EndUpdate() override;
    void Clear() override;
    void AddItem(const QString& text, TCallHistory* entry) override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<TCallHistoryRow> FRows;
    int32_t FUpdating = 0;
};

class TCallHistoryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
