/*
 * Runs the preferences dialog: a list of captions on the left, a stack of pages on the right, and
 * one shared path for filling, checking and saving them. SetEnvironment must run before the dialog
 * is used; it takes the session state, lets each page fill itself and builds the list. From then
 * on an edit on a page reaches Changed, which enables Apply, and that button's enabled state is
 * the dialog's only record of unsaved changes. Applying first asks the pages to validate and then
 * has them write step by step, so a refused value stops everything before the first write. Closing
 * by any button ends in done, which tells the pages once.
 */
#include "dialogs/OperatorSettingsForm.h"

#include "core/ExceptionHandling.h"
#include "core/HelpOpener.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "session/ui/FormsUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr uint16_t kSettingsYesNo = 0x3; // Yes and No
constexpr uint16_t kSettingsOK = 0x4;
constexpr int32_t kSettingsYesResult = 6;

// The steps at which a page may refuse a value, in Apply's order.
constexpr TSettingsStep kValidationSteps[] = {ssAutoDialCheck, ssDirectoryLists, ssAlternateLists,
                                              ssFieldHeaders,  ssTones,          ssQueueColours};

} // namespace

// TSettingsPage

TSettingsPage::TSettingsPage(TOperatorSettingsForm& form, const char* name, const QString& caption,
                             int32_t helpContext)
    : Form(form), FCaption(caption), FHelpContext(helpContext) {
    setObjectName(QLatin1String(name));
    Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
}

QGroupBox* TSettingsPage::AddGroup(const QString& caption, const char* name) {
    auto* group = new QGroupBox(caption, this);
    if (name) group->setObjectName(QLatin1String(name));
    // Constructing the layout with the group as parent installs it there, which is where
    // GroupLayout finds it.
    new QVBoxLayout(group);
    Layout->addWidget(group);
    return group;
}

// The cast is unchecked, so pass only groups whose layout is a QVBoxLayout, as AddGroup makes
// them.
QVBoxLayout* TSettingsPage::GroupLayout(QGroupBox* group) {
    return static_cast<QVBoxLayout*>(group->layout());
}

QCheckBox* TSettingsPage::AddCheck(QVBoxLayout* layout, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, layout->parentWidget());
    box->setObjectName(QLatin1String(name));
    layout->addWidget(box);
    // The signal toggled also fires when code sets the box, so filling a page comes through here
    // too; Changed ignores it while FFilling is set.
    connect(box, &QCheckBox::toggled, this, [this] { Form.Changed(); });
    return box;
}

// The global preferences object must exist before a page calls this; there is no null check.
TDBUserPreferences& TSettingsPage::Prefs() const {
    return *G_DBUserPreferences;
}

const TSettingsSession& TSettingsPage::Session() const {
    return Form.Session();
}

bool TSettingsPage::CanChange() const {
    return Form.CanChangeSettings();
}

// TOperatorSettingsForm

