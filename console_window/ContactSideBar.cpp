#include "console_window/ContactSideBar.h"

#include "call_handling/DialKey.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "call_lists/LampPictures.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/DrawingProcedures.h"
#include "console_window/ListViewHelper.h"
#include "console_window/MessageBoxes.h"
#include "console_window/NewContactTab.h"
#include "console_window/TextUtilities.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "directory/ContactDisplay.h"
#include "directory/DirectoryColumns.h"
#include "directory/DirectoryPreferences.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "session/model/DisplayColumn.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/DBUserPreferences.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The rows of the details list in their order, with the kind of value each holds.
struct TSideBarRow {
    const QString* Caption;
    TSideBarValueKind Kind;
};

const std::array<TSideBarRow, 36>& SideBarRows() {
    static const std::array<TSideBarRow, 36> rows{{
        {&strTITLE_TEXT, svkText},
        {&strINITIALS_TEXT, svkText},
        {&strFIRST_NAME_TEXT, svkText},
        {&strMIDDLE_NAME_TEXT, svkText},
        {&strLAST_NAME_TEXT, svkText},
        {&strEMAIL_TEXT, svkEMail},
        {&strEMAIL_2_TEXT, svkEMail},
        {&strEMAIL_3_TEXT, svkEMail},
        {&strHOME_ADDRESS_LINE_1_TEXT, svkText},
        {&strHOME_ADDRESS_LINE_2_TEXT, svkText},
        {&strHOME_ADDRESS_LINE_3_TEXT, svkText},
        {&strHOME_ADDRESS_LINE_4_TEXT, svkText},
        {&strHOME_POSTCODE_TEXT, svkText},
        {&strREGION_TEXT, svkText},
        {&strUSERFIELD1_TEXT, svkEMail},
        {&strUSERFIELD2_TEXT, svkEMail},
        {&strUSERFIELD3_TEXT, svkEMail},
        {&strUSER_PROFILE_TEXT, svkEMail},
        {&strDEVICE_NAME_TEXT, svkText},
        {&strEXT_NO_TEXT, svkNumber},
        {&strBUSINESS1_TEXT, svkNumber},
        {&strBUSINESS2_TEXT, svkNumber},
        {&strHOME_TEXT, svkNumber},
        {&strMOBILE_TEXT, svkNumber},
        {&strPAGER_TEXT, svkNumber},
        {&strFAX_TEXT, svkNumber},
        {&strJOB_TITLE_TEXT, svkText},
        {&strCOMPANY_TEXT, svkText},
        {&strDEPARTMENT_TEXT, svkText},
        {&strROOM_NAME_TEXT, svkText},
        {&strSECTION_TEXT, svkText},
        {&strLOCATION_TEXT, svkText},
        {&strCOST_CENTER_TEXT, svkText},
        {&strRRG_TEXT, svkText},
        {&strNUMBER_TEXT, svkNumber},
        {&strPHONE_TYPE_TEXT, svkNumber},
    }};
    return rows;
}

// The rows the side-bar preferences list, in their order (a field the list has no row for is left out);
// every row while they list none.
std::vector<const TSideBarRow*> ListedRows(TDirectoryArea& area) {
    std::vector<const TSideBarRow*> listed;
    TDirectoryPreferences* preferences = area.Sources().Preferences ? area.Sources().Preferences() : nullptr;
    if (preferences && preferences->XMLPreferences) {
        const TNotifyChangeList& fields = preferences->XMLPreferences->ContactSideBar->DataFields;
        for (int i = 0; i < fields.Count(); ++i) {
            const auto* column = dynamic_cast<const TDisplayColumn*>(fields.Items(i));
            if (!column) continue;
            for (const TSideBarRow& row : SideBarRows())
                if (*row.Caption == column->Caption &&
                    std::find(listed.begin(), listed.end(), &row) == listed.end())
                    listed.push_back(&row);
        }
    }
    if (listed.empty())
        for (const TSideBarRow& row : SideBarRows())
            listed.push_back(&row);
    return listed;
}

