/*
 * Shows a contact's presence, phone state, notes and alternate numbers, with a list of buttons
 * choosing the page on display. SetEnvironment stores the subject and mode, and ShowSubject
 * derives FPages, the ordered page numbers from which the button rows are built. Row n of the list
 * stands for FPages[n], so the two have to change together; RebuildButtons brings the list back in
 * line. Later status changes come through FollowContactPresence or UpdatePresenceStatus, which
 * first add or remove pages and then refresh the one source. FInitialising separates selections
 * made by code from the user's own, which FUserChose remembers.
 */
#include "dialogs/PresenceSetWarningForm.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "core/gui/CalendarViewer.h"
#include "dialogs/CalendarFrame.h"
#include "dialogs/PresenceStatusFrames.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"
#include "settings/QelStartupConfigU.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The position in kPresenceSourceOrder serves as the sort key. A page that is not in the order
// gets the order's length and so ranks behind the listed ones.
int32_t PresenceSourceRank(int32_t page) {
    const auto* it = std::find(kPresenceSourceOrder.begin(), kPresenceSourceOrder.end(), page);
    return int32_t(it - kPresenceSourceOrder.begin());
}

// A source's page number is its driver type, 0 or higher. The summary, phone and notes constants
// therefore have to be negative, or they would be used as indexes into the status array.
bool IsPresenceSourcePage(int32_t page) {
    return page >= 0;
}

constexpr int kButtonIconSize = 16;
// The item data role that carries the status text from RefreshButtonRow to the delegate and to
// ButtonStatusText.
constexpr int kButtonStatusRole = Qt::UserRole + 1;

// A button row: its caption on the first line, and for a source or the phone the picture and text of
// its status on the second.
class TPresenceButtonDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        // The highlight colours need both selection and focus; a selected row in an unfocused list
        // falls back to the button colour, so the chosen page stays visible while the focus is
        // elsewhere.
        const bool focused = option.widget && option.widget->hasFocus();
        const QColor fill = selected && focused ? option.palette.color(QPalette::Highlight)
                            : selected          ? option.palette.color(QPalette::Button)
                                                : option.palette.color(QPalette::Base);
        painter->fillRect(option.rect, fill);
        painter->setPen(
            option.palette.color(selected && focused ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics metrics(option.font);
        const QRect inner = option.rect.adjusted(4, 4, -4, -4);
        painter->drawText(QRect(inner.left(), inner.top(), inner.width(), metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        const QString status = index.data(kButtonStatusRole).toString();
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // Rows without status and picture, such as the summary and the notes, end after the
        // caption.
        if (status.isEmpty() && icon.isNull()) return;
        // The positions have to fit the height from sizeHint. With a text height of 16 a row is 16
        // + 16 + 12 = 44 high; the second line starts at 4 + 16 + 2 = 22 and ends at 38, inside
        // the row.
        const int top = inner.top() + metrics.height() + 2;
        icon.paint(painter, QRect(inner.left(), top, kButtonIconSize, kButtonIconSize));
        const QRect text(inner.left() + kButtonIconSize + 4, top, inner.width() - kButtonIconSize - 4,
                         kButtonIconSize);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(status, Qt::ElideRight, text.width()));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The icon size plus the text height plus 12.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     kButtonIconSize + QFontMetrics(option.font).height() + 12);
    }
};

// A summary panel's picture sits inside its text label, left of the text: hiding the panel hides both.
QLabel* SummaryPicture(QLabel* text) {
    auto* picture = new QLabel(text);
    picture->setFixedSize(kButtonIconSize, kButtonIconSize);
    picture->move(0, 2);
    // The left margin of 16 + 4 = 20 pixels keeps the label's text clear of the picture lying on
    // it.
    text->setContentsMargins(kButtonIconSize + 4, 0, 0, 0);
    // 5 pixels higher than the taller of its picture and text.
    text->setMinimumHeight(std::max(kButtonIconSize, text->fontMetrics().height()) + 5);
    return picture;
}

// A null picture is passed through, since there is nothing to scale; others are fitted into 16 by
// 16 with their proportions kept.
QPixmap SmallPicture(const QPixmap& picture) {
    return picture.isNull() ? picture
                            : picture.scaled(kButtonIconSize, kButtonIconSize, Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation);
}

