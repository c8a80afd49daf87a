// The console UI port as the main window answers it.

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/ConsoleWindowToasts.h"
#include "console_window/DirectoryPopup.h"
#include "console_window/DockCaptions.h"
#include "console_window/DrawingProcedures.h"
#include "console_window/MenuSeparators.h"
#include "console_window/MessageBoxes.h"
#include "console_window/ServerActions.h"
#include "console_window/ShownForms.h"
#include "console_window/Toasts.h"
#include "console_window/WindowCaption.h"
#include "console_window/WindowClassicStyle.h"
#include "core/ExceptionHandling.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/ChangedPhoneSettingsForm.h"
#include "dialogs/CodeEntryForm.h"
#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/PassphraseChangeForm.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QTabBar>

// Calls.

void TConsoleWindow::ClearDialingBox() {
    if (auto* box = qobject_cast<QLineEdit*>(Part(QStringLiteral("InternalDialingBox")))) box->clear();
}

bool TConsoleWindow::RetrieveActionEnabled() const {
    return ActionEnabled(caCallControlRetrieveAction);
}

void TConsoleWindow::ExecuteRetrieveAction() {
    ExecuteAction(caCallControlRetrieveAction);
}

void TConsoleWindow::SetTabs(const QStringList& captions, int32_t activeIndex) {
    auto* tabs = qobject_cast<QTabBar*>(Part(QStringLiteral("LinesTabSet")));
    if (!tabs) return;
    // Filling the tabs is no choice of the operator's: the active line stays.
    const QSignalBlocker blocker(tabs);
    while (tabs->count() > 0)
        tabs->removeTab(tabs->count() - 1);
    for (const QString& caption : captions)
        tabs->addTab(caption);
    if (activeIndex >= 0 && activeIndex < tabs->count()) tabs->setCurrentIndex(activeIndex);
}

// Status.

void TConsoleWindow::SetStatusPanelText(TStatusPanel panel, const QString& text) {
    FStatusBar->UpdateText(panel, text);
}

QString TConsoleWindow::StatusPanelText(TStatusPanel panel) const {
    return FStatusBar->Text(panel);
}

void TConsoleWindow::SetStatusPanelBevel(TStatusPanel panel, bool raised) {
    if (panel < spLogin || panel > spExtra) return;
    FStatusBar->Panel(panel)->setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
}

void TConsoleWindow::RepaintStatusBar() {
    FStatusBar->update();
}

void TConsoleWindow::SetProgressBar(int32_t min, int32_t max, int32_t position, int32_t step) {
    QProgressBar* bar = FStatusBar->ProgressBar();
    bar->setRange(min, max);
    bar->setValue(position);
    bar->setProperty("step", step);
}

void TConsoleWindow::SetProgressBarVisible(bool visible) {
    FStatusBar->ProgressBar()->setVisible(visible);
}

void TConsoleWindow::StepProgressBar() {
    QProgressBar* bar = FStatusBar->ProgressBar();
    bar->setValue(qMin(bar->maximum(), bar->value() + bar->property("step").toInt()));
}

void TConsoleWindow::ShowToastMessage(TToastType type, const QString& text) {
    FToasts->Toasts().ShowToastMessage(type, QRect(), text);
}

TToastType TConsoleWindow::ServerToastType() const {
    return FToasts->Toasts().ServerToast().ToastType();
}

void TConsoleWindow::SetupApplicationCaption() {
    const QString caption = GP_ApplicationCaption(GP_CurrentCaptionState());
    setWindowTitle(caption);
}

// Actions and components.

QAction* TConsoleWindow::ActionOf(TConsoleAction action) const {
    return FActions->Action(ConsoleActionName(action));
}

void TConsoleWindow::SetActionVisible(TConsoleAction action, bool value) {
    if (QAction* a = ActionOf(action)) a->setVisible(value);
}
void TConsoleWindow::SetActionEnabled(TConsoleAction action, bool value) {
    if (QAction* a = ActionOf(action)) a->setEnabled(value);
}
void TConsoleWindow::SetActionChecked(TConsoleAction action, bool value) {
    if (QAction* a = ActionOf(action)) {
        a->setCheckable(true);
        a->setChecked(value);
    }
}
bool TConsoleWindow::ActionVisible(TConsoleAction action) const {
    const QAction* a = ActionOf(action);
    return a && a->isVisible();
}
bool TConsoleWindow::ActionEnabled(TConsoleAction action) const {
    const QAction* a = ActionOf(action);
    return a && a->isEnabled();
}
bool TConsoleWindow::ActionChecked(TConsoleAction action) const {
    const QAction* a = ActionOf(action);
    return a && a->isChecked();
}