// The icon columns of the icons panel, in their order.
const std::array<const QString*, 7>& SideBarIcons() {
    static const std::array<const QString*, 7> icons{
        &strICON_CALENDAR_TEXT,         &strICON_ALTERNATES_TEXT,  &strICON_PHONE_STATUS_TEXT,
        &strICON_DEFAULT_PRESENCE_TEXT, &strQUORVEL_PRESENCE_TEXT, &strICON_WHISPER_PAGE_TEXT,
        &strICON_INFORMATION_TEXT};
    return icons;
}

// The icons the side-bar preferences list, in their order (a column that is no side-bar icon is left out);
// every icon while they list none.
QStringList ListedIcons(TDirectoryArea& area) {
    QStringList listed;
    TDirectoryPreferences* preferences = area.Sources().Preferences ? area.Sources().Preferences() : nullptr;
    if (preferences && preferences->XMLPreferences) {
        const TNotifyChangeList& fields = preferences->XMLPreferences->ContactSideBar->IconFields;
        for (int i = 0; i < fields.Count(); ++i) {
            const auto* column = dynamic_cast<const TDisplayColumn*>(fields.Items(i));
            if (!column || listed.contains(column->Caption)) continue;
            for (const QString* caption : SideBarIcons())
                if (*caption == column->Caption) listed << *caption;
        }
    }
    if (listed.isEmpty())
        for (const QString* caption : SideBarIcons())
            listed << *caption;
    return listed;
}

// The side-bar preferences of the operator's directory preferences; nullptr while he has none.
TXMLDirectoryPreferences::TContactSideBar* SideBarPreferences(TDirectoryArea& area) {
    TDirectoryPreferences* preferences = area.Sources().Preferences ? area.Sources().Preferences() : nullptr;
    if (!preferences || !preferences->XMLPreferences) return nullptr;
    return &*preferences->XMLPreferences->ContactSideBar;
}

// The hint of an icon: what its state is, in the words of its kind; the notes icon gives the notes and the
// absent message. The server presence and whisper page icons have none.
QString IconHint(const TCustomContactRepository& contact, const QString& caption, const QString& state) {
    QString hint;
    if (caption == strICON_CALENDAR_TEXT) {
        hint = strCALENDAR_TEXT + QStringLiteral(": ") + state;
    } else if (caption == strICON_ALTERNATES_TEXT) {
        hint = state;
    } else if (caption == strICON_DEFAULT_PRESENCE_TEXT) {
        hint = strPRESENCE_TEXT + QStringLiteral(": ") + state;
    } else if (caption == strICON_PHONE_STATUS_TEXT) {
        hint = strPHONE_STATUS_TEXT + QStringLiteral(": ") + state;
    } else if (caption == strICON_INFORMATION_TEXT) {
        const QString lineBreak = QStringLiteral("\r\n");
        if (!contact.Notes.trimmed().isEmpty()) {
            hint = strHINT_INFORMATION_DESC + lineBreak + contact.Notes;
            if (!contact.AbsentMessage.trimmed().isEmpty()) hint += lineBreak;
        }
        if (!contact.AbsentMessage.trimmed().isEmpty())
            hint += lineBreak + strHINT_ABSENT_MESSAGE_DESC + lineBreak + contact.AbsentMessage;
    }
    return GP_TrimLineBreaks(hint);
}

// Whether the operator may change his preferences (the layout he gives the side bar is then kept).
bool PreferencesMayChange() {
    return G_LocalEnvironment && G_LocalEnvironment->PreferencesRight;
}

constexpr int kKindRole = Qt::UserRole + 1;
// The kind of value the row holds, whatever its value now is (on the caption column).
constexpr int kRowKindRole = Qt::UserRole + 2;

void SideBarLog(const char* procedure, const QString& message) {
    GP_LogException(QStringLiteral("\"TContactFrame.%1\",\"%2\"").arg(QLatin1String(procedure), message));
}

} // namespace