QPlainTextEdit* WarningNotesMemo(QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    return memo;
}

} // namespace

// Phone comes first, then the sources in their fixed order whatever the order of the argument, and
// the notes last. Phone and calendar give Summary, Phone, Calendar, Notes; the phone alone gives
// Phone, Notes; neither gives just Notes.
QList<int32_t> GP_PresenceWarningPages(bool phone, const QList<TDriverType>& applicable) {
    QList<int32_t> pages;
    if (phone) pages << kPresencePhonePage;
    for (TDriverType source : kPresenceSourceOrder)
        if (applicable.contains(source)) pages << source;
    // Counted before the notes are added, so the notes never bring about a summary on their own.
    if (pages.size() >= 2) pages.prepend(kPresenceSummaryPage);
    pages << kPresenceNotesPage;
    return pages;
}

// With a summary in front, the VIOC role starts on row 1, the first real page, and others on the
// summary. Without one, both start on row 0.
int32_t GP_PresenceWarningFirstSelection(const QList<int32_t>& pages, bool viocRole) {
    if (!pages.isEmpty() && pages.first() == kPresenceSummaryPage)
        return viocRole && pages.size() > 1 ? 1 : 0;
    return 0;
}

// Edits the page list in place and returns the row to select afterwards. Nothing changes when the
// list already agrees with applies.
int32_t GP_PresenceWarningSourceChanged(QList<int32_t>& pages, TDriverType source, bool applies,
                                        int32_t selected, bool userChose) {
    const int32_t at = int32_t(pages.indexOf(source));
    if (applies == (at >= 0)) return selected;
    if (!applies) {
        pages.removeAt(at);
        // The row number is kept and only limited to the new last row. With four pages and row 3
        // selected, removing a source leaves three pages and selects row 2, still the notes.
        return std::min<int32_t>(selected, int32_t(pages.size()) - 1);
    }
    // A source arriving later brings the summary with it, even as the only source. The new front
    // row moves the existing selection down by one.
    if (pages.isEmpty() || pages.first() != kPresenceSummaryPage) {
        pages.prepend(kPresenceSummaryPage);
        ++selected;
    }
    // Searching from 1 skips the summary; the phone and lower-ranked sources are passed, and the
    // notes stop the search. Example: Notes alone with row 0 selected becomes Summary, Notes with
    // row 1, then the calendar goes in at 1. If the user had chosen, row 2 is returned and the
    // notes stay selected; otherwise row 0, the summary.
    int32_t insertAt = 1;
    while (insertAt < pages.size() && (pages[insertAt] == kPresencePhonePage ||
                                       (IsPresenceSourcePage(pages[insertAt]) &&
                                        PresenceSourceRank(pages[insertAt]) < PresenceSourceRank(source))))
        ++insertAt;
    pages.insert(insertAt, source);
    if (userChose) return selected >= insertAt ? selected + 1 : selected;
    return 0;
}

// For "Ann" with the status text "Busy" the text is "Ann - [Busy]". The alternates-only mode
// leaves the status out, and each mode but the presence warning puts the result into the
// alternate-numbers phrase.
QString GP_PresenceWarningCaption(const QString& displayName, const QString& defaultStatusText,
                                  TPresenceWarningMode mode) {
    QString text = displayName;
    if (!defaultStatusText.isEmpty() && mode != pwmAlternatesOnly)
        text += QStringLiteral(" - [") + defaultStatusText + QLatin1Char(']');
    if (mode == pwmPresenceWarning) return text;
    // replace() works in place, so it is given a copy to leave the shared text unchanged.
    return QString(strALTERNATE_NUMBERS_FOR).replace(QStringLiteral("%s"), text);
}