void TConsoleWindow::ExecuteAction(TConsoleAction action) {
    // The font-size step is run without a sender: the checked step applied, no preference written.
    if (action == caFontSizeAction) {
        FontSizeActionExecute(false);
        return;
    }
    // So is the classic style: its checked state applied, not toggled.
    if (action == caViewClassicStyleAction) {
        if (FClassicStyle) FClassicStyle->Execute(false);
        return;
    }
    // A disabled action does nothing, as a click on it would.
    if (QAction* a = ActionOf(action); a && a->isEnabled()) a->trigger();
}

bool TConsoleWindow::MenuHasVisibleItem(TConsoleAction menuAction) const {
    const QAction* header = ActionOf(menuAction);
    const QMenu* menu = header ? header->menu() : nullptr;
    if (!menu) return false;
    for (const QAction* item : menu->actions())
        if (item->isVisible() && !item->isSeparator()) return true;
    return false;
}

void TConsoleWindow::SetActionShortCut(TConsoleAction action, const QString& shortCut) {
    FActions->SetShortCut(ConsoleActionName(action), QKeySequence(shortCut, QKeySequence::PortableText));
}

void TConsoleWindow::SetFunctionKeyCaption(const TFKeyControl& control, const QString& text) {
    // The dock titles and the queued calls' caption name the keys as they are bound now.
    GP_SetDockPanelCaptions(*this);
    if (FCallPanels) FCallPanels->RefreshHeaders();
    QWidget* part = Part(control.Name);
    if (!part) return;
    // A panel shows its caption in its title line.
    if (auto* title = part->findChild<QLabel*>(control.Name + QStringLiteral("Caption"))) {
        title->setText(text);
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(part)) label->setText(text);
}

QWidget* TConsoleWindow::ComponentOf(TConsoleComponent component) const {
    if (component == ccProgressBar) return FStatusBar->ProgressBar();
    const QString name = ConsoleComponentName(component);
    if (QWidget* part = Part(name)) return part;
    // A widget found before is checked to be still there and still so named; one not found is looked for
    // again only once the window gained a part.
    if (const auto it = FComponents.constFind(component); it != FComponents.constEnd()) {
        if (!it->Found) return nullptr;
        if (it->Widget && it->Widget->objectName() == name) return it->Widget.data();
    }
    QWidget* found = findChild<QWidget*>(name);
    FComponents.insert(component, {found, found != nullptr});
    return found;
}

QAction* TConsoleWindow::MenuItemAction(const QString& menuItem) const {
    if (menuItem == QLatin1String("PDGSharingMenuItem")) return FActions->Action("PDGSharingAction");
    if (menuItem == QLatin1String("DeletePDGMenuItem")) return FDeleteGroupEntry;
    return nullptr;
}

void TConsoleWindow::SetComponentVisible(TConsoleComponent component, bool value) {
    if (QWidget* widget = ComponentOf(component))
        widget->setVisible(value);
    else if (QAction* item = MenuItemAction(ConsoleComponentName(component)))
        item->setVisible(value);
}
void TConsoleWindow::SetComponentEnabled(TConsoleComponent component, bool value) {
    if (QWidget* widget = ComponentOf(component)) widget->setEnabled(value);
}
void TConsoleWindow::UpdateToolBarSeparators(TConsoleComponent toolBar) {
    if (QWidget* widget = ComponentOf(toolBar)) GP_UpdateSeparators(widget->actions());
}
bool TConsoleWindow::ComponentVisible(TConsoleComponent component) const {
    if (const QWidget* widget = ComponentOf(component)) return !widget->isHidden();
    const QAction* item = MenuItemAction(ConsoleComponentName(component));
    return item && item->isVisible();
}

TDockPanelButtons TConsoleWindow::DockPanelButtons(TDockPanel panel) const {
    const auto it = FDockButtons.find(panel);
    return it == FDockButtons.end() ? dpbNone : it->second;
}

void TConsoleWindow::SetDockSiteEnabled(bool value) {
    if (QWidget* site = Part(QStringLiteral("DockSite"))) site->setEnabled(value);
}

// Forms.

void TConsoleWindow::PostToMainWindow(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) {
    GP_PostWindowMessage(this, msg, wParam, lParam);
}

void TConsoleWindow::AutoMsgBox(const QString& text, uint16_t option, TMsgBoxKind kind,
                                const QString& text2) {
    // Floating panels would stand over the phone's messages; they come back when the message closes.
    const bool phoneMessage = kind == mbkExtensionOutOfService || kind == mbkPhoneSettingsChanged;
    if (phoneMessage) BlockFloatingPanels(true);
    // The phone's notices are shown by their own forms; the session's message boxes reach them here too.
    if (!phoneMessage || !FPhoneNotices || !FPhoneNotices(text, option, kind, text2))
        GP_ShowAutoMsgBox(this, text, option, kind, text2);
    if (phoneMessage) RestoreBlockedFloatingPanels();
}