TContactFrame::TContactFrame(TDirectoryArea& area, QWidget* parent) : QWidget(parent), FArea(area) {
    setObjectName(QStringLiteral("ContactSidebarFrameX"));
    BuildControls();
    GP_RegisterServiceIfAbsent<IUnsavedContact>(this);
    // The tabs the area has now, and those it makes later (they join the page control).
    for (int page = 0; page < FArea.Pages().count(); ++page)
        Follow(dynamic_cast<TDirectoryFrame*>(FArea.Pages().widget(page)));
    connect(&FArea.Pages(), &QTabWidget::currentChanged, this, [this](int page) {
        Follow(dynamic_cast<TDirectoryFrame*>(FArea.Pages().widget(page)));
        RefreshFromDirectory();
        DirectoryTabChanged();
    });
    DirectoryTabChanged();
    ClearDetails(false);
    // The runtime events thread brings the active tab's selected contact into the side bar: after a tab
    // change (the tab brought to the front), and after contact changes that keep the tab.
    for (const bool changeTab : {true, false})
        GP_RegisterRuntimeEventHandler(
            changeTab ? retUpdateContactSidePanelChangeTab : retUpdateContactSidePanelNoChangeTab,
            [this, changeTab](TRuntimeEventsThread&, TRuntimeEventItem&) { UpdateActiveContact(changeTab); });
}

void TContactFrame::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("ContactDetailsPageControl"));
    layout->addWidget(FPages);

    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("ContactDetailsTabSheet"));
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(2, 2, 2, 2);
    FIconsPanel = new QWidget(sheet);
    FIconsPanel->setObjectName(QStringLiteral("ContactIconsPanel"));
    FIconsPanel->setMinimumHeight(34);
    auto* iconsLayout = new QHBoxLayout(FIconsPanel);
    iconsLayout->setContentsMargins(5, 0, 5, 0);
    iconsLayout->setSpacing(5);
    iconsLayout->addStretch(1);
    UpdateIcons();
    sheetLayout->addWidget(FIconsPanel);

    auto* splitter = FSplitter = new QSplitter(Qt::Vertical, sheet);
    splitter->setObjectName(QStringLiteral("ContactTopAndBottomPanelSplitter"));
    FList = new QTreeWidget(splitter);
    FList->setObjectName(QStringLiteral("ContactDetailsListView"));
    FList->setColumnCount(2);
    FList->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("Value")});
    FList->header()->setSectionsClickable(false);
    FList->header()->setStretchLastSection(true);
    FList->setTextElideMode(Qt::ElideRight);
    FList->setRootIsDecorated(false);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setAlternatingRowColors(false);
    UpdateRows();

    auto* notes = FNotesPanel = new QWidget(splitter);
    notes->setObjectName(QStringLiteral("ContactAllNotesPanel"));
    notes->setAutoFillBackground(true);
    auto* notesLayout = new QVBoxLayout(notes);
    notesLayout->setContentsMargins(2, 2, 2, 2);
    FInfoLabel = new QLabel(QStringLiteral("Contact Information:"), notes);
    FInfoLabel->setObjectName(QStringLiteral("ContactInfoLabel"));
    FInfoMemo = new QPlainTextEdit(notes);
    FInfoMemo->setObjectName(QStringLiteral("ContactInfoMemo"));
    FInfoMemo->setReadOnly(true);
    FAbsentLabel = new QLabel(QStringLiteral("Absent Message:"), notes);
    FAbsentLabel->setObjectName(QStringLiteral("AbsentLabel"));
    FAbsentMemo = new QPlainTextEdit(notes);
    FAbsentMemo->setObjectName(QStringLiteral("AbsentMsgMemo"));
    FAbsentMemo->setReadOnly(true);
    for (QWidget* part : {static_cast<QWidget*>(FInfoLabel), static_cast<QWidget*>(FInfoMemo),
                          static_cast<QWidget*>(FAbsentLabel), static_cast<QWidget*>(FAbsentMemo)})
        notesLayout->addWidget(part);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    sheetLayout->addWidget(splitter, 1);
    FPages->addTab(sheet, QStringLiteral("Selected Contact"));
    FNewContact = new TNewContactTab(FArea);
    FPages->addTab(FNewContact, QStringLiteral("Add Contact"));
    // A narrow side bar shortens the tabs' captions instead of hiding one behind scroll buttons.
    FPages->tabBar()->setUsesScrollButtons(false);
    FPages->tabBar()->setElideMode(Qt::ElideRight);

    FNewContact->ShowTab = [this](bool addTab) { FPages->setCurrentIndex(addTab ? 1 : 0); };
    FNewContact->OnContentsMade = [this] { FitNewContactColumn(); };
    // The widths and the notes' height the operator gives the side bar are kept.
    connect(FList->header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column == 0 || !FList->header()->stretchLastSection()) ColumnResized();
    });
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
    for (QWidget* control :
         {static_cast<QWidget*>(FList), static_cast<QWidget*>(FInfoMemo), static_cast<QWidget*>(FAbsentMemo),
          static_cast<QWidget*>(FNewContact->ListWidget()),
          static_cast<QWidget*>(&FNewContact->InformationMemo()),
          static_cast<QWidget*>(&FNewContact->AbsentMemo())})
        control->installEventFilter(this);
    FPages->installEventFilter(this);
    // Turning to Add Contact: an untouched new contact may start from the selected call.
    connect(FPages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page != 1) return;
        FNewContact->PrefillFromCall();
        FNewContact->DetailsList().setFocus();
    });
}