TPresenceSetWarningForm::TPresenceSetWarningForm(QWidget* parent) : QDialog(parent) {
    WarningLabel =
        new QLabel(QStringLiteral("The person you are trying to call has a presence status set."), this);
    PresenceLabel = new QLabel(this);
    ButtonsListView = new QListWidget(this);
    ButtonsListView->setFixedWidth(190);
    // The width at the original font, kept as the base to which SetupFont adds.
    FButtonsWidth = ButtonsListView->width();
    ButtonsListView->setItemDelegate(new TPresenceButtonDelegate(ButtonsListView));
    PresencePageControl = new QStackedWidget(this);

    FSummaryPage = new QWidget(PresencePageControl);
    auto* summary = new QVBoxLayout(FSummaryPage);
    PhoneSummaryText = new QLabel(FSummaryPage);
    PhoneSummaryText->hide();
    PhoneSummaryImage = SummaryPicture(PhoneSummaryText);
    summary->addWidget(PhoneSummaryText);
    for (TDriverType source : kPresenceSourceOrder) {
        SummaryTexts[source] = new QLabel(FSummaryPage);
        SummaryImages[source] = SummaryPicture(SummaryTexts[source]);
        summary->addWidget(SummaryTexts[source]);
    }
    summary->addStretch();
    PresencePageControl->addWidget(FSummaryPage);
    FPhonePage = new QWidget(PresencePageControl);
    BuildPhonePage();
    PresencePageControl->addWidget(FPhonePage);
    for (TDriverType source : kPresenceSourceOrder) {
        SourceFrames[source] = new TPresenceStatusROFrame(PresencePageControl);
        PresencePageControl->addWidget(SourceFrames[source]);
    }
    // The calendar's page is its week, not a status frame.
    CalendarFrame = new TCalendarFrame(PresencePageControl);
    PresencePageControl->addWidget(CalendarFrame);
    FNotesPage = new QWidget(PresencePageControl);
    auto* notes = new QVBoxLayout(FNotesPage);
    notes->addWidget(new QLabel(QStringLiteral("Contact Information "), FNotesPage));
    InformationMemo = WarningNotesMemo(FNotesPage);
    notes->addWidget(InformationMemo);
    notes->addWidget(new QLabel(QStringLiteral("Contact Absent Message "), FNotesPage));
    AbsentMessageMemo = WarningNotesMemo(FNotesPage);
    notes->addWidget(AbsentMessageMemo);
    PresencePageControl->addWidget(FNotesPage);

    AlternatesLabel = new QLabel(QStringLiteral("Alternate Numbers"), this);
    AltNumbersFrame = new TAltNumbersFrame(this);
    AltNumbersFrame->setObjectName(QStringLiteral("AltNumbersFrame"));
    AltNumbersFrame->setMinimumHeight(110);

    CallControlActionToolBar = new QToolBar(this);
    CallControlActionToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WarningLabel);
    layout->addWidget(PresenceLabel);
    // The presence section; without it (alternate numbers only) the alternates start at the top.
    FPresenceSection = new QWidget(this);
    auto* section = new QHBoxLayout(FPresenceSection);
    section->setContentsMargins(0, 0, 0, 0);
    // Both widgets move under the section widget, so hiding the section takes them out of the
    // layout as one.
    ButtonsListView->setParent(FPresenceSection);
    PresencePageControl->setParent(FPresenceSection);
    section->addWidget(ButtonsListView);
    section->addWidget(PresencePageControl, 1);
    layout->addWidget(FPresenceSection, 1);
    layout->addWidget(AlternatesLabel);
    layout->addWidget(AltNumbersFrame, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CallControlActionToolBar, 1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    resize(720, 560);

    connect(ButtonsListView, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing the list can report row -1, which stands for no page.
        if (row < 0 || row >= FPages.size()) return;
        // A selection made while the form fills itself must not count as the user's choice,
        // because FUserChose decides whether a new source may move the selection back to the top.
        if (!FInitialising) FUserChose = true;
        const int32_t page = FPages[row];
        // The special pages and the calendar are tested first; what remains is a driver type and
        // can index SourceFrames.
        QWidget* shown = page == kPresenceSummaryPage ? FSummaryPage
                         : page == kPresencePhonePage ? FPhonePage
                         : page == kPresenceNotesPage ? FNotesPage
                         : page == dtCalendar         ? static_cast<QWidget*>(CalendarFrame)
                                                      : static_cast<QWidget*>(SourceFrames[page]);
        PresencePageControl->setCurrentWidget(shown);
    });
}

