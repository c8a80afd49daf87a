// The keyboard's part in the directory and the contact side bar: the search edits of the shown tab keep
// their own editing keys, Escape steps back through them, Enter can start their search, letters typed
// anywhere else start a search there, and Alt with a digit picks a tab. The side bar's edits and lists
// keep their keys; Tab moves through its fields where the side bar says so.

#include "call_handling/CallWindowMessages.h"
#include "call_handling/DialKey.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/DirectoryPopup.h"
#include "console_window/ListViewHelper.h"
#include "console_window/MessageBoxes.h"
#include "console_window/NewContactTab.h"
#include "console_window/TextUtilities.h"
#include "console_window/WindowKeyboard.h"

#include "console_window/ListViewHelper.h"

#include "console_window/NewContactTab.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

TDirectoryFrame* TWindowKeyboard::FocusedSearchEdit(int32_t* number) const {
    const QWidget* focus = FocusWidget();
    TDirectoryFrame* frame = FWindow.DirectoryArea().ActiveFrame();
    if (!focus || !frame) return nullptr;
    for (int32_t n = 1; n <= TDirectoryFrame::kSearchEdits; ++n)
        if (frame->SearchEdit(n) == focus) {
            if (number) *number = n;
            return frame;
        }
    return nullptr;
}

QLineEdit* TWindowKeyboard::FirstSearchEdit(TDirectoryFrame& frame) const {
    for (int32_t n = 1; n <= TDirectoryFrame::kSearchEdits; ++n)
        if (QLineEdit* edit = frame.SearchEdit(n); edit && edit->isEnabled() && !edit->isHidden())
            return edit;
    return nullptr;
}

bool TWindowKeyboard::SearchEditEscape() {
    int32_t number = 0;
    TDirectoryFrame* frame = FocusedSearchEdit(&number);
    if (!frame || FocusWidget() == FirstSearchEdit(*frame)) return false;
    // Back one control, as Shift+Tab would go.
    QWidget* focus = FocusWidget();
    for (QWidget* before = focus->previousInFocusChain(); before && before != focus;
         before = before->previousInFocusChain())
        if ((before->focusPolicy() & Qt::TabFocus) && before->isVisible() && before->isEnabled()) {
            before->setFocus(Qt::BacktabFocusReason);
            break;
        }
    return true;
}

bool TWindowKeyboard::FocusInSidebarControl() const {
    const QWidget* sidebar = Named("ContactSidebarPanel");
    QWidget* focus = FocusWidget();
    if (!sidebar || !focus || !sidebar->isAncestorOf(focus)) return false;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QComboBox*>(focus) ||
           qobject_cast<QAbstractItemView*>(focus);
}

bool TWindowKeyboard::EditKeepsKey(uint16_t key) const {
    if (key != VK_END && key != VK_HOME && key != VK_ADD) return false;
    if (FocusInSidebarControl()) return true;
    int32_t number = 0;
    TDirectoryFrame* frame = FocusedSearchEdit(&number);
    if (!frame) return false;
    // The plus of the numeric pad is a dialling character of a number searched for, and a command
    // elsewhere.
    return key != VK_ADD || frame->SearchColumns().ColumnName(number) == strNUMBER_TEXT;
}

bool TWindowKeyboard::SidebarTab(TShiftState shift) {
    if (!FocusInSidebarControl() || !FSidebar.MoveToNextField) return false;
    return FSidebar.MoveToNextField(shift == ssShift);
}

bool TWindowKeyboard::EnterStartsSearch() {
    if (!G_DBUserPreferences || !G_DBUserPreferences->EnterStartsSearch) return false;
    TDirectoryFrame* frame = FocusedSearchEdit();
    if (!frame) return false;
    QStringList values;
    for (int32_t n = 1; n <= TDirectoryFrame::kSearchEdits; ++n)
        values << (frame->SearchEdit(n) ? frame->SearchEdit(n)->text() : QString());
    // The same values again: Enter goes on to the directory's key handling, which acts on the contact
    // found as Enter on the list does.
    const auto known = FEnterSearchValues.constFind(frame);
    if (known != FEnterSearchValues.constEnd() && *known == values) return false;
    if (known == FEnterSearchValues.constEnd())
        connect(frame, &QObject::destroyed, this, [this, frame] { FEnterSearchValues.remove(frame); });
    FEnterSearchValues.insert(frame, values);
    frame->StartSearch(!frame->HasSearchText());
    return true;
}

