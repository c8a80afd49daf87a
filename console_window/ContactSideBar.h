#pragma once
// The contact side bar beside the directory: the "Selected Contact" tab shows the details of the contact
// selected in the active directory tab (its fields and numbers as two columns, its icons' states, notes
// and absent message). It keeps no contact: it reads the selected row's contact again whenever the
// selection moves or the list redraws that row, so an amendment the server reports shows at once.
//
// Main thread.

#include "session/ui/UnsavedContact.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomContactRepository;
class TDirectoryArea;
class TDirectoryFrame;
class TDirectoryListView;
class TNewContactTab;

// What a row of the details list holds: 0 plain text, 1 a number, 2 an e-mail address.
enum TSideBarValueKind : int32_t { svkText = 0, svkNumber = 1, svkEMail = 2 };

// It is the console's unsaved new contact (IUnsavedContact): a new contact holds changes while the Add
// Contact tab's Save button is enabled, registered for the frame's lifetime.
class TContactFrame : public QWidget, public IUnsavedContact {
public:
    explicit TContactFrame(TDirectoryArea& area, QWidget* parent = nullptr);
    ~TContactFrame() override;

    bool HasUnsavedContact() const override;
    // The side bar shown when hidden, its Add Contact tab shown and made the current one.
    void ShowUnsavedContact() override;

    QTabWidget& PageControl() const { return *FPages; }
    TNewContactTab& NewContact() const { return *FNewContact; }
    // The Add Contact tab shows while a new contact may join the active directory tab's groups.
    void DirectoryTabChanged();
    QTreeWidget& DetailsList() const { return *FList; }
    QPlainTextEdit& InformationMemo() const { return *FInfoMemo; }
    QPlainTextEdit& AbsentMemo() const { return *FAbsentMemo; }
    // The reference of the contact shown; empty when none.
    const QString& ContactRef() const { return FContactRef; }
    // The value shown for a row caption and its kind; empty when the row is not shown.
    QString ValueOf(const QString& caption) const;
    TSideBarValueKind KindOf(const QString& caption) const;
    // The icons shown, "caption: state" each.
    QStringList IconTexts() const;
    // The icons' pictures, in the order the side-bar preferences list them (empty while no contact is
    // shown); each one's accessible name is its icon column.
    const QList<QLabel*>& IconPictures() const { return FIcons; }

    // Shows the contact (nullptr: clears the details); showTab brings the tab to the front.
    void SetSelectedItem(TCustomContactRepository* contact, bool showTab);
    void ClearDetails(bool showTab);
    // Reads the selected row of the active tab again.
    void RefreshFromDirectory();
    // The active tab's selected contact shown, or the details cleared when the tab has none; changeTab:
    // the operator turned to that tab (the details come to the front and the tab's presence pictures are
    // drawn again).
    void UpdateActiveContact(bool changeTab);
    // How many times the active tab's presence pictures were drawn again that way.
    int32_t PresenceRepaints() const { return FPresenceRepaints; }
    // The selected row's contact of the active tab; nullptr when none.
    TCustomContactRepository* SelectedContact() const;
    // The kind of a row of the details list. Enter on a row, or a double click, acts on it by its kind
    // through the window's keys: a number is dialled, an address mailed.
    static TSideBarValueKind KindOfItem(const QTreeWidgetItem& item);

    // The notes and the absent message show as the side-bar preferences say; the column widths and the
    // notes' height are theirs once the operator set them.
    void UpdateNotesPanels();
    void ApplyLayout();
    QSplitter& NotesSplitter() const { return *FSplitter; }
    QWidget& NotesPanel() const { return *FNotesPanel; }

protected:
    void resizeEvent(class QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the page control's layout depends on: its size, its tab bar's size hint and whether the bar
    // shows, and the size hints it reports to the side bar (those of its pages and its bar).
    struct TPagesLayout {
        QSize Size;
        QSize TabBarHint;
        bool TabBarShown = false;
        QSize Hint;
        QSize MinimumHint;
        bool operator==(const TPagesLayout&) const = default;
    };
    TPagesLayout PagesLayout() const;
    // The page control's events that lay it out; true: the event is not passed on.
    bool PagesEvent(QEvent* event);
    // What the page control was last laid out for; none once it is to lay itself out again.
    std::optional<TPagesLayout> FPagesLayout;
    void ShowAddContactTab(bool shown);

    void RefreshPresenceColumn(TDirectoryListView& list);
    int32_t FPresenceRepaints = 0;
    // The operator's resizing is kept in the side-bar preferences (when he may change his preferences).
    void ColumnResized();
    void SplitterMoved();
    // The focused list's heading, or a focused memo's caption, takes the operator's highlight colour.
    void ControlEnterExit(QWidget* control);
    void BuildControls();
    // The details list takes the rows the side-bar preferences list, in their order.
    void UpdateRows();
    // The icons panel takes the icons the side-bar preferences list, in their order.
    void UpdateIcons();
    void FitFieldColumns();
    static void FitFieldColumn(QTreeWidget& list, int width);
    // The new contact's rows, once made (when first needed), and at each new width of its list, fit its
    // captions.
    void FitNewContactColumn();
    void Follow(TDirectoryFrame* frame);
    void SetDetails(TCustomContactRepository* contact);
    void AddInfo(int32_t row, const QString& text, TSideBarValueKind kind);

    TDirectoryArea& FArea;
    QTabWidget* FPages = nullptr;
    QWidget* FIconsPanel = nullptr;
    // One picture for each icon column listed, in their order; its hint tells the icon's state.
    QList<QLabel*> FIcons;
    QStringList FIconCaptions;
    QTreeWidget* FList = nullptr;
    QLabel* FInfoLabel = nullptr;
    QPlainTextEdit* FInfoMemo = nullptr;
    QLabel* FAbsentLabel = nullptr;
    QPlainTextEdit* FAbsentMemo = nullptr;
    QString FContactRef;
    QStringList FRowCaptions;
    QStringList FIconTexts;
    TNewContactTab* FNewContact = nullptr;
    QSplitter* FSplitter = nullptr;
    QWidget* FNotesPanel = nullptr;
    // Raised while the side bar lays itself out: its own changes are not the operator's.
    bool FApplyingLayout = false;
    // The saved notes height was applied to a laid-out splitter.
    bool FNotesHeightApplied = false;
};

// The list's presence pictures drawn again (the rest of the list stays), as the side bar has them drawn
// when the operator turns to a directory tab; false when the list shows no presence column.
bool GP_RepaintPresenceColumn(TDirectoryListView& list);

// The side bar the window docks beside the directory.
TContactFrame* GP_MakeContactSideBar(TDirectoryArea& area);