QString TPresenceSetWarningForm::PageCaption(int32_t page) {
    switch (page) {
    case kPresenceSummaryPage:
        return QStringLiteral("Summary");
    case kPresencePhonePage:
        return QStringLiteral("Phone");
    case kPresenceNotesPage:
        return QStringLiteral("Contact Notes");
    case dtXMPPonSite:
        return strXMPP_TEXT;
    case dtHalcot:
        return strHALCOT_TEXT;
    case dtUCMA:
        return strSKYPE_REMOTE_TEXT;
    case dtSkype:
        return strSKYPE_LOCAL_TEXT;
    case dtCalendar:
        return strCALENDAR_TEXT;
    case dtKeldry:
        return strKELDRY_PRESENCE_TEXT;
    default:
        return QString();
    }
}

// A true result also guarantees a non-null status, which RefreshSource relies on when it uses the
// pointer. The dtKeldry source additionally needs the subject's own-source flag.
bool TPresenceSetWarningForm::Applies(TDriverType source) const {
    TCustomPresenceStatus* status = FSubject.Statuses[source];
    if (!status || !status->CanSubscribe()) return false;
    return source != dtKeldry || FSubject.OwnSourceEnabled;
}

int32_t TPresenceSetWarningForm::SelectedPage() const {
    const int row = ButtonsListView->currentRow();
    // With no valid row the notes page is reported, the one page that every list contains.
    return row >= 0 && row < FPages.size() ? FPages[row] : kPresenceNotesPage;
}

void TPresenceSetWarningForm::ChooseButton(int32_t row) {
    // Made with FInitialising off, a change of row through here counts as a choice by the user.
    ButtonsListView->setCurrentRow(row);
}

void TPresenceSetWarningForm::RebuildButtons(int32_t selected) {
    // Covers both the clearing and the new selection, which each can signal a row change.
    FInitialising = true;
    ButtonsListView->clear();
    for (int32_t page : FPages) {
        ButtonsListView->addItem(PageCaption(page));
        // The row has to exist first: RefreshButtonRow finds it through the page's position in
        // FPages, which equals the row just added.
        RefreshButtonRow(page);
    }
    // A selection of -1 becomes row 0 and one past the end becomes the last row. The limits are
    // valid because FPages always holds at least the notes.
    ButtonsListView->setCurrentRow(std::clamp<int32_t>(selected, 0, int32_t(FPages.size()) - 1));
    FInitialising = false;
}

void TPresenceSetWarningForm::SetEnvironment(const TPresenceWarningSubject& subject,
                                             TPresenceWarningMode mode, bool viocRole, bool serialCall) {
    // Lowered first and raised as the last step, so it stays false if the preparation breaks off
    // midway.
    FPrepared = false;
    GP_CatchLogContinue("TPresenceSetWarningForm.SetEnvironment", [&] {
        FSubject = subject;
        FMode = mode;
        FUserChose = false;
        FViocRole = viocRole;
        WarningLabel->setVisible(mode == pwmPresenceWarning);
        const bool presence = mode != pwmAlternatesOnly;
        PresenceLabel->setVisible(presence);
        ButtonsListView->setVisible(presence);
        PresencePageControl->setVisible(presence);
        FPresenceSection->setVisible(presence);
        // The frames receive the picture callback before ShowSubject fills them, so StatusPicture
        // has to be assigned before this method is called.
        if (StatusPicture) {
            for (TPresenceStatusROFrame* frame : SourceFrames)
                if (frame) frame->LargeImages = StatusPicture;
            CalendarFrame->LargeImages = StatusPicture;
        }
        // The font comes before the content, because the rows' hints are decided by measuring text
        // in the list's font.
        SetupFont();
        ShowSubject();
        // The alternate numbers get the focus by default; the next step can take it over, so the
        // order matters.
        AltNumbersFrame->DirectoryListView().setFocus();
        // A VIOC operator starts in the buttons, read out by the screen reader.
        if (viocRole && presence) ButtonsListView->setFocus();
        // Stored before the callback runs, so that button states are worked out with the new
        // call's value.
        FSerialCall = serialCall;
        if (OnButtonStates) OnButtonStates();
        FPrepared = true;
    });
}