void TContactFrame::FitNewContactColumn() {
    // The list is given its place in the side bar only when its tab first shows: it is fitted whenever its
    // width changes, so that its captions take the room it has then.
    FApplyingLayout = true;
    FitFieldColumn(*FNewContact->ListWidget(), FNewContact->ListWidget()->width());
    FApplyingLayout = false;
}

TContactFrame::~TContactFrame() {
    GP_RegisterRuntimeEventHandler(retUpdateContactSidePanelChangeTab, nullptr);
    GP_RegisterRuntimeEventHandler(retUpdateContactSidePanelNoChangeTab, nullptr);
    GP_UnregisterService<IUnsavedContact>(this);
}

void TContactFrame::UpdateActiveContact(bool changeTab) {
    GP_CatchLogContinue("GP_UpdateContactFrameActiveContact", [&] {
        TDirectoryFrame* frame = FArea.ActiveFrame();
        if (!frame) {
            ClearDetails(changeTab);
            return;
        }
        SetSelectedItem(SelectedContact(), changeTab);
        if (changeTab) RefreshPresenceColumn(frame->ListView());
    });
}

void TContactFrame::RefreshPresenceColumn(TDirectoryListView& list) {
    if (GP_RepaintPresenceColumn(list)) ++FPresenceRepaints;
}

bool GP_RepaintPresenceColumn(TDirectoryListView& list) {
    // The presence pictures of the tab's rows are drawn again, the rest of the list stays.
    const std::vector<TListColumn>& columns = list.Model().Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].Line1 || columns[i].Line1->Caption != strICON_DEFAULT_PRESENCE_TEXT) continue;
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"GP_RefreshAnyDirectory\",\"Updating ") +
                             strICON_DEFAULT_PRESENCE_TEXT + QStringLiteral("\" items: ") +
                             QString::number(list.Model().rowCount()));
        QHeaderView* header = list.header();
        const int logical = int(i);
        list.viewport()->update(QRect(header->sectionViewportPosition(logical), 0,
                                      header->sectionSize(logical), list.viewport()->height()));
        return true;
    }
    return false;
}

bool TContactFrame::HasUnsavedContact() const {
    return FNewContact->SaveButton().isEnabled();
}

void TContactFrame::ShowUnsavedContact() {
    if (QAction* view = window()->findChild<QAction*>(QStringLiteral("ViewContactDetailsPanelAction"));
        view && view->isCheckable() && !view->isChecked())
        view->trigger();
    ShowAddContactTab(true);
    FPages->setCurrentIndex(1);
}

void TContactFrame::DirectoryTabChanged() {
    const bool shown = FNewContact->DirectoryTabChanged();
    if (!shown && FPages->currentIndex() == 1) FPages->setCurrentIndex(0);
    ShowAddContactTab(shown);
}

void TContactFrame::ShowAddContactTab(bool shown) {
    // Only a change: the page control lays itself out and draws itself again whenever a tab is shown or
    // hidden, and the tab is looked at with every change of the selected contact's row.
    if (FPages->isTabVisible(1) == shown) return;
    FPages->setTabVisible(1, shown);
    FPagesLayout.reset();
}

