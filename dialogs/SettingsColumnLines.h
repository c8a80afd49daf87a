#pragma once
// The two lists of a two-line column set in the settings dialog: a check list of the columns offered for
// the first line (the checked ones shown, in list order) and a list of the second line, with "Add" and
// "Delete" between them. The Directory and Alternate Numbers pages each hold one.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QBoxLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;
class TCustomDisplayColumnList;
class TDisplayColumn;
class TMultiLineDisplayColumnList;
class TOperatorSettingsForm;
class TSettingsPage;
struct TSettingsSession;

namespace settingspages {

// Every column but a picture counts as text: "Type" and "Number" have no field of their own, yet are text.
bool IsTextColumn(const TDisplayColumn* column);
// Whether the column may be shown, and searched, in the session's download type: in "DIRECT" only what the
// database holds (a picture is always drawn), and searched only where it is indexed.
bool DirectDBValidColumn(const TSettingsSession& session, const TDisplayColumn* column);
bool DirectDBValidIndex(const TSettingsSession& session, const TDisplayColumn* column);
TDisplayColumn* ColumnOfItem(const QListWidgetItem* item);
// An item showing the column's caption, keeping the column and its fixed name.
QListWidgetItem* AddColumnItem(QListWidget* list, TDisplayColumn* column);

class TColumnLines final : public QObject {
public:
    // prefix names the controls: prefix + "FirstLineCheckListBox", "SecondLineListBox", "AddButton",
    // "DeleteButton". checkedMovesOnly: moving an unchecked first-line item changes nothing to apply.
    TColumnLines(TOperatorSettingsForm& form, QWidget* parent, const QString& prefix, bool checkedMovesOnly);

    QBoxLayout* Layout() const { return FLayout; }
    QListWidget* FirstLine() const { return FFirstLine; }
    QListWidget* SecondLine() const { return FSecondLine; }
    QPushButton* AddButton() const { return FAdd; }
    QPushButton* DeleteButton() const { return FDelete; }

    // The columns the first line offers, in the order to list the unchecked ones.
    void SetOffered(const QList<TDisplayColumn*>& columns);
    // The checked columns lead in stored order and the rest follow as offered; the second line shows the
    // stored second-line columns that are available.
    void Show(const TMultiLineDisplayColumnList& stored);
    // The classic drawing style has single-line lists.
    void SetSecondLineShown(bool shown);
    bool SecondLineShown() const { return FSecondLineShown; }

    QList<TDisplayColumn*> CheckedColumns() const;
    QList<TDisplayColumn*> SecondLineColumns() const;
    int CheckedTextCount() const;
    // Writes both lists into the stored set; true when either line changed.
    bool UpdateUserDisplayColumns(TMultiLineDisplayColumnList& stored) const;
    // The first line's checks: at least one item, and room for the second line's items.
    bool Validate(TSettingsPage* page) const;
    // Whether "Add" may put the first line's selected item on the second line.
    bool CanAdd() const;
    void FollowButtons();

    // A change to apply; not called while the lists are being filled.
    std::function<void()> OnChanged;
    // The page whose first line may not be left with nothing checked (nullptr: it may).
    TSettingsPage* StopWhenLeftEmpty = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed();
    void LeftFirstLine();
    void AddToSecondLine();
    void DeleteFromSecondLine();
    bool OnSecondLine(const TDisplayColumn* column) const;

    TOperatorSettingsForm& FForm;
    QBoxLayout* FLayout = nullptr;
    QListWidget* FFirstLine = nullptr;
    QListWidget* FSecondLine = nullptr;
    QPushButton* FAdd = nullptr;
    QPushButton* FDelete = nullptr;
    QList<TDisplayColumn*> FOffered;
    bool FCheckedMovesOnly;
    bool FLoading = false;
    bool FSecondLineShown = true;
};

} // namespace settingspages
