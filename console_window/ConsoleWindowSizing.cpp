// The main window's font-size steps: the images, the drawing style and the fonts of one step, the list
// rows measured again and the panels' minimum sizes.

#include "call_lists/AppGraphics.h"
#include "call_lists/CallListDrawing.h"
#include "call_lists/ConsoleSizing.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "console_window/ActionImages.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/ConsoleWindowToasts.h"
#include "console_window/DockLayout.h"
#include "console_window/MessageBoxes.h"
#include "console_window/WindowToolBars.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

namespace {

const char* const kFontSizeActions[] = {"FontSizeDefaultAction", "FontSizeMediumAction",
                                        "FontSizeLargeAction", "FontSizeExtraLargeAction"};

TFontSizeStyle SavedFontSize() {
    return QelStartupCfg ? QelStartupCfg->FontSize : fssNormal;
}

// The height of one row of a fixed-height list as its delegate measures it.
int32_t ListRowHeight(const QAbstractItemView* view) {
    if (!view || !view->itemDelegate()) return 0;
    QStyleOptionViewItem option;
    option.font = view->font();
    option.rect = view->viewport()->rect();
    return view->itemDelegate()->sizeHint(option, QModelIndex()).height();
}

// The message table's text of a key; empty when the table has no such key.
QString MessageTableText(const char* key) {
    for (const TStringConstantBinding& binding : TStringConstantsForm::Bindings())
        if (qstrcmp(binding.Key, key) == 0) return *binding.Text;
    return {};
}

} // namespace

void TConsoleWindow::CreateGraphics() {
    // A window made beside another (tests) shares the images and the style already there.
    if (!G_AppGraphics) {
        GP_CreateAppGraphics();
        FOwnGraphics = true;
    }
    const TFontSizeStyle step = SavedFontSize();
    QString error;
    FImagesLoaded = G_AppGraphics->Count(ilMain) > 0 || G_AppGraphics->LoadCorrectSizedImages(step, error);
    QFont mainFont = font();
    mainFont.setPointSize(GP_FontSizeStep(step).PointSize);
    setFont(mainFont);
    if (!G_AppDrawingStyle) {
        G_AppDrawingStyle = std::make_unique<TAppDrawingStyle>(&TKeldryDrawingStyle::Create, mainFont,
                                                               G_AppGraphics->IconSize());
        FOwnDrawingStyle = true;
    }
}

void TConsoleWindow::DestroyGraphics() {
    if (FOwnDrawingStyle) G_AppDrawingStyle.reset();
    if (FOwnGraphics) GP_DestroyAppGraphics();
}

void TConsoleWindow::BindFontSizeActions() {
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const TFontSizeStyle saved = SavedFontSize();
    for (const char* name : kFontSizeActions) {
        QAction* action = FActions->Action(name);
        if (!action) continue;
        action->setCheckable(true);
        group->addAction(action);
        const TFontSizeStyle step = GP_FontSizeStepOfAction(QString::fromLatin1(name));
        action->setChecked(step == saved);
        if (const QString caption = MessageTableText(GP_FontSizeStep(step).CaptionKey); !caption.isEmpty())
            action->setText(caption);
        connect(action, &QAction::triggered, this, [this] { FontSizeActionExecute(true); });
    }
}

void TConsoleWindow::FontSizeActionExecute(bool fromAction) {
    GP_CatchLogContinue("TConsoleForm.FontSizeActionExecute", [&] {
        TFontSizeStyle step = fssNormal;
        for (const char* name : kFontSizeActions)
            if (const QAction* action = FActions->Action(name); action && action->isChecked())
                step = GP_FontSizeStepOfAction(QString::fromLatin1(name));
        // Marked changed, so that the current-user file keeps the step at exit.
        if (QelStartupCfg) {
            QelStartupCfg->SetFontSize(step);
            if (fromAction) QelStartupCfg->AcceptNewSettings();
        }
        TFontSizeRequest request;
        request.Step = step;
        request.FromAction = fromAction;
        request.LoggedIn = G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
        request.PreferenceStep = G_DBUserPreferences ? G_DBUserPreferences->FontSizeStyle : 0;
        request.MainPointSize = font().pointSize();
        request.ForceRefresh = FForceFontRefresh;
        const TFontSizePlan plan = GP_PlanFontSizeChange(request);
        if (plan.WritePreference && G_DBUserPreferences) {
            G_DBUserPreferences->FontSizeStyle = step;
            GP_QueueDelayedUserPrefsUpdate();
        }
        FForceFontRefresh = false;
        if (plan.Apply) ApplyFontSize(step, fromAction);
    });
}