void TContactFrame::Follow(TDirectoryFrame* frame) {
    if (!frame || frame->property("followedBySideBar").toBool()) return;
    frame->setProperty("followedBySideBar", true);
    TDirectoryListView& view = frame->ListView();
    connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { RefreshFromDirectory(); });
    // A row drawn again may show a contact the server changed; a list shown anew may no longer hold it.
    // Only the selected contact's row matters here: lamps and presence redraw other rows in view many
    // times a second, and rebuilding the details for each would redraw the whole side bar with them.
    connect(&view.Model(), &QAbstractItemModel::dataChanged, this,
            [this, list = &view](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (list->ChangeReachesSelection(topLeft.row(), bottomRight.row())) RefreshFromDirectory();
            });
    connect(&view.Model(), &QAbstractItemModel::modelReset, this, [this] { RefreshFromDirectory(); });
}

TCustomContactRepository* TContactFrame::SelectedContact() const {
    TDirectoryFrame* frame = FArea.ActiveFrame();
    if (!frame) return nullptr;
    return frame->ListView().Model().ContactAt(frame->ListView().SelectedRow());
}

void TContactFrame::UpdateRows() {
    GP_CatchLogContinue("TContactFrame.UpdateDisplayedFields", [&] {
        const std::vector<const TSideBarRow*> rows = ListedRows(FArea);
        QStringList captions;
        for (const TSideBarRow* row : rows)
            captions << *row->Caption;
        if (captions == FRowCaptions && FList->topLevelItemCount() == captions.size()) return;
        FRowCaptions = captions;
        FList->clear();
        for (const TSideBarRow* row : rows) {
            auto* item = new QTreeWidgetItem(FList, {*row->Caption, QString()});
            item->setData(0, kRowKindRole, int(row->Kind));
            item->setData(1, kKindRole, int(svkText));
        }
        if (FNewContact) FitFieldColumns();
    });
}

void TContactFrame::UpdateIcons() {
    GP_CatchLogContinue("TContactFrame.UpdateDisplayedFields", [&] {
        const QStringList captions = ListedIcons(FArea);
        if (captions == FIconCaptions) return;
        FIconCaptions = captions;
        qDeleteAll(FIcons);
        FIcons.clear();
        // Each icon keeps its place, pictured or not, so the icons stand where they stood for the last
        // contact; the stretch after them stays last.
        auto* iconsLayout = static_cast<QHBoxLayout*>(FIconsPanel->layout());
        for (const QString& caption : captions) {
            auto* icon = new QLabel(FIconsPanel);
            icon->setObjectName(QStringLiteral("ContactIcon"));
            icon->setAccessibleName(caption);
            icon->setMinimumSize(16, 16);
            icon->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            iconsLayout->insertWidget(int(FIcons.size()), icon);
            FIcons << icon;
        }
    });
}

void TContactFrame::RefreshFromDirectory() {
    DirectoryTabChanged();
    UpdateRows();
    UpdateIcons();
    UpdateNotesPanels();
    ApplyLayout();
    TCustomContactRepository* contact = SelectedContact();
    if (contact)
        SetSelectedItem(contact, false);
    else
        ClearDetails(false);
}

void TContactFrame::SetSelectedItem(TCustomContactRepository* contact, bool showTab) {
    if (!contact) {
        ClearDetails(showTab);
        return;
    }
    try {
        FContactRef = contact->ContactRef;
        SetDetails(contact);
        if (showTab) FPages->setCurrentIndex(0);
    } catch (const std::exception& e) {
        SideBarLog("SetSelectedItem", QString::fromLocal8Bit(e.what()));
    }
}

void TContactFrame::ClearDetails(bool showTab) {
    FContactRef.clear();
    SetDetails(nullptr);
    if (showTab) FPages->setCurrentIndex(0);
}