// The contact's caption, buttons, pages, notes and phone: at the opening and when browsing.
void TPresenceSetWarningForm::ShowSubject() {
    FInitialising = true;
    setWindowTitle(GP_PresenceWarningCaption(FSubject.DisplayName, FSubject.DefaultStatusText, FMode));
    QList<TDriverType> applicable;
    for (TDriverType source : kPresenceSourceOrder)
        if (Applies(source)) applicable << source;
    // "Phone" when the operator watches lamps and the extension has one.
    TCustomBLFResource* internal =
        FSubject.BLFPreference && FSubject.Extension ? FSubject.Extension->BLFResource() : nullptr;
    // A lamp resource is enough for the phone page, even if the subject has no phone of its own.
    FPages = GP_PresenceWarningPages(FSubject.HasPhone || internal, applicable);
    RebuildButtons(GP_PresenceWarningFirstSelection(FPages, FViocRole));
    // RebuildButtons leaves the flag false, so it is raised again for the rest of the filling.
    FInitialising = true;
    PhoneSummaryText->setVisible(FPages.contains(kPresencePhonePage));
    ClearLines();
    // The previous contact's phone details are emptied before the new resource, which may be null,
    // is shown.
    FPhoneResource = nullptr;
    PhoneStatusText->clear();
    PhoneStatusImage->clear();
    lbTechNo->clear();
    RefreshPhoneStatus(internal);
    InformationMemo->setPlainText(FSubject.Notes);
    AbsentMessageMemo->setPlainText(FSubject.AbsentMessage);
    if (FMode != pwmAlternatesOnly)
        for (TDriverType source : kPresenceSourceOrder)
            RefreshSource(source);
    CalendarFrame->CalendarViewer->GoToNow();
    ShowAlternates();
    FInitialising = false;
}

void TPresenceSetWarningForm::RefreshSource(TDriverType source) {
    TCustomPresenceStatus* status = FSubject.Statuses[source];
    QLabel* summary = SummaryTexts[source];
    // Set before the early return, so a source that has ceased to apply loses its summary line
    // too.
    summary->setVisible(Applies(source));
    if (FMode == pwmAlternatesOnly || !Applies(source)) return;
    if (source == dtCalendar) {
        // The calendar frame is refreshed first, because the summary line is read back from its
        // status label.
        CalendarFrame->RefreshCalendar(status);
        summary->setText(PageCaption(source) + QStringLiteral(" ") +
                         CalendarFrame->CalendarStatusLabel->text());
        SummaryImages[source]->setPixmap(StatusPicture ? SmallPicture(StatusPicture(status->GetImageIndex()))
                                                       : QPixmap());
        RefreshButtonRow(source);
        return;
    }
    TPresenceStatusROFrame* frame = SourceFrames[source];
    // The frame has to be updated before the summary is put together, since text, mark and picture
    // are taken from its widgets.
    frame->UpdateScreenDetails(status);
    // The summary shows the source, then "AVAILABLE" or the status text, and the do-not-disturb mark.
    QString text = PageCaption(source) + QStringLiteral(" ");
    text += status->IsAvailable() ? frame->AvailableLabel->text() : frame->StatusEdit->text();
    if (status->DoNotDisturb.load()) text += QStringLiteral("  ") + frame->DoNotDisturbLabel->text();
    summary->setText(text);
    SummaryImages[source]->setPixmap(SmallPicture(frame->PresenceImage->pixmap()));
    RefreshButtonRow(source);
}

// Replaces the contact's status pointers, which the form keeps using afterwards, and refreshes the
// named source. In the alternates-only mode the subject is left as it was.
void TPresenceSetWarningForm::FollowContactPresence(const std::array<TCustomPresenceStatus*, 6>& statuses,
                                                    const QString& defaultStatusText, bool ownSourceEnabled,
                                                    TDriverType source) {
    GP_CatchLogContinue("TPresenceSetWarningForm.UpdatePresenceStatus", [&] {
        if (FMode == pwmAlternatesOnly) return;
        FSubject.Statuses = statuses;
        FSubject.DefaultStatusText = defaultStatusText;
        FSubject.OwnSourceEnabled = ownSourceEnabled;
        // Pages are corrected before the refresh, so a source that has just begun to apply already
        // has its button row when its status is written.
        EnsureCorrectPresenceVisiblity();
        RefreshSource(source);
        // The title contains the default status text, which may have changed with this call.
        setWindowTitle(GP_PresenceWarningCaption(FSubject.DisplayName, FSubject.DefaultStatusText, FMode));
    });
}