void TConsoleWindow::ApplyFontSize(TFontSizeStyle step, bool fromAction) {
    const TFontSizeStep& sizes = GP_FontSizeStep(step);
    const QFont oldFont = font();
    QString error;
    if (G_AppGraphics && !G_AppGraphics->LoadCorrectSizedImages(step, error)) {
        // The lists keep the last set that could be read.
        GP_MessageBox(this, strERROR_READING_IMAGES, QString(), mtError, uint16_t(1u << mbOK));
    }
    // The whole window follows the main font; the parts with a font of their own (the bold captions and
    // the dial box) keep their weight and take the size.
    QFont mainFont = font();
    mainFont.setPointSize(sizes.PointSize);
    setFont(mainFont);
    const int32_t iconSize = G_AppGraphics ? G_AppGraphics->IconSize() : sizes.IconSize;
    if (G_AppDrawingStyle) G_AppDrawingStyle->RefreshMetrics(mainFont, iconSize);
    if (auto* toolBar = qobject_cast<QToolBar*>(Part(QStringLiteral("CallControlActionToolBar"))))
        toolBar->setIconSize(QSize(sizes.ToolbarImageSize, sizes.ToolbarImageSize));
    GP_ApplyActionImagesAndHints(*FActions);
    ApplyFontToWindows(mainFont);
    if (auto* progress =
            qobject_cast<TEnhancedColumnsListView*>(Part(QStringLiteral("CallProgressListView"))))
        GP_RefitCallProgressColumns(*progress);
    // The fixed-height lists measure their one row height again.
    for (const char* name : {"CurrentCallList", "CallList", "CallProgressListView", "QueuesListBox"})
        if (auto* view = qobject_cast<QAbstractItemView*>(Part(QString::fromLatin1(name))))
            view->doItemsLayout();
    // The park list's columns take the step's width and its rows their new height.
    SetupParkedDevicesListLayout();
    SetupSizeConstraints(step);
    if (fromAction) FitDocksToFont(oldFont, mainFont);
    PlaceToastsOnStatusBar();
    // The cross-tab search window is placed anew at its next opening.
    if (FLayoutState == 2 && G_DBUserPreferences && G_DBUserPreferences->CrosstabWindow)
        G_DBUserPreferences->CrosstabWindow->SetBounds(0, 0, 0, 0);
}

void TConsoleWindow::FitDocksToFont(const QFont& oldFont, const QFont& newFont) {
    GP_CatchLogContinue("TConsoleForm.SetHeaderControlColumnWidth", [&] {
        // The queued calls and the queues take the width their captions need at the new size, the room
        // around each caption kept; the panels beside them share what is left (what the site has no room
        // for comes with the window's next growth). Back at a smaller size they give that room back to the
        // space zone.
        QList<QDockWidget*> docks;
        QList<int> widths;
        for (const char* name : {"CallsAreaBasePanel", "QueueListPanel"}) {
            auto* dock = qobject_cast<QDockWidget*>(Part(QString::fromLatin1(name)));
            if (!dock || dock->isFloating() || !dock->isVisibleTo(this)) continue;
            const auto* caption = findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Caption"));
            const QString text =
                caption && !caption->text().isEmpty() ? caption->text() : dock->windowTitle();
            const int32_t grown =
                QFontMetrics(newFont).horizontalAdvance(text) - QFontMetrics(oldFont).horizontalAdvance(text);
            docks << dock;
            widths << std::max(dock->minimumSizeHint().width(), dock->width() + grown);
        }
        if (!docks.isEmpty()) FDocks->ResizeZones(docks, widths, Qt::Horizontal);
    });
}