void TContactFrame::AddInfo(int32_t row, const QString& text, TSideBarValueKind kind) {
    if (row < 0 || row >= FList->topLevelItemCount()) return;
    // A number without digits and an address that is not one are shown as plain text.
    if (kind == svkNumber && ReturnNumericOnlyString(text).isEmpty()) kind = svkText;
    if (kind == svkEMail && !GP_ValidEmail(text.trimmed())) kind = svkText;
    QTreeWidgetItem* item = FList->topLevelItem(row);
    // The item takes only what differs: each change it takes draws its row again.
    if (item->text(1) != text) item->setText(1, text);
    if (item->data(1, kKindRole).toInt() != int(kind)) item->setData(1, kKindRole, int(kind));
    // A number that can be dialled and an address that can be mailed stand out.
    QFont font = FList->font();
    font.setBold(kind != svkText);
    if (item->font(1) != font) item->setFont(1, font);
}

namespace {

void ShowPlainText(QPlainTextEdit& memo, const QString& text) {
    if (memo.toPlainText() != text) memo.setPlainText(text);
}

void ShowIcon(QLabel& icon, const QPixmap& picture, const QString& text, const QString& hint) {
    if (picture.isNull()) {
        // A label that shows a picture keeps it through a text it already has (none): cleared first.
        if (!icon.pixmap().isNull() || icon.text() != text) {
            icon.clear();
            icon.setText(text);
        }
    } else if (icon.pixmap().cacheKey() != picture.cacheKey()) {
        icon.setPixmap(picture);
    }
    if (icon.toolTip() != hint) icon.setToolTip(hint);
}

} // namespace