bool TWindowKeyboard::TypeToSearch(QChar character) {
    bool handled = false;
    GP_CatchLogContinue("TConsoleForm.ApplicationEvents1Message", [&] {
        if (!LoggedIn()) return;
        TDirectoryFrame* frame = FWindow.DirectoryArea().ActiveFrame();
        QLineEdit* edit = frame ? FirstSearchEdit(*frame) : nullptr;
        if (!edit) return;
        // A docked Directories panel that was closed comes back for the search.
        if (auto* panel = qobject_cast<QDockWidget*>(Named("PanelDirectories"));
            panel && !panel->isFloating() && panel->isHidden())
            panel->show();
        if (!edit->isVisible()) return;
        edit->setFocus(Qt::ShortcutFocusReason);
        edit->insert(QString(character));
        handled = true;
    });
    return handled;
}

bool TWindowKeyboard::DirGroupSelection(int32_t digit) {
    return FWindow.DirectoryArea().ProcessDirGroupSelectionKeys(Qt::Key_0 + digit, Qt::AltModifier);
}

void TWindowKeyboard::SetDirectoryMenuStatus(TCustomContactRepository* contact, TPhoneDisplayObject* phone) {
    // The keys hand over no selection of their own: the directory's selected row stands for it.
    if (!contact && !phone) GP_DirectorySelection(FWindow, contact, phone);
    GP_SetDirectoryMenuStatus(FWindow, contact, phone);
}

TContactFrame* TWindowKeyboard::SidebarFrame() const {
    // A side bar not made yet has never shown: nothing of it has the focus or a row.
    return FWindow.ContactSideBarIfMade();
}

bool TWindowKeyboard::FocusInSidebarDetails() const {
    const TContactFrame* frame = SidebarFrame();
    const QWidget* focus = FocusWidget();
    return frame && focus && frame->isEnabled() &&
           (focus == &frame->DetailsList() || frame->DetailsList().isAncestorOf(focus));
}

bool TWindowKeyboard::FocusInSidebarNewDetails() const {
    const TContactFrame* frame = SidebarFrame();
    const QWidget* focus = FocusWidget();
    if (!frame || !focus || !frame->isEnabled()) return false;
    const QWidget* list = frame->NewContact().ListWidget();
    return focus == list || list->isAncestorOf(focus);
}

void TWindowKeyboard::EditSidebarField() {
    // F2 on the new contact's details: its selected field opens for editing.
    TContactFrame* frame = SidebarFrame();
    if (!frame) return;
    QTreeWidget& list = frame->NewContact().DetailsList();
    QTreeWidgetItem* row = list.currentItem();
    if (!row && list.topLevelItemCount() > 0) row = list.topLevelItem(0);
    if (row) frame->NewContact().Helper().BeginEdit(row);
}

void TWindowKeyboard::FollowSidebarDoubleClicks() {
    FWindow.WithContactSideBar([this](TContactFrame& frame) {
        connect(&frame.DetailsList(), &QTreeWidget::itemDoubleClicked, this,
                [this] { FCommands.KP_ProcessSidebarKeyPress(VK_RETURN, ssDouble); });
    });
}

TSidebarRow TWindowKeyboard::SidebarRow() const {
    TSidebarRow row;
    const TContactFrame* frame = SidebarFrame();
    if (!frame) return row;
    const QList<QTreeWidgetItem*> selected = frame->DetailsList().selectedItems();
    if (selected.isEmpty()) return row;
    const QTreeWidgetItem* item = selected.first();
    const TSideBarValueKind kind = TContactFrame::KindOfItem(*item);
    if (kind != svkNumber && kind != svkEMail) return row;
    row.Kind = kind;
    row.Text = item->text(1);
    TCustomContactRepository* contact = frame->SelectedContact();
    if (!contact || frame->ContactRef().isEmpty() || contact->ContactRef != frame->ContactRef()) return row;
    row.Contact = contact;
    if (kind == svkNumber) {
        row.Phone = contact->Phones().FindByNumber(row.Text.trimmed());
        row.ContactHasNumber = row.Phone != nullptr;
    }
    return row;
}

void TWindowKeyboard::DialSidebarNumber(const QString& number) {
    const TSidebarRow row = SidebarRow();
    GP_ProcessDialKey(row.Contact, row.Phone, 0, TDialKeyMode::Plain, number);
    FWindow.CallPanels().SetupToolButtonState();
}

void TWindowKeyboard::PostSidebarBlindTransfer(const QString& number) {
    // Like the blind transfer action's message, after this key has been handled.
    FWindow.CallPanels().Post(
        std::make_unique<TCallWindowEvent>(TCallWindowMessage::BlindXferCall, TCallKey(-1, 0, number)));
}

bool TWindowKeyboard::ValidEmail(const QString& address) const {
    return GP_ValidEmail(address);
}

void TWindowKeyboard::SendEMail(const QString& address) {
    GP_SendEMail(&FWindow, address, QString());
}