int32_t TConsoleWindow::MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) {
    return GP_MessageBox(this, text, QStringLiteral("Sorvane"), type, buttons);
}

bool TConsoleWindow::FormVisible(TConsoleForm form) const {
    if (form == cfConsoleForm) return isVisible();
    return FShownForms->Shown(ConsoleFormName(form));
}

QStringList TConsoleWindow::VisibleForms() const {
    QStringList names;
    // The toasts belong to the status bar, not to the forms a lost connection closes: the operator is to
    // read that the connection was lost.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && !widget->objectName().isEmpty() &&
            !dynamic_cast<const TToastMessage*>(widget))
            names << widget->objectName();
    return names;
}

void TConsoleWindow::CloseForm(const QString& formName) {
    if (formName == ConsoleFormName(cfConsoleForm)) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() != formName || !widget->isVisible()) continue;
        if (auto* notice = qobject_cast<TChangedPhoneSettingsForm*>(widget)) {
            // The phone settings notice refuses the operator's ways of closing it; the session's close
            // ends it.
            notice->done(QDialog::Rejected);
        } else if (auto* code = dynamic_cast<TCodeForm*>(widget)) {
            // The code window asks before it gives the call up; with the session gone the code no longer
            // matters, and the call is not the operator's to clear.
            code->CloseUnasked(mrIgnore);
        } else if (auto* change = qobject_cast<TPassphraseChangeForm*>(widget)) {
            // Neither the question nor the logout of a cancelled forced change: the session is over.
            change->CloseUnasked();
        } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            dialog->reject();
        } else {
            widget->close();
        }
    }
}

// What the connections ask.

QString TConsoleWindow::FormMessageText(const QString& formName) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->isVisible() && box->objectName() == formName)
            return box->text();
    return {};
}

void TConsoleWindow::CloseConnectionDialogs() {
    GP_CatchLogContinue("TConsoleForm.CloseConnectionDialogs", [&] {
        CloseExtensionOutOfServiceDialog();
        static const QStringList kNames = {
            QStringLiteral("EmergencyForm"), QStringLiteral("UpdateContactForm"),
            QStringLiteral("SMSForm"),       QStringLiteral("StatusForm"),
            QStringLiteral("PagingForm"),    QStringLiteral("PersonalDirGroupForm"),
            QStringLiteral("DeletePDGForm")};
        QList<QPointer<QDialog>> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget);
                dialog && dialog->isVisible() &&
                (kNames.contains(dialog->objectName()) || dynamic_cast<TPresenceSetWarningForm*>(dialog)))
                open << dialog;
        for (const QPointer<QDialog>& dialog : open)
            if (dialog && dialog->isVisible()) dialog->reject();
        FCallPanels->CloseCrosstabForm();
    });
}

void TConsoleWindow::RefreshMenusForNoSelection() {
    GP_CatchLogContinue("TConsoleForm.RefreshMenusForNoSelection", [&] {
        FCallPanels->SetupToolButtonState();
        GP_SetDirectoryMenuStatus(*this, nullptr, nullptr);
    });
}

void TConsoleWindow::ClearLastParkEdits() {
    // The last park of a session is not shown in the next.
    for (const char* name : {"txtLastparkLocation", "LastCallParkedForEdit"})
        if (auto* edit = qobject_cast<QLineEdit*>(Part(QString::fromLatin1(name)))) edit->clear();
}

void TConsoleWindow::MouseOn() {
    GP_MouseOn();
}

void TConsoleWindow::RefreshSettingsServerPage() {
    // The dialog class has no meta-object of its own: it is told from the other dialogs by its type.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (auto* form = dynamic_cast<TOperatorSettingsForm*>(dialog); form && form->isVisible())
            form->SetServerTabEnabledState();
}

void TConsoleWindow::SetupCorrectServerActions() {
    // A connection made names the server last connected to: its action is the checked one.
    GP_SetupCorrectServerActions(*FActions);
}

void TConsoleWindow::MouseOff() {
    GP_MouseOff();
}

// What the status bar asks.

bool TConsoleWindow::AccessibilityRole() const {
    return G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole();
}

bool TConsoleWindow::ApplicationActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QString TConsoleWindow::AgentLoginName() const {
    return G_OperatorOBJ ? G_OperatorOBJ->LoginName() : QString();
}

void TConsoleWindow::UpdateUnavailableBkGndColour() {
    GP_UpdateUnavailableBkGndColour(*this, !G_LocalEnvironment || G_LocalEnvironment->IsAvailable(),
                                    !G_LocalEnvironment || !G_LocalEnvironment->QueueUnavailable);
}