// The contact's values: its downloaded details for an in-memory contact, the row read from the database
// for a database contact; the lists ask the same display for their cells. The parts take only what
// differs from what they show: the selected contact's row is drawn again with every change of its lamp
// or presence, and the side bar is drawn again only where it shows something new.
void TContactFrame::SetDetails(TCustomContactRepository* contact) {
    GP_CatchLogContinue("TContactFrame.SetDetails", [&] {
        FIconTexts.clear();
        const bool shown = contact != nullptr;
        for (QWidget* part : {static_cast<QWidget*>(FList), static_cast<QWidget*>(FInfoMemo),
                              static_cast<QWidget*>(FAbsentMemo), static_cast<QWidget*>(FInfoLabel),
                              static_cast<QWidget*>(FAbsentLabel)})
            part->setEnabled(shown);
        QWidget* notes = FInfoMemo->parentWidget();
        if (!contact) {
            for (int32_t row = 0; row < FList->topLevelItemCount(); ++row)
                AddInfo(row, QString(), svkText);
            ShowPlainText(*FInfoMemo, QString());
            ShowPlainText(*FAbsentMemo, QString());
            for (QLabel* icon : FIcons)
                ShowIcon(*icon, QPixmap(), QString(), QString());
            notes->setPalette(QPalette());
            FList->clearSelection();
            return;
        }
        const TContactRowDisplay display(*contact);
        for (int32_t row = 0; row < FList->topLevelItemCount(); ++row) {
            const QTreeWidgetItem& item = *FList->topLevelItem(row);
            const QString caption = item.text(0);
            QString value;
            if (caption == strDEVICE_NAME_TEXT) {
                const TPhoneDisplayObject* extension = contact->Phones().Phone(ntINTNL);
                if (extension && extension->RID().compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
                    value = extension->RID();
            } else if (const TPhoneDisplayObject* phone = display.GetPhoneByTypeText(caption)) {
                value = phone->Number();
            } else {
                value = display.GetColumnText(caption);
            }
            AddInfo(row, value, TSideBarValueKind(item.data(0, kRowKindRole).toInt()));
        }
        ShowPlainText(*FInfoMemo, contact->Notes);
        ShowPlainText(*FAbsentMemo, contact->AbsentMessage);
        for (int index = 0; index < FIcons.size(); ++index) {
            const QString& caption = FIconCaptions[index];
            const QString state = display.GetIconColumnText(caption);
            const int32_t image = display.GetIconColumnImageIndex(caption);
            QLabel* icon = FIcons[index];
            if (image < 0 && state.isEmpty()) {
                ShowIcon(*icon, QPixmap(), QString(), QString());
                continue;
            }
            const QString hint = IconHint(*contact, caption, state);
            if (!hint.isEmpty()) FIconTexts << hint;
            // The pictures the directory rows draw: the phone's lamp, the main list's for the others.
            const QPixmap picture = image < 0                              ? QPixmap()
                                    : caption == strICON_PHONE_STATUS_TEXT ? GP_LampPicture(image, false)
                                                                           : GP_MainPicture(image);
            ShowIcon(*icon, picture, state, hint);
        }
        QPalette palette;
        const int32_t colour = display.GetInformationColour();
        if (colour != kNoInformationColour)
            palette.setColor(QPalette::Window,
                             QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
        notes->setPalette(palette);
    });
}

QString TContactFrame::ValueOf(const QString& caption) const {
    for (int row = 0; row < FList->topLevelItemCount(); ++row)
        if (FList->topLevelItem(row)->text(0) == caption) return FList->topLevelItem(row)->text(1);
    return QString();
}

TSideBarValueKind TContactFrame::KindOf(const QString& caption) const {
    for (int row = 0; row < FList->topLevelItemCount(); ++row)
        if (FList->topLevelItem(row)->text(0) == caption)
            return TSideBarValueKind(FList->topLevelItem(row)->data(1, kKindRole).toInt());
    return svkText;
}

QStringList TContactFrame::IconTexts() const {
    return FIconTexts;
}

TSideBarValueKind TContactFrame::KindOfItem(const QTreeWidgetItem& item) {
    return TSideBarValueKind(item.data(1, kKindRole).toInt());
}

void TContactFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitFieldColumns();
    ApplyLayout();
}

void TContactFrame::UpdateNotesPanels() {
    GP_CatchLogContinue("TContactFrame.UpdateNotesPanels", [&] {
        // Without side-bar preferences of his own the operator sees both.
        const auto* bar = SideBarPreferences(FArea);
        const bool notes = !bar || bar->NotesVisible();
        const bool absent = !bar || bar->AbsentVisible();
        FInfoLabel->setVisible(notes);
        FInfoMemo->setVisible(notes);
        FAbsentLabel->setVisible(absent);
        FAbsentMemo->setVisible(absent);
        FNotesPanel->setVisible(notes || absent);
        FNewContact->UpdateNotesPanels(notes, absent);
    });
}

void TContactFrame::ApplyLayout() {
    const auto* bar = SideBarPreferences(FArea);
    if (!bar) return;
    FApplyingLayout = true;
    GP_CatchLogContinue("TContactFrame.ApplyLayout", [&] {
        if (bar->FieldColWidth() > 0 && FList->columnWidth(0) != bar->FieldColWidth())
            FList->setColumnWidth(0, bar->FieldColWidth());
        if (bar->ValueColWidth() > 0) {
            FList->header()->setStretchLastSection(false);
            if (FList->columnWidth(1) != bar->ValueColWidth()) FList->setColumnWidth(1, bar->ValueColWidth());
        }
        // The notes' height once the splitter is laid out, the list keeping some room.
        const QList<int> sizes = FSplitter->sizes();
        const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
        if (bar->NotesHeight() > 0 && total > 0 && !FNotesPanel->isHidden()) {
            const int height =
                std::min(bar->NotesHeight(), std::max(total - FList->fontMetrics().height() * 3, 0));
            if (sizes[1] != height) FSplitter->setSizes({total - height, height});
        }
    });
    FApplyingLayout = false;
}

void TContactFrame::ColumnResized() {
    if (FApplyingLayout || !PreferencesMayChange()) return;
    auto* bar = SideBarPreferences(FArea);
    if (!bar) return;
    GP_CatchLogContinue("TContactFrame.ContactDetailsListViewColumnResize", [&] {
        // Both widths in one update of the preferences.
        bar->Owner->SetXMLBulkUpdate(true);
        bar->SetFieldColWidth(FList->columnWidth(0));
        bar->SetValueColWidth(FList->columnWidth(1));
        bar->Owner->SetXMLBulkUpdate(false);
    });
}

void TContactFrame::SplitterMoved() {
    if (FApplyingLayout || !PreferencesMayChange()) return;
    auto* bar = SideBarPreferences(FArea);
    if (!bar) return;
    GP_CatchLogContinue("TContactFrame.ContactTopAndBottomPanelSplitterMoved",
                        [&] { bar->SetNotesHeight(FNotesPanel->height()); });
}

TContactFrame::TPagesLayout TContactFrame::PagesLayout() const {
    return {FPages->size(), FPages->tabBar()->sizeHint(), FPages->tabBar()->isVisibleTo(FPages),
            FPages->sizeHint(), FPages->minimumSizeHint()};
}

bool TContactFrame::PagesEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest: {
        // A page's layout asks the page control to lay itself out again whenever any of its parts asks to
        // be placed again, such as an icon taking the picture of a contact's new lamp or presence. The
        // page control then draws itself and all it holds again, and asks the side bar and the window to
        // lay themselves out in turn. While nothing it places or reports to them changed since it was last
        // laid out, it keeps its layout.
        if (!FPages->isVisible()) return false;
        const TPagesLayout layout = PagesLayout();
        if (layout == FPagesLayout) return true;
        FPagesLayout = layout;
        return false;
    }
    case QEvent::Resize:
    case QEvent::Show:
        // The page control lays itself out for them; the next request is let through and tells what it was
        // laid out for. The size hints are not asked for here: asking a hidden page for them before it is
        // laid out would keep them as they stand now.
        FPagesLayout.reset();
        return false;
    default:
        return false;
    }
}

