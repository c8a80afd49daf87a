#include "dialogs/PresenceSetWarningForm.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "core/gui/CalendarViewer.h"
#include "dialogs/CalendarFrame.h"
#include "dialogs/PresenceStatusFrames.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

int32_t PresenceSourceRank(int32_t page) {
    const auto* it = std::find(kPresenceSourceOrder.begin(), kPresenceSourceOrder.end(), page);
    return int32_t(it - kPresenceSourceOrder.begin());
}

bool IsPresenceSourcePage(int32_t page) {
    return page >= 0;
}

QPlainTextEdit* WarningNotesMemo(QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    return memo;
}

} // namespace

QList<int32_t> GP_PresenceWarningPages(bool phone, const QList<TDriverType>& applicable) {
    QList<int32_t> pages;
    if (phone) pages << kPresencePhonePage;
    for (TDriverType source : kPresenceSourceOrder)
        if (applicable.contains(source)) pages << source;
    if (pages.size() >= 2) pages.prepend(kPresenceSummaryPage);
    pages << kPresenceNotesPage;
    return pages;
}

int32_t GP_PresenceWarningFirstSelection(const QList<int32_t>& pages, bool viocRole) {
    if (!pages.isEmpty() && pages.first() == kPresenceSummaryPage)
        return viocRole && pages.size() > 1 ? 1 : 0;
    return 0;
}

int32_t GP_PresenceWarningSourceChanged(QList<int32_t>& pages, TDriverType source, bool applies,
                                        int32_t selected, bool userChose) {
    const int32_t at = int32_t(pages.indexOf(source));
    if (applies == (at >= 0)) return selected;
    if (!applies) {
        pages.removeAt(at);
        return std::min<int32_t>(selected, int32_t(pages.size()) - 1);
    }
    if (pages.isEmpty() || pages.first() != kPresenceSummaryPage) {
        pages.prepend(kPresenceSummaryPage);
        ++selected;
    }
    int32_t insertAt = 1;
    while (insertAt < pages.size() && (pages[insertAt] == kPresencePhonePage ||
                                       (IsPresenceSourcePage(pages[insertAt]) &&
                                        PresenceSourceRank(pages[insertAt]) < PresenceSourceRank(source))))
        ++insertAt;
    pages.insert(insertAt, source);
    if (userChose) return selected >= insertAt ? selected + 1 : selected;
    return 0;
}

QString GP_PresenceWarningCaption(const QString& displayName, const QString& defaultStatusText,
                                  TPresenceWarningMode mode) {
    QString text = displayName;
    if (!defaultStatusText.isEmpty() && mode != pwmAlternatesOnly)
        text += QStringLiteral(" - [") + defaultStatusText + QLatin1Char(']');
    if (mode == pwmPresenceWarning) return text;
    return QString(strALTERNATE_NUMBERS_FOR).replace(QStringLiteral("%s"), text);
}

TPresenceSetWarningForm::TPresenceSetWarningForm(QWidget* parent) : QDialog(parent) {
    WarningLabel =
        new QLabel(QStringLiteral("The person you are trying to call has a presence status set."), this);
    PresenceLabel = new QLabel(this);
    ButtonsListView = new QListWidget(this);
    ButtonsListView->setFixedWidth(190);
    PresencePageControl = new QStackedWidget(this);

    FSummaryPage = new QWidget(PresencePageControl);
    auto* summary = new QVBoxLayout(FSummaryPage);
    PhoneSummaryText = new QLabel(FSummaryPage);
    PhoneSummaryText->hide();
    summary->addWidget(PhoneSummaryText);
    for (TDriverType source : kPresenceSourceOrder) {
        SummaryTexts[source] = new QLabel(FSummaryPage);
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
        if (row < 0 || row >= FPages.size()) return;
        if (!FInitialising) FUserChose = true;
        const int32_t page = FPages[row];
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

bool TPresenceSetWarningForm::Applies(TDriverType source) const {
    TCustomPresenceStatus* status = FSubject.Statuses[source];
    if (!status || !status->CanSubscribe()) return false;
    return source != dtKeldry || FSubject.OwnSourceEnabled;
}

int32_t TPresenceSetWarningForm::SelectedPage() const {
    const int row = ButtonsListView->currentRow();
    return row >= 0 && row < FPages.size() ? FPages[row] : kPresenceNotesPage;
}

void TPresenceSetWarningForm::ChooseButton(int32_t row) {
    ButtonsListView->setCurrentRow(row);
}

void TPresenceSetWarningForm::RebuildButtons(int32_t selected) {
    FInitialising = true;
    ButtonsListView->clear();
    for (int32_t page : FPages)
        ButtonsListView->addItem(PageCaption(page));
    ButtonsListView->setCurrentRow(std::clamp<int32_t>(selected, 0, int32_t(FPages.size()) - 1));
    FInitialising = false;
}

void TPresenceSetWarningForm::SetEnvironment(const TPresenceWarningSubject& subject,
                                             TPresenceWarningMode mode, bool viocRole, bool serialCall) {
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
        ShowSubject();
        AltNumbersFrame->DirectoryListView().setFocus();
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
    FPages = GP_PresenceWarningPages(FSubject.HasPhone || internal, applicable);
    RebuildButtons(GP_PresenceWarningFirstSelection(FPages, FViocRole));
    FInitialising = true;
    PhoneSummaryText->setVisible(FPages.contains(kPresencePhonePage));
    ClearLines();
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
    summary->setVisible(Applies(source));
    if (FMode == pwmAlternatesOnly || !Applies(source)) return;
    if (source == dtCalendar) {
        CalendarFrame->RefreshCalendar(status);
        summary->setText(PageCaption(source) + QStringLiteral(" ") +
                         CalendarFrame->CalendarStatusLabel->text());
        return;
    }
    TPresenceStatusROFrame* frame = SourceFrames[source];
    frame->UpdateScreenDetails(status);
    // The summary shows the source, then "AVAILABLE" or the status text, and the do-not-disturb mark.
    QString text = PageCaption(source) + QStringLiteral(" ");
    text += status->IsAvailable() ? frame->AvailableLabel->text() : frame->StatusEdit->text();
    if (status->DoNotDisturb.load()) text += QStringLiteral("  ") + frame->DoNotDisturbLabel->text();
    summary->setText(text);
}

void TPresenceSetWarningForm::UpdatePresenceStatus(TCustomPresenceStatus* status) {
    GP_CatchLogContinue("TPresenceSetWarningForm.UpdatePresenceStatus", [&] {
        if (!status || FSubject.Statuses[status->DriverType()] != status) return;
        EnsureCorrectPresenceVisiblity();
        RefreshSource(status->DriverType());
    });
}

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
    if (changed) RebuildButtons(selected);
    for (TDriverType source : kPresenceSourceOrder)
        SummaryTexts[source]->setVisible(Applies(source));
}