void TConsoleWindow::PlaceToastsOnStatusBar() {
    GP_CatchLogContinue("TConsoleForm.FontSizeActionExecute", [&] {
        const QWidget* bar = statusBar();
        if (!FToasts || !bar) return;
        // The status bar's height followed the font: a toast standing on it moves with its top. The status
        // bar takes its new height and the window's layout is settled first, or the status bar would still
        // stand where the old font put it.
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(statusBar(), &relayout);
        if (QLayout* frame = layout()) frame->activate();
        const int32_t barTop = bar->mapToGlobal(QPoint(0, 0)).y();
        TToasts& toasts = FToasts->Toasts();
        for (TToastMessage* toast :
             {&toasts.ServerToast(), &toasts.DatabaseToast(), &toasts.DirGroupToast()}) {
            const QRect bounds(toast->mapToGlobal(QPoint(0, 0)), toast->size());
            if (bounds.isEmpty() || bounds.bottom() + 1 == barTop) continue;
            const QPoint shift(0, barTop - (bounds.bottom() + 1));
            toast->move(toast->pos() + shift);
        }
    });
}

void TConsoleWindow::ApplyFontToWindows(const QFont& font) {
    // Menus and floating panels are windows of their own: the main font does not reach them by itself.
    for (QMenu* menu : findChildren<QMenu*>())
        menu->setFont(font);
    if (menuBar()) menuBar()->setFont(font);
    if (statusBar()) statusBar()->setFont(font);
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        dock->setFont(font);
}

void TConsoleWindow::SetupSizeConstraints(TFontSizeStyle step) {
    GP_CatchLogContinue("TConsoleForm.SetupSizeConstraints", [&] {
        // Each call list shows at least one whole row.
        const auto* current = qobject_cast<QAbstractItemView*>(Part(QStringLiteral("CurrentCallList")));
        const auto* dialBox = Part(QStringLiteral("InternalDialingBox"));
        if (QWidget* active = Part(QStringLiteral("ActiveCallsToolbarPanel")); active && current)
            active->setMinimumHeight(ListRowHeight(current) + (dialBox ? dialBox->sizeHint().height() : 0));
        if (auto* queued = qobject_cast<QAbstractItemView*>(Part(QStringLiteral("CallList"))))
            queued->setMinimumHeight(ListRowHeight(queued) + 2 * queued->frameWidth());
        if (auto* progress = qobject_cast<QTreeView*>(Part(QStringLiteral("CallProgressListView"))))
            progress->setMinimumHeight(progress->header()->sizeHint().height() + ListRowHeight(progress) +
                                       2 * progress->frameWidth());
        // The tool bars keep their pictures visible.
        const TToolbarMinimumWidths widths = GP_ToolbarMinimumWidths(step);
        if (QWidget* queues = Part(QStringLiteral("QueueListPanel")))
            queues->setMinimumWidth(widths.QueuesListBasePanel);
        if (QWidget* toolBar = Part(QStringLiteral("CallControlActionToolBar")))
            toolBar->setMinimumWidth(widths.CallControlActionToolBar);
    });
}

void TConsoleWindow::ApplyViewPreferences() {
    GP_CatchLogContinue("TConsoleForm.ApplyViewPreferences", [&] {
        if (QAction* stats = FActions->Action("ViewQueueStatsAction")) {
            stats->setCheckable(true);
            stats->setChecked(stats->isVisible() && G_DBUserPreferences &&
                              G_DBUserPreferences->GetViewQueuesStats());
        }
        ApplyToolBarPreferences();
        if (TWindowToolBars* toolBars = GP_WindowToolBars(*this)) toolBars->ApplyViewPreferences();
        // The calls in progress columns at the widths of the operator's settings.
        SetupCallProgressList();
        SetupParkedDevicesListLayout();
        // A role without the call history has no call history panel.
        if (G_LocalEnvironment && !G_LocalEnvironment->CallHistoryAvailable()) {
            if (QWidget* history = Part(QStringLiteral("CallHistoryPanel"))) history->hide();
            SetActionVisible(caViewCallHistoryAction, false);
        }
    });
}