bool TContactFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FPages) return PagesEvent(event) || QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Resize && watched == FNewContact->ListWidget() && FNewContact->HasContents())
        FitNewContactColumn();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        if (auto* control = qobject_cast<QWidget*>(watched)) ControlEnterExit(control);
    return QWidget::eventFilter(watched, event);
}

void TContactFrame::ControlEnterExit(QWidget* control) {
    GP_CatchLogContinue("TContactFrame.ControlEnterExit", [&] {
        if (!G_DBUserPreferences || !G_DBUserPreferences->ChangeSelectedSectionColour) return;
        const QColor colour = GP_SelectedSectionTextColour(
            true, control->hasFocus(),
            GP_ColourOf(G_DBUserPreferences->SelectedSectionColour, control->palette()),
            QApplication::palette().color(QPalette::Active, QPalette::WindowText));
        const auto paint = [&](QWidget* part, QPalette::ColorRole role) {
            QPalette palette = part->palette();
            palette.setColor(role, colour);
            part->setPalette(palette);
        };
        if (auto* list = qobject_cast<QTreeWidget*>(control)) {
            // Not while one of the new contact's fields is being edited over the list.
            if (list == FNewContact->ListWidget() && FNewContact->Helper().Editing()) return;
            paint(list->header(), QPalette::ButtonText);
            return;
        }
        // A memo's caption: the label just above it.
        QLabel* label = control == FInfoMemo     ? FInfoLabel
                        : control == FAbsentMemo ? FAbsentLabel
                        : control == &FNewContact->InformationMemo()
                            ? FNewContact->findChild<QLabel*>(QStringLiteral("NewContactInfoLabel"))
                        : control == &FNewContact->AbsentMemo()
                            ? FNewContact->findChild<QLabel*>(QStringLiteral("NewContactAbsentLabel"))
                            : nullptr;
        if (label) paint(label, QPalette::WindowText);
    });
}

void TContactFrame::FitFieldColumns() {
    // The captions take their width, at most half the list's; the values take the rest. A narrow side bar
    // shortens the longest captions rather than hiding the values. A width the operator gave the details
    // list stays.
    const auto* bar = SideBarPreferences(FArea);
    const bool kept = bar && bar->FieldColWidth() > 0;
    FApplyingLayout = true;
    if (!kept) FitFieldColumn(*FList, FList->width());
    FApplyingLayout = false;
    // The new contact's list once it has its rows.
    if (FNewContact->HasContents()) FitNewContactColumn();
}

void TContactFrame::FitFieldColumn(QTreeWidget& list, int width) {
    int caption = 0;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        caption = std::max(caption, list.fontMetrics().horizontalAdvance(list.topLevelItem(row)->text(0)));
    list.setColumnWidth(0, std::min(caption + 16, std::max(width / 2, 40)));
}

TContactFrame* GP_MakeContactSideBar(TDirectoryArea& area) {
    return new TContactFrame(area);
}