TOperatorSettingsForm::TOperatorSettingsForm(IOperatorSettingsHost& host, QWidget* parent)
    : QDialog(parent), FHost(host) {
    setObjectName(QStringLiteral("OperatorSettingsForm"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);

    FPageList = new QListWidget(this);
    FPageList->setObjectName(QStringLiteral("PreferencesListBox"));
    FPageLabel = new QLabel(this);
    FPageLabel->setObjectName(QStringLiteral("SelectedPageLabel"));
    QFont bold = FPageLabel->font();
    bold.setBold(true);
    FPageLabel->setFont(bold);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    FStack = new QStackedWidget(this);
    FStack->setObjectName(QStringLiteral("PageControl"));

    FOkBtn = new QPushButton(QStringLiteral("&OK"), this);
    FOkBtn->setObjectName(QStringLiteral("OkBtn"));
    FCancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    FApplyBtn = new QPushButton(QStringLiteral("&Apply"), this);
    FApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    FHelpBtn = new QPushButton(QStringLiteral("&Help"), this);
    FHelpBtn->setObjectName(QStringLiteral("helpbtn"));
    connect(FOkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(FCancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(FApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(FHelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    // This also fires while SetupPageControl rebuilds the list; the handler returns at once when
    // no row is current.
    connect(FPageList, &QListWidget::currentRowChanged, this, [this] { PreferencesListBoxClick(); });

    auto* right = new QVBoxLayout;
    right->addWidget(FPageLabel);
    right->addWidget(bevel);
    right->addWidget(FStack, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(FPageList);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {FOkBtn, FCancelBtn, FApplyBtn, FHelpBtn})
        buttons->addWidget(button);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    auto* buttonBevel = new QFrame(this);
    buttonBevel->setFrameShape(QFrame::HLine);
    main->addWidget(buttonBevel);
    main->addLayout(buttons);

    // The order of these calls is the order of the list, and within each validation or apply step
    // also the order in which the pages are asked.
    std::vector<TSettingsPage*> pages;
    settingspages::AddGeneralPages(*this, pages);
    settingspages::AddCallPages(*this, pages);
    settingspages::AddContactPages(*this, pages);
    pages.push_back(settingspages::NewPDGSharingPage(*this));
    settingspages::AddSystemPages(*this, pages);
    for (TSettingsPage* page : pages)
        AddPage(page);
}

TOperatorSettingsForm::~TOperatorSettingsForm() = default;

void TOperatorSettingsForm::AddPage(TSettingsPage* page) {
    FPages.push_back(page);
    // Each page keeps its controls at the top; the rest of the page stays empty.
    page->Layout->addStretch(1);
    // The stack becomes the page's parent and owner; FPages holds plain pointers for walking the
    // pages, listed or not.
    FStack->addWidget(page);
}

void TOperatorSettingsForm::SetEnvironment(bool openedForSharing) {
    GP_CatchLogContinue("TOperatorSettingsForm.SetEnvironment", [&] {
        FSession = FHost.Session();
        // Changing settings takes both a login and the right to change preferences. ApplyChanges
        // tests this same flag, so what is enabled and what is written agree.
        FCanChangeSettings = FSession.LoggedIn && FSession.PreferencesRight;
        // Filling sets controls from code, and their change signals would otherwise enable Apply
        // before the operator has touched anything.
        FFilling = true;
        for (TSettingsPage* page : FPages)
            page->Fill();
        const bool reachable = FSession.ConnectedToPublisher && FSession.DirectDBConnected;
        for (TSettingsPage* page : FPages) {
            // Disabling a page disables its child controls with it. The two conditions are
            // independent, and either is enough to switch a page off.
            if (page->FollowsRights() && !FCanChangeSettings) SetControlState(page, false);
            if (page->NeedsPublisher() && !reachable) SetControlState(page, false);
        }
        FFilling = false;
        SetupPageControl(openedForSharing);
        FOkBtn->setDefault(true);
        // Comes last, so the dialog opens with nothing to apply whatever the steps above have set
        // off.
        FApplyBtn->setEnabled(false);
    });
}

void TOperatorSettingsForm::SetupPageControl(bool openedForSharing) {
    FPageList->clear();
    const QFontMetrics metrics(FPageList->font());
    int32_t width = 0;
    // Row 0 stays selected unless the dialog was opened for sharing and the sharing page is
    // listed.
    int32_t select = 0;
    for (TSettingsPage* page : FPages) {
        if (!page->Listed()) continue;
        auto* item = new QListWidgetItem(page->Caption(), FPageList);
        // The row carries its page as a void pointer; ActivePage and ListedPages cast it back to
        // TSettingsPage, so exactly that pointer type must be stored.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(page)));
        item->setSizeHint(QSize(0, metrics.height() + 10));
        width = std::max<int32_t>(width, metrics.horizontalAdvance(page->Caption()) + 10);
        // The sharing page is found by its caption, so a change to that caption must be made here
        // as well.
        if (openedForSharing && page->Caption() == QLatin1String("Personal Directory Groups"))
            select = FPageList->count() - 1;
    }
    // With a widest caption of 180 pixels and a frame of 1, width is 190 and the list gets 190 + 2
    // + 8 = 200 pixels; short captions still get 150.
    FPageList->setFixedWidth(std::max<int32_t>(width + 2 * FPageList->frameWidth() + 8, 150));
    if (FPageList->count() > 0) FPageList->setCurrentRow(select);
    // Called directly because setCurrentRow emits nothing if the row is already current. When the
    // signal did fire, this second call finds the page already shown and does not send Leaving
    // again.
    PreferencesListBoxClick();
}

void TOperatorSettingsForm::PreferencesListBoxClick() {
    TSettingsPage* page = ActivePage();
    if (!page) return;
    // The old page hears that it is being left while it is still the visible one, and only on a
    // real change of page.
    if (FShownPage && FShownPage != page)
        GP_CatchLogContinue("TOperatorSettingsForm.ChangingActivePage", [&] { FShownPage->Leaving(); });
    FShownPage = page;
    FStack->setCurrentWidget(page);
    FPageLabel->setText(page->Caption() + QLatin1Char(' '));
    // Push buttons in a dialog can take over the default role when they get the focus, so OK is
    // made the default again on each page change.
    FOkBtn->setDefault(true);
}

std::vector<TSettingsPage*> TOperatorSettingsForm::ListedPages() const {
    std::vector<TSettingsPage*> pages;
    for (int i = 0; i < FPageList->count(); ++i)
        pages.push_back(static_cast<TSettingsPage*>(FPageList->item(i)->data(Qt::UserRole).value<void*>()));
    return pages;
}

TSettingsPage* TOperatorSettingsForm::ActivePage() const {
    QListWidgetItem* item = FPageList->currentItem();
    return item ? static_cast<TSettingsPage*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

// Searches all pages, listed or not, and gives the first with this caption, or nullptr.
TSettingsPage* TOperatorSettingsForm::Page(const QString& caption) const {
    for (TSettingsPage* page : FPages)
        if (page->Caption() == caption) return page;
    return nullptr;
}

void TOperatorSettingsForm::ChangeItemText(const TDisplayColumn* column, const QString& text) {
    // List and combo items that stand for a column are recognised by its address in their user
    // data. The page list is searched too, but its rows hold page addresses and so do not match.
    const QVariant key = QVariant::fromValue(static_cast<void*>(const_cast<TDisplayColumn*>(column)));
    // A new text is no edit of the list: its change handlers stay quiet.
    for (QListWidget* list : findChildren<QListWidget*>()) {
        const QSignalBlocker quiet(list);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole) == key) list->item(i)->setText(text);
        list->viewport()->update();
    }
    // Combos keep their selection: only the item's text changes.
    for (QComboBox* combo : findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i, Qt::UserRole) == key) combo->setItemText(i, text);
    for (TSettingsPage* page : FPages)
        page->CaptionRenamed(column, text);
}

void TOperatorSettingsForm::ShowPage(TSettingsPage* page) {
    for (int i = 0; i < FPageList->count(); ++i)
        if (FPageList->item(i)->data(Qt::UserRole).value<void*>() == page) {
            // The row change reaches PreferencesListBoxClick through the signal, and that switches
            // the stack and the label.
            FPageList->setCurrentRow(i);
            return;
        }
    // A page that is not listed is shown all the same, so that its refused control can be seen.
    if (FShownPage && FShownPage != page)
        GP_CatchLogContinue("TOperatorSettingsForm.ChangingActivePage", [&] { FShownPage->Leaving(); });
    // The list keeps its current row here, so ActivePage goes on returning the listed page while
    // FShownPage names the one on view.
    FShownPage = page;
    FStack->setCurrentWidget(page);
    FPageLabel->setText(page->Caption() + QLatin1Char(' '));
}

void TOperatorSettingsForm::Changed() {
    if (!FFilling) FApplyBtn->setEnabled(true);
}

// Returns false in every case, so a page's check can show the message and fail in one statement.
// The page is brought up and the control focused before the message, so the operator is back at
// the refused value once it closes. Page and control may each be null.
bool TOperatorSettingsForm::Refuse(TSettingsPage* page, QWidget* control, const QString& text) {
    if (page) ShowPage(page);
    if (control) control->setFocus();
    Inform(text);
    return false;
}

// Any answer but Yes counts as a refusal.
bool TOperatorSettingsForm::Confirm(const QString& text) {
    return GP_Service<IFormsUI>().MessageDialog(text, mtConfirmation, kSettingsYesNo) == kSettingsYesResult;
}

void TOperatorSettingsForm::Inform(const QString& text) {
    GP_Service<IFormsUI>().MessageDialog(text, mtInformation, kSettingsOK);
}

void TOperatorSettingsForm::SetServerTabEnabledState() {
    // The former value is put back rather than false, so a call made in the middle of filling does
    // not end the filling early.
    const bool filling = FFilling;
    FFilling = true;
    for (TSettingsPage* page : FPages)
        if (page->objectName() == QLatin1String("ServerDetailsTabSheet")) SetControlState(page, true);
    FFilling = filling;
}

void TOperatorSettingsForm::SetControlState(QWidget* control, bool enabled) {
    if (control) control->setEnabled(enabled);
}

// Each step goes through all pages before the next begins, and the first refusal ends the check,
// so the operator gets one refusal at a time. A late page that refuses at ssAutoDialCheck is
// therefore reported before an early page that refuses at ssTones.
bool TOperatorSettingsForm::ValidateAll() {
    for (const TSettingsStep step : kValidationSteps)
        for (TSettingsPage* page : FPages)
            if (!page->Validate(step)) return false;
    return true;
}

bool TOperatorSettingsForm::ApplyChanges() {
    bool result = false;
    GP_CatchLogContinue("TOperatorSettingsForm.ApplyChanges", [&] {
        // Logged out, only the logging and security switches are written, and they refuse nothing.
        if (FCanChangeSettings && !ValidateAll()) return;
        // Cleared before the steps and tested once after them, so a notice from an earlier Apply
        // is not repeated and one run shows it at most once.
        FLogoutNoticeDue = false;
        // The numeric order of the step values is the order of writing. The logged-out case
        // depends on it: the loop stops at the first step above ssSecurity, so the steps allowed
        // without rights must stay at or below that value.
        for (int step = ssLogging; step < ssLastStep; ++step) {
            if (step > ssSecurity && !FCanChangeSettings) break;
            for (TSettingsPage* page : FPages)
                page->Apply(static_cast<TSettingsStep>(step));
        }
        if (FCanChangeSettings) {
            if (FLogoutNoticeDue) Inform(strMUST_LOGOUT_TO_HAVE_EFFECT);
            // Runs after the pages have applied their values, and only if the operator may change
            // settings.
            G_DBUserPreferences->UpdateSettings();
        }
        FApplyBtn->setEnabled(false);
        result = true;
        // The startup configuration is written for a logged-out user as well, but only if
        // something in it was modified.
        if (QelStartupCfg && QelStartupCfg->Modified()) {
            QelStartupCfg->AcceptNewSettings();
            QelStartupCfg->UpdateXMLContents();
        }
    });
    return result;
}

void TOperatorSettingsForm::ApplyBtnClick() {
    // Messages shown while applying keep the event loop running, so all four buttons are off to
    // keep a second click from starting another run or closing the dialog.
    for (QPushButton* button : {FApplyBtn, FOkBtn, FCancelBtn, FHelpBtn})
        button->setEnabled(false);
    const bool applied = ApplyChanges();
    for (QPushButton* button : {FOkBtn, FCancelBtn, FHelpBtn})
        button->setEnabled(true);
    // Apply stays off after success; after a refusal it comes back on, which tells OkBtnClick that
    // changes are still pending.
    if (!applied) FApplyBtn->setEnabled(true);
}

// The button is tested twice on purpose: the first test asks whether there is anything to apply,
// the second whether applying succeeded. After a refusal Apply is enabled again and the dialog
// stays open.
void TOperatorSettingsForm::OkBtnClick() {
    if (FApplyBtn->isEnabled()) ApplyBtnClick();
    if (!FApplyBtn->isEnabled()) accept();
}

void TOperatorSettingsForm::CancelBtnClick() {
    reject();
}

void TOperatorSettingsForm::HelpBtnClick() {
    GP_CatchLogContinue("TOperatorSettingsForm.helpbtnClick", [&] {
        const TSettingsPage* page = ActivePage();
        // The fixed context serves when the list has no current row.
        const int32_t context = page ? page->HelpContext() : 83;
        if (G_LoggingOn)
            GP_WriteTraceLog(
                QStringLiteral("\"TOperatorSettingsForm.helpbtnClick\",\"Launching help, context id: %1\"")
                    .arg(context));
        GP_OpenHelpContext(context);
    });
}

void TOperatorSettingsForm::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab and Ctrl+Shift+Tab walk the listed pages, wrapping at the ends.
    const bool back = event->key() == Qt::Key_Backtab;
    if ((event->key() == Qt::Key_Tab || back) && (event->modifiers() & Qt::ControlModifier)) {
        const int count = FPageList->count();
        if (count > 0) {
            // Qt normally reports Shift+Tab as Key_Backtab, so both that key and a Tab with the
            // Shift modifier mean backwards.
            const int step = back || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
            // Adding count keeps the remainder from going negative: with 5 pages, back from row 0
            // gives (0 - 1 + 5) % 5 = 4, and forward from row 4 gives (4 + 1 + 5) % 5 = 0.
            FPageList->setCurrentRow((FPageList->currentRow() + step + count) % count);
            if (FSession.VIOCRole) FPageList->setFocus();
        }
        // Accepted even with an empty list, so the key does not go on to QDialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog's accept and reject both end here, so this one place covers OK, Cancel and Escape.
// FClosed keeps the pages from being told twice if done is called again, and the pages hear of it
// before the dialog closes.
void TOperatorSettingsForm::done(int result) {
    if (!FClosed) {
        FClosed = true;
        for (TSettingsPage* page : FPages)
            GP_CatchLogContinue("TOperatorSettingsForm.FormClose", [&] { page->Closing(); });
    }
    QDialog::done(result);
}