QString TPresenceSetWarningForm::ButtonStatusText(int32_t row) const {
    const QListWidgetItem* item = ButtonsListView->item(row);
    return item ? item->data(kButtonStatusRole).toString() : QString();
}

void TPresenceSetWarningForm::RefreshButtonRow(int32_t page) {
    const int row = int(FPages.indexOf(page));
    // A page without a button has no row and needs no update.
    QListWidgetItem* item = row >= 0 ? ButtonsListView->item(row) : nullptr;
    if (!item) return;
    QString status;
    QPixmap picture;
    if (page == kPresencePhonePage) {
        status = PhoneStatusText->text();
        picture = SmallPicture(PhoneStatusImage->pixmap());
    } else if (IsPresenceSourcePage(page) && FSubject.Statuses[page] && Applies(TDriverType(page))) {
        status = FSubject.Statuses[page]->GetStatusText();
        if (StatusPicture) picture = SmallPicture(StatusPicture(FSubject.Statuses[page]->GetImageIndex()));
    }
    // Summary and notes arrive here with empty status and picture, and the delegate then draws the
    // caption alone.
    item->setText(PageCaption(page));
    item->setData(kButtonStatusRole, status);
    item->setIcon(picture.isNull() ? QIcon() : QIcon(picture));
    // A status text longer than the row can show is given in full as the row's hint.
    const int room = ButtonsListView->viewport()->width() - kButtonIconSize - 10;
    // The empty string matters too: it removes the hint left from an earlier, longer status.
    item->setToolTip(IsPresenceSourcePage(page) &&
                             ButtonsListView->fontMetrics().horizontalAdvance(status) > room
                         ? status
                         : QString());
}

void TPresenceSetWarningForm::SetupFont() {
    const int32_t size = QelStartupCfg ? QelStartupCfg->GetFontPointSize() : 0;
    // No configuration or a size of 0 leaves the font alone, and a repeated call with the same
    // size does nothing.
    if (size <= 0 || font().pointSize() == size) return;
    // Measured before the list gets the new font; afterwards there would be nothing to compare
    // with.
    const QFontMetrics before(ButtonsListView->font());
    QFont sized = font();
    sized.setPointSize(size);
    setFont(sized);
    ButtonsListView->setFont(sized);
    for (TPresenceStatusROFrame* frame : SourceFrames)
        if (frame) frame->UpdateFontSize(size);
    // The buttons list grows by what the longest source caption grew.
    const QFontMetrics after(sized);
    const int growth =
        after.horizontalAdvance(strSKYPE_LOCAL_TEXT) - before.horizontalAdvance(strSKYPE_LOCAL_TEXT);
    // If the caption grows from 100 to 130 pixels, the list becomes 190 + 30 = 220 wide. A smaller
    // font gives a negative growth, which counts as 0, so the list never falls below its base
    // width.
    ButtonsListView->setFixedWidth(FButtonsWidth + std::max(0, growth));
}

void TPresenceSetWarningForm::UpdatePresenceStatus(TCustomPresenceStatus* status) {
    GP_CatchLogContinue("TPresenceSetWarningForm.UpdatePresenceStatus", [&] {
        // The object itself must be the one held for its driver type; a status belonging to
        // another contact, or one since replaced, is ignored.
        if (!status || FSubject.Statuses[status->DriverType()] != status) return;
        EnsureCorrectPresenceVisiblity();
        RefreshSource(status->DriverType());
    });
}

// Brings FPages into line with the sources that apply now. Each step passes its corrected row on
// to the next, so the selection stays right when several sources change at once.
void TPresenceSetWarningForm::EnsureCorrectPresenceVisiblity() {
    if (FMode == pwmAlternatesOnly) return;
    int32_t selected = ButtonsListView->currentRow();
    bool changed = false;
    for (TDriverType source : kPresenceSourceOrder) {
        const bool applies = Applies(source);
        if (applies == FPages.contains(source)) continue;
        selected = GP_PresenceWarningSourceChanged(FPages, source, applies, selected, FUserChose);
        changed = true;
    }
    // Rebuilt once after the loop. Until then the rows do not match FPages, so nothing may look up
    // a row in between.
    if (changed) RebuildButtons(selected);
    for (TDriverType source : kPresenceSourceOrder)
        SummaryTexts[source]->setVisible(Applies(source));
}
