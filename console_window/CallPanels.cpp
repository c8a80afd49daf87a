#include "console_window/CallPanels.h"

#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DockCaptions.h"
#include "console_window/PersonalGroupActions.h"

#include "call_handling/KeyCommands.h"

#include "call_handling/AutoHold.h"
#include "call_handling/CallControl.h"
#include "call_handling/CallListRules.h"
#include "call_handling/DialKey.h"
#include "call_lists/CallListDrawing.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "console_window/CallListMenus.h"
#include "console_window/CallMessageWindow.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DialListActions.h"
#include "console_window/QtSoundPlayer.h"
#include "console_window/RepaintPacer.h"
#include "console_window/SessionActionHost.h"
#include "console_window/WindowCallActions.h"
#include "console_window/WindowCallTimers.h"
#include "console_window/WindowParkPage.h"
#include "console_window/WindowQueueViews.h"
#include "console_window/WindowSerialCalls.h"
#include "console_window/WindowTransferActions.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/environment/LocalEnvironment.h"
#include "session/sso/SSOServices.h"
#include "session/threads/UtilityThreads.h"
#include "settings/DBUserPreferences.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionToolBar>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace {

// The revert status of a call taken back from a park device.
const QString kFromParkText = QStringLiteral("From Park");

void PanelTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",\"%2\"").arg(routine, text));
}

TExtensionDetails* PanelExtension() {
    return GP_Service<ICallsHost>().Extension();
}

int32_t SelectedRow(const QAbstractItemView* view) {
    if (!view || !view->selectionModel()) return -1;
    const QModelIndexList rows = view->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Holds a caption whose text changes with the calls (the count of queued calls): a new text lays out only
// this box, not the panels and the window around it, unless the caption's height changed (a new font, or
// a queue's name too long for the panel's width, which breaks the caption between words onto more lines
// rather than cutting it off). The count changes with every queued call, within a few values, and laying
// the caption's text out costs more than the rest of its paint: the box keeps the caption's height and its
// picture for each text it showed, and copies the picture onto the screen when the caption shows that text
// again. The picture is drawn by a twin of the label off screen, dressed as the caption is, in the colours
// the caption shows (a widget cannot be drawn into a picture while it paints).
class TCaptionBox final : public QWidget {
public:
    // Takes the label's place in its parent's layout.
    TCaptionBox(QLabel& label, QLayout& layout) : QWidget(label.parentWidget()), FLabel(label) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        FHeight = label.sizeHint().height();
        label.setWordWrap(true);
        delete layout.replaceWidget(&label, this);
        label.setParent(this);
        label.show();
        label.installEventFilter(this);
    }
    QSize sizeHint() const override { return {0, FHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override {
        // The caption asks for a new layout with every text; its box has no layout to pass that on to.
        if (event->type() == QEvent::LayoutRequest) {
            FitHeight();
            return true;
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override {
        FLabel.setGeometry(rect());
        FitHeight();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FLabel && event->type() == QEvent::Paint && PaintKept()) return true;
        return QWidget::eventFilter(watched, event);
    }

private:
    // Everything the label's look depends on besides its text and size.
    struct TLook {
        QFont Font;
        const QStyle* Style = nullptr;
        QString StyleName;
        qint64 Palette = 0;
        std::array<int, 16> Parts{};
        bool operator==(const TLook&) const = default;
    };
    // The look's number: a new one for each look the caption takes, among all captions.
    quint64 LookSerial() {
        const QPalette palette = FLabel.palette();
        const QMargins margins = FLabel.contentsMargins();
        TLook look{FLabel.font(),
                   FLabel.style(),
                   FLabel.style()->name(),
                   palette.cacheKey(),
                   {int(palette.currentColorGroup()), int(FLabel.isEnabled()), int(FLabel.layoutDirection()),
                    int(FLabel.foregroundRole()), int(FLabel.backgroundRole()), int(FLabel.alignment()),
                    FLabel.margin(), FLabel.indent(), FLabel.frameStyle(), FLabel.lineWidth(),
                    FLabel.midLineWidth(), int(FLabel.wordWrap()), int(FLabel.textFormat()), margins.left(),
                    margins.top(), margins.right() * 65536 + margins.bottom()}};
        static quint64 looks = 0;
        if (FLookSerial == 0 || !(look == FLook)) {
            FLook = std::move(look);
            FLookSerial = ++looks;
        }
        return FLookSerial;
    }
    // The height of the caption's lines at the box's width.
    void FitHeight() {
        const int width = std::max(this->width(), 1);
        const QString key = FLabel.text() + QLatin1Char('\x1e') + QString::number(width) +
                            QLatin1Char('\x1e') + QString::number(LookSerial());
        int height = FHeights.value(key, -1);
        if (height < 0) {
            height = FLabel.heightForWidth(width);
            if (height < 0) height = FLabel.sizeHint().height();
            if (FHeights.size() >= kKeptTexts) FHeights.clear();
            FHeights.insert(key, height);
        }
        if (height == FHeight) return;
        FHeight = height;
        updateGeometry();
    }
    // Whether the twin draws what the label paints: a plain caption over a background that fills it, in
    // the application's style.
    bool Keepable() const {
        if (!FLabel.autoFillBackground() || FLabel.size().isEmpty() ||
            FLabel.frameShape() != QFrame::NoFrame || FLabel.buddy() || FLabel.testAttribute(Qt::WA_SetStyle))
            return false;
        const QBrush background = FLabel.palette().brush(FLabel.backgroundRole());
        return background.style() == Qt::SolidPattern && background.isOpaque();
    }
    // Dresses the twin as the caption; false when it would not look the same.
    bool DressTwin() {
        FTwin.setText(FLabel.text());
        FTwin.setTextFormat(FLabel.textFormat());
        FTwin.setFont(FLabel.font());
        // The twin, never shown, paints in the palette's active colours: all of them are the caption's.
        QPalette shown = FLabel.palette();
        const QPalette::ColorGroup group = shown.currentColorGroup();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QBrush brush = shown.brush(group, QPalette::ColorRole(role));
            for (const QPalette::ColorGroup each : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                shown.setBrush(each, QPalette::ColorRole(role), brush);
        }
        FTwin.setPalette(shown);
        FTwin.setEnabled(FLabel.isEnabled());
        FTwin.setLayoutDirection(FLabel.layoutDirection());
        FTwin.setForegroundRole(FLabel.foregroundRole());
        FTwin.setBackgroundRole(FLabel.backgroundRole());
        FTwin.setAutoFillBackground(true);
        FTwin.setFrameStyle(FLabel.frameStyle());
        FTwin.setAlignment(FLabel.alignment());
        FTwin.setMargin(FLabel.margin());
        FTwin.setIndent(FLabel.indent());
        FTwin.setWordWrap(FLabel.wordWrap());
        FTwin.setContentsMargins(FLabel.contentsMargins());
        FTwin.resize(FLabel.size());
        return FTwin.font() == FLabel.font();
    }
    // Paints the caption from its kept picture; false when the label paints itself.
    bool PaintKept() {
        if (!Keepable()) return false;
        const qreal ratio = FLabel.devicePixelRatioF();
        QString key = QStringLiteral("caption-picture\x1f") + FLabel.text() + QLatin1Char('\x1e');
        for (const qint64 part : {qint64(LookSerial()), qint64(FLabel.width()), qint64(FLabel.height()),
                                  qint64(std::lround(ratio * 1000))})
            key += QLatin1Char('\x1f') + QString::number(part);
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            if (!DressTwin()) return false;
            picture = QPixmap(FLabel.size() * ratio);
            picture.setDevicePixelRatio(ratio);
            FTwin.render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            QPixmapCache::insert(key, picture);
        }
        QPainter painter(&FLabel);
        painter.drawPixmap(0, 0, picture);
        return true;
    }

    static constexpr qsizetype kKeptTexts = 256;
    QLabel& FLabel;
    QLabel FTwin;
    TLook FLook;
    quint64 FLookSerial = 0;
    int FHeight = 0;
    QHash<QString, int> FHeights;
};

// Keeps a tool bar from laying its buttons out again when only an action's enabled or checked state
// changed. On any change of its action a button takes the action's whole look again (its icon always
// asks for a new layout) and the bar lays itself out, though only what a button shows decides its size;
// the states change with every call event. Such a change reaches a button as just its state.
class TToolBarLayoutGuard final : public QObject {
public:
    explicit TToolBarLayoutGuard(QToolBar& bar) : QObject(&bar), FBar(bar) {
        bar.installEventFilter(this);
        WatchButtons();
        // A button's new state repaints the bar under the button; the bar fills its own background, with
        // the window's colour, so that the window is not painted under the bar as well.
        bar.setAutoFillBackground(true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::ActionChanged && type != QEvent::ActionAdded && type != QEvent::ActionRemoved)
            return QObject::eventFilter(watched, event);
        QAction* action = static_cast<QActionEvent*>(event)->action();
        if (watched != &FBar) {
            auto* button = qobject_cast<QToolButton*>(watched);
            if (type != QEvent::ActionChanged || !button || button->defaultAction() != action ||
                LookChanged(button, action))
                return false;
            button->setCheckable(action->isCheckable());
            button->setChecked(action->isChecked());
            button->setEnabled(action->isEnabled());
            return true;
        }
        if (type == QEvent::ActionRemoved) {
            std::erase_if(FLooks, [&](const auto& look) { return look.first.second == action; });
        } else if (type == QEvent::ActionAdded) {
            // The bar makes the action's button once the event has reached it.
            QMetaObject::invokeMethod(
                this, [this] { WatchButtons(); }, Qt::QueuedConnection);
        } else if (!LookChanged(&FBar, action)) {
            return true;
        }
        return false;
    }

private:
    struct TLook {
        bool Visible;
        bool Separator;
        QAction::Priority Priority;
        QString Text;
        QString IconText;
        QString ToolTip;
        QString StatusTip;
        QString WhatsThis;
        qint64 Icon;
        QFont Font;
        bool operator==(const TLook&) const = default;
    };

    // Whether what the action shows changed since the bar or the button last saw it.
    bool LookChanged(const QObject* watcher, const QAction* action) {
        const TLook look{action->isVisible(), action->isSeparator(), action->priority(),
                         action->text(),      action->iconText(),    action->toolTip(),
                         action->statusTip(), action->whatsThis(),   action->icon().cacheKey(),
                         action->font()};
        const auto [it, added] = FLooks.try_emplace({watcher, action}, look);
        if (!added && it->second == look) return false;
        it->second = look;
        return true;
    }
    void WatchButtons() {
        for (QAction* action : FBar.actions())
            if (auto* button = qobject_cast<QToolButton*>(FBar.widgetForAction(action))) {
                button->removeEventFilter(this);
                button->installEventFilter(this);
                LookChanged(button, action);
            }
    }

    QToolBar& FBar;
    std::map<std::pair<const QObject*, const QAction*>, TLook> FLooks;
};

// Paints the buttons of a tool bar from pictures kept for each look they took. A button's new state (a
// call event enables or disables its action) repaints the button; a tool button paints over its bar, so
// that each such paint also paints the window from its top down to the bar and the bar under the button.
// The bar fills its own background (TToolBarLayoutGuard), so what shows where a button is depends only on
// the bar and the button: the button takes the picture of that place, the bar's paint there and the
// button's over it, drawn once for each look (the button's style option, the bar's and where the button
// lies on it), and paints it as an opaque widget, without anything behind it being painted.
class TToolButtonPictures final : public QObject {
public:
    explicit TToolButtonPictures(QToolBar& bar) : QObject(&bar), FBar(bar) {
        bar.installEventFilter(this);
        WatchButtons();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FBar) {
            if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ChildAdded)
                QMetaObject::invokeMethod(
                    this, [this] { WatchButtons(); }, Qt::QueuedConnection);
            return false;
        }
        if (event->type() != QEvent::Paint) return false;
        auto* button = qobject_cast<QToolButton*>(watched);
        return button && button->parentWidget() == &FBar && PaintKept(*button);
    }

private:
    // The style options of the bar and its buttons, which they make for their own paints.
    struct TOpenButton : QToolButton {
        static void Options(const QToolButton& button, QStyleOptionToolButton& option) {
            (button.*&TOpenButton::initStyleOption)(&option);
        }
    };
    struct TOpenBar : QToolBar {
        static void Options(const QToolBar& bar, QStyleOptionToolBar& option) {
            (bar.*&TOpenBar::initStyleOption)(&option);
        }
    };

    // Whether the bar paints all of its background itself, with one colour.
    bool Keepable() const {
        if (!FBar.autoFillBackground() || FBar.testAttribute(Qt::WA_SetStyle)) return false;
        const QBrush background = FBar.palette().brush(FBar.backgroundRole());
        return background.style() == Qt::SolidPattern && background.isOpaque();
    }

    void WatchButtons() {
        const bool keepable = Keepable();
        FWatched.removeAll(nullptr);
        for (QToolButton* button : FBar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            if (!FWatched.contains(button)) {
                button->installEventFilter(this);
                FWatched.append(button);
            }
            if (button->testAttribute(Qt::WA_OpaquePaintEvent) != keepable) {
                button->setAttribute(Qt::WA_OpaquePaintEvent, keepable);
                button->update();
            }
        }
    }

    // What a button's picture shows: the button's style option, the bar's, and where the button lies.
    struct TLook {
        QString Text;
        QFont Font;
        QFont BarFont;
        std::array<qint64, 33> Parts{};
        bool operator==(const TLook&) const = default;
        friend size_t qHash(const TLook& look, size_t seed = 0) {
            return qHashMulti(seed, look.Text, qHashRange(look.Parts.begin(), look.Parts.end()));
        }
    };
    TLook LookOf(const QToolButton& button) const {
        QStyleOptionToolButton option;
        TOpenButton::Options(button, option);
        QStyleOptionToolBar bar;
        TOpenBar::Options(FBar, bar);
        const QRect place = button.geometry();
        return TLook{option.text,
                     option.font,
                     FBar.font(),
                     {qint64(place.x()),
                      qint64(place.y()),
                      qint64(place.width()),
                      qint64(place.height()),
                      qint64(std::llround(button.devicePixelRatioF() * 1000)),
                      qint64(option.state),
                      qint64(option.features),
                      qint64(option.subControls),
                      qint64(option.activeSubControls),
                      qint64(option.toolButtonStyle),
                      qint64(option.arrowType),
                      option.icon.cacheKey(),
                      qint64(option.iconSize.width()),
                      qint64(option.iconSize.height()),
                      option.palette.cacheKey(),
                      qint64(option.direction),
                      qint64(quintptr(button.style())),
                      qint64(button.backgroundRole()),
                      qint64(button.foregroundRole()),
                      qint64(bar.rect.width()),
                      qint64(bar.rect.height()),
                      qint64(bar.state),
                      qint64(bar.features),
                      qint64(bar.toolBarArea),
                      qint64(bar.positionOfLine),
                      qint64(bar.positionWithinLine),
                      qint64(bar.lineWidth),
                      qint64(bar.midLineWidth),
                      bar.palette.cacheKey(),
                      qint64(bar.direction),
                      qint64(quintptr(FBar.style())),
                      qint64(FBar.backgroundRole()),
                      qint64(FBar.isWindow())}};
    }

    // Paints the button from its kept picture, drawn first when the button has not looked so before;
    // false when the button paints itself.
    bool PaintKept(QToolButton& button) {
        if (!button.testAttribute(Qt::WA_OpaquePaintEvent) || button.size().isEmpty()) return false;
        if (!Keepable()) {
            // The bar no longer fills its background: the button paints over it again.
            button.setAttribute(Qt::WA_OpaquePaintEvent, false);
            FBar.update(button.geometry());
            return true;
        }
        const TLook look = LookOf(button);
        auto kept = FPictures.constFind(look);
        if (kept == FPictures.constEnd()) {
            const qreal ratio = button.devicePixelRatioF();
            QPixmap picture(button.size() * ratio);
            picture.setDevicePixelRatio(ratio);
            // The bar's own paint where the button lies (a widget cannot be drawn again while it paints:
            // the button is drawn here as its own paint draws it).
            FBar.render(&picture, QPoint(), QRegion(button.geometry()), QWidget::DrawWindowBackground);
            {
                QStyleOptionToolButton option;
                TOpenButton::Options(button, option);
                QPainter painter(&picture);
                // As a painter opened on the button starts.
                const QPalette& palette = button.palette();
                painter.setPen(palette.color(button.foregroundRole()));
                painter.setBrush(palette.brush(button.backgroundRole()));
                painter.setBackground(palette.brush(button.backgroundRole()));
                painter.setFont(button.font());
                painter.setLayoutDirection(button.layoutDirection());
                button.style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &button);
            }
            if (FPictures.size() >= kKeptPictures) FPictures.clear();
            kept = FPictures.insert(look, picture);
        }
        QPainter painter(&button);
        painter.drawPixmap(0, 0, *kept);
        return true;
    }

    static constexpr qsizetype kKeptPictures = 128;
    QToolBar& FBar;
    QHash<TLook, QPixmap> FPictures;
    QList<QPointer<QToolButton>> FWatched;
};

// A digest of the plain facts that tell the kept state tables apart most often (the calls' count and
// status, the selection, the queues): equal facts give equal digests, so that a kept table whose digest
// differs is passed by without comparing the shown actions' sets and the texts.
size_t FactsDigest(const TToolButtonFacts& f, const TCallListMenuFacts& m) {
    const auto bits = [](std::initializer_list<bool> flags) {
        int32_t packed = 0;
        for (const bool flag : flags)
            packed = packed * 2 + int32_t(flag);
        return packed;
    };
    return qHashMulti(
        0, f.CurrentCallRows, f.Status, f.CallType, f.ExtensionCalls, f.LinkStatus,
        bits({f.CallSelected, f.HeldByOperator, f.OtherCallActive, f.HasLink, f.DataItem,
              f.CallToHoldOnAnswer, f.FocusOnCurrentCallList, f.FocusOnCallProgressWithSelection,
              f.DialBoxHasDigits, f.HasContact, f.HasNumberRow, f.LoggedIn}),
        m.Held.CurrentCallRows, m.Held.HeldEventCause, m.Queued.CurrentCallRows,
        bits({m.Held.HeldSelected, m.Held.Ready, m.Held.LineFree, m.Held.ParkSelected,
              m.Held.FocusOnCallProgress, m.Queued.QueuedSelected, m.Queued.AllQueuesHasCalls, m.Queued.Ready,
              m.Queued.QueuedForcedDelivery, m.Queued.CurrentStandalone}));
}

// The sound card's player, unless another backend is registered to hear the console.
std::unique_ptr<platform::ISoundPlayer> QueuedSoundBackend() {
    if (auto* factory = GP_FindService<platform::ISoundPlayerFactory>()) return factory->MakeSoundPlayer();
    return std::make_unique<TQtSoundPlayer>();
}

} // namespace

TCallPanels::TCallPanels(TConsoleWindow& window)
    : QObject(&window), FWindow(window), FSource(window.CallListSource()), FCurrent(clkCurrentCalls, FSource),
      FQueued(FSource), FProgress(FSource), FQueues(FSource), FSounds(QueuedSoundBackend()),
      FTimers(std::make_unique<TWindowCallTimers>(FQueued, FProgress, QueuedSoundBackend())),
      FOwnLocks(!G_CriticalSections) {
    if (FOwnLocks) G_CriticalSections = std::make_unique<TCriticalSections>();
    FQueues.SetListener(this);
    BindViews();
    BindActions();
    FParkPage = new TWindowParkPage(FWindow, *this);
    new TCallListMenus(FWindow, *this);
    new TWindowCallActions(FWindow, *this);
    new TWindowTransferActions(FWindow, *this);
    FQueueViews = new TWindowQueueViews(FWindow, *this);
    FSerialCalls = new TWindowSerialCalls(FWindow, *this);
    new TDialListActions(FWindow, *this);
    // Call events may change the lists a thousand times a second; the window paints them once a frame,
    // and the actions' states are worked out once a frame.
    auto* repaintPacer = new TRepaintPacer(FWindow);
    FStatePacer = std::make_unique<TShownStatePacer>(static_cast<TShownStatePacer::IShownStates&>(*this),
                                                     FWindow, FWindow.Actions(), *repaintPacer);
    // The queued calls' caption counts the rows however they go: a lost connection takes them away
    // without a row announcement.
    const auto captionDue = [this] {
        if (FStatePacer) FStatePacer->Due(spCaptions);
    };
    connect(&FQueued, &QAbstractItemModel::rowsRemoved, this, captionDue);
    connect(&FQueued, &QAbstractItemModel::modelReset, this, captionDue);
    if (auto* toolBar = qobject_cast<QToolBar*>(FWindow.Part(QStringLiteral("CallControlActionToolBar")))) {
        new TToolBarLayoutGuard(*toolBar);
        new TToolButtonPictures(*toolBar);
    }
    GP_RegisterService<ICallStatusWindow>(this);
    GP_RegisterService<ICallControlWindow>(this);
    GP_RegisterService<ICallsWindow>(this);
    GP_RegisterService<ICallHandlingLink>(&FLink);
    GP_RegisterService<IReplyWindow>(this);
    AttachCallEvents(nullptr);
    RefreshHeaders();
}

TCallPanels::~TCallPanels() {
    // Nothing is worked out on panels half gone.
    FStatePacer.reset();
    GP_UnregisterService<IReplyWindow>(this);
    GP_UnregisterService<ICallHandlingLink>(&FLink);
    GP_UnregisterService<ICallsWindow>(this);
    GP_UnregisterService<ICallControlWindow>(this);
    GP_UnregisterService<ICallStatusWindow>(this);
    AttachQueues(nullptr);
    // Nothing follows a feed any more, the panels' own included.
    for (TCallListModel* model :
         {&FCurrent, static_cast<TCallListModel*>(&FQueued), static_cast<TCallListModel*>(&FProgress)})
        model->Follow(nullptr);
    FCallEvents->Unsubscribe(&FRowUpdateGuard);
    FCallEvents->Unsubscribe(this);
    if (FOwnLocks) G_CriticalSections.reset();
}

void TCallPanels::BindViews() {
    const auto bind = [&](const char* name, QAbstractItemModel& model) {
        auto* view = qobject_cast<QAbstractItemView*>(FWindow.Part(QString::fromLatin1(name)));
        if (!view) return view;
        view->setModel(&model);
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, view] {
            if (FInRowUpdate) return;
            SetupToolButtonState();
            CallListClicked(view);
        });
        return view;
    };
    FCurrentView = bind("CurrentCallList", FCurrent);
    FQueuedView = bind("CallList", FQueued);
    FProgressView = bind("CallProgressListView", FProgress);
    FQueuesView = bind("QueuesListBox", FQueues);
    FParkView = bind("ParkedDevicesList", FParks);
    if (auto* columns = qobject_cast<TEnhancedColumnsListView*>(FProgressView.data())) {
        GP_SetupCallProgressColumns(*columns);
        connect(columns, &TEnhancedColumnsListView::dividerDoubleClicked, this,
                [columns](int column) { GP_FitCallProgressColumn(*columns, column); });
    }
    FQueuedCaption = FWindow.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    // The count in the caption changes with every queued call: the caption is opaque and in a box of its
    // own, so that a new count repaints and lays out the caption alone.
    if (FQueuedCaption) {
        if (QLayout* layout =
                FQueuedCaption->parentWidget() ? FQueuedCaption->parentWidget()->layout() : nullptr)
            new TCaptionBox(*FQueuedCaption, *layout);
        FQueuedCaption->setAutoFillBackground(true);
        FQueuedCaption->installEventFilter(this);
    }
    if (QWidget* dialBox = FWindow.Part(QStringLiteral("InternalDialingBox")))
        dialBox->installEventFilter(this);
    // Calls are dragged from the queued and the current calls, and dropped on the current calls and the
    // queues; what a list takes is decided here, not by the views.
    for (QAbstractItemView* source : {FQueuedView.data(), FCurrentView.data()})
        if (source) source->setDragEnabled(true);
    for (QAbstractItemView* target : {FCurrentView.data(), FQueuesView.data()})
        if (target) {
            target->setAcceptDrops(true);
            target->viewport()->setAcceptDrops(true);
            target->viewport()->installEventFilter(this);
        }

    // A click on a call works its actions out again even when the row was selected already (the list
    // may just have taken the focus from another list whose selection held the actions back).
    for (QAbstractItemView* calls : {FCurrentView.data(), FProgressView.data()})
        if (calls) connect(calls, &QAbstractItemView::clicked, this, [this] { SetupToolButtonState(); });
    for (QAbstractItemView* calls : {FCurrentView.data(), FQueuedView.data(), FProgressView.data()})
        if (calls)
            connect(calls, &QAbstractItemView::clicked, this, [this, calls] { CallListClicked(calls); });
    // The states follow the list in focus as well (a busy park device in focus holds Park Call back), also
    // when the focus comes to a row that was selected already.
    connect(qApp, &QApplication::focusChanged, this, [this] { ToolButtonStatesDue(); });

    // A double click answers or takes back the call: the key procedures' Enter on each list.
    if (FCurrentView)
        connect(FCurrentView, &QAbstractItemView::doubleClicked, this, [this] {
            PanelTrace("CurrentCallListDblClick", QString());
            SetupToolButtonState();
            AnswerAction();
        });
    if (FQueuedView)
        connect(FQueuedView, &QAbstractItemView::doubleClicked, this, [this] {
            PanelTrace("CallListDblClick", QString());
            QueuedCallAnswerAction();
        });
    if (FProgressView)
        connect(FProgressView, &QAbstractItemView::doubleClicked, this, [this] {
            PanelTrace("CallProgressListViewDblClick", QString());
            SetupToolButtonState();
            RetrieveAction();
        });
    if (FQueuesView)
        connect(FQueuesView, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
            FQueues.SetItemIndex(index.row());
            FQueues.Click();
        });
}

void TCallPanels::BindActions() {
    TConsoleActionRegistry& actions = FWindow.Actions();
    const auto on = [&](const char* name, auto handler) {
        if (QAction* action = actions.Action(name)) connect(action, &QAction::triggered, this, handler);
    };
    on("CallControlAnswerAction", [this] { AnswerAction(); });
    on("QueueCallsAnswerAction", [this] { QueuedCallAnswerAction(); });
    on("QueuedCallsHoldAnswerAction", [this] { QueuedCallHoldAnswerAction(); });
    on("CallControlClearAction", [this] { ClearAction(); });
    on("CallControlHoldAction", [this] { HoldAction(); });
    on("CallControlRetrieveAction", [this] { RetrieveAction(); });
    on("OperatorUnavailableAction", [] {
        TSessionActionHost host;
        GP_OperatorUnavailableAction(host);
    });
    on("QueueUnavailableAction", [] {
        TSessionActionHost host;
        GP_QueueUnavailableAction(host);
    });
    for (const bool publisher : {true, false}) {
        QAction* action =
            actions.Action(publisher ? "ConnectionPrimaryServerAction" : "ConnectionAlternateServerAction");
        if (!action) continue;
        connect(action, &QAction::triggered, this, [action, publisher] {
            // The action of the server in use is the checked one; a click has toggled it already.
            TSessionActionHost host;
            GP_SelectServerAction(host, publisher, !action->isChecked());
        });
    }
}

void TCallPanels::AttachQueues(TConsoleCoreCalls* calls) {
    if (FCalls) FCalls->SetQueueListBox(nullptr);
    FCalls = calls;
    FTimers->Attach(FCalls != nullptr);
    FQueues.Reset();
    if (FCalls) FCalls->SetQueueListBox(&FQueues);
}

void TCallPanels::AttachCallEvents(TCallListFeed* calls) {
    TCallListFeed* next = calls ? calls : &FOwnCallEvents;
    FCallEvents->Unsubscribe(&FRowUpdateGuard);
    FCallEvents->Unsubscribe(this);
    FCallEvents = next;
    // The guard first and the panels last: the lists change in between.
    FCallEvents->Subscribe(&FRowUpdateGuard);
    for (TCallListModel* model :
         {&FCurrent, static_cast<TCallListModel*>(&FQueued), static_cast<TCallListModel*>(&FProgress)})
        model->Follow(FCallEvents);
    FCallEvents->Subscribe(this);
}

void TCallPanels::FeedGone() {
    // The session's calls feature went first: the panels' own takes over.
    FCallEvents = &FOwnCallEvents;
    AttachCallEvents(nullptr);
}

// ---- Selections ------------------------------------------------------------------------------------------

TLocalCall* TCallPanels::SelectedCurrentCall() const {
    return dynamic_cast<TLocalCall*>(FCurrent.CallAt(SelectedRow(FCurrentView)));
}

TCustomQueueCall* TCallPanels::SelectedQueuedCall() const {
    return dynamic_cast<TCustomQueueCall*>(FQueued.CallAt(SelectedRow(FQueuedView)));
}

TServiceQCall* TCallPanels::SelectedHeldCall() const {
    return dynamic_cast<TServiceQCall*>(FProgress.CallAt(SelectedRow(FProgressView)));
}

int32_t TCallPanels::FocusedListCallID() const {
    if (FProgressView && FProgressView->hasFocus()) {
        const TServiceQCall* held = SelectedHeldCall();
        return held ? held->CallID : -1;
    }
    if (FCurrentView && FCurrentView->hasFocus()) return SelectedCurrentCallID();
    return -1;
}

TParkDevice* TCallPanels::SelectedParkDevice(QString& rowText) {
    const int32_t row = SelectedRow(FParkView);
    rowText = FParks.data(FParks.index(row)).toString();
    return FParks.DeviceAt(row);
}

TParkDevice* TCallPanels::RetrievableParkDevice() {
    QString rowText;
    TParkDevice* device = SelectedParkDevice(rowText);
    // A device whose lamp is out of service, or that this operator may not take calls from, is passed by.
    if (!device || device->GetStatusImageIndex() == piOutOfService || !device->CanRetrieve() ||
        !device->ParkedCall())
        return nullptr;
    return device;
}

void TCallPanels::PopulateParkDeviceList(TCallParkDeviceList* list) {
    // The operator's selection stays on its device while the list is filled again.
    QString rowText;
    const TParkDevice* selected = SelectedParkDevice(rowText);
    const QString selectedDDID = selected ? selected->DDID : QString();
    FParks.Show(list);
    if (FParkPage) FParkPage->ParkListFilled();
    if (!FParkView || selectedDDID.isEmpty()) return;
    for (int row = 0; row < FParks.rowCount(); ++row)
        if (const TParkDevice* device = FParks.DeviceAt(row); device && device->DDID == selectedDDID)
            FParkView->setCurrentIndex(FParks.index(row));
}

int32_t TCallPanels::SelectedCurrentCallID() const {
    return FCurrent.CallIDAt(SelectedRow(FCurrentView));
}

// ---- Action states ---------------------------------------------------------------------------------------

void TCallPanels::SetupToolButtonState() {
    if (FStatePacer) FStatePacer->Done(spActionStates);
    GP_CatchLogContinue("GP_SetupToolButtonState", [&] {
        TToolButtonFacts facts;
        facts.Visible = GP_VisibleActions(FWindow.Actions(), GP_ToolButtonVisibilityActions());
        facts.LoggedIn = G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
        facts.CanRecordCalls = G_LocalEnvironment && G_LocalEnvironment->CanRecordCalls();
        GP_FillOperatorFacts(facts);
        facts.CurrentCallRows = GP_CurrentCallRowsFact(FCurrent.rowCount());
        facts.FocusOnCallProgressWithSelection =
            FProgressView && FProgressView->hasFocus() && SelectedRow(FProgressView) >= 0;
        // A busy park device in focus holds Park Call back: Enter there transfers to the device instead.
        if (FParkView && FParkView->hasFocus()) {
            const TParkDevice* device = FParks.DeviceAt(SelectedRow(FParkView));
            facts.FocusOnOccupiedParkDevice = device && !device->IsState(pdsFree);
        }
        const QString dialled = DialingBoxText();
        facts.DialBoxHasDigits =
            std::any_of(dialled.begin(), dialled.end(), [](QChar c) { return c.isDigit(); });
        facts.FocusOnCurrentCallList = FCurrentView && FCurrentView->hasFocus();
        facts.FocusOnCurrentCallsOrDialBox = (FCurrentView && FCurrentView->hasFocus()) ||
                                             (FWindow.Part(QStringLiteral("InternalDialingBox")) &&
                                              FWindow.Part(QStringLiteral("InternalDialingBox"))->hasFocus());
        TExtensionDetails* extension = PanelExtension();
        if (extension && extension->CurrentCall) {
            const TCustomCallObject* current = extension->CurrentCall;
            const TCustomCallObject* link = current->LinkedCall();
            facts.CurrentCallLinkCampon = link && (current->Marks.AllowCampon || link->Marks.AllowCampon);
        }
        GP_FillCallFacts(SelectedCurrentCall(), extension, facts);
        GP_FillChosenRowFacts(FWindow, facts);
        GP_FillPersonalGroupFacts(FWindow, facts);
        // Lateral Search (Ctrl+F2) waits for the operator's lateral search column.
        facts.Directory.LateralSearch =
            G_DBUserPreferences && !G_DBUserPreferences->LateralSearch.trimmed().isEmpty();
        facts.SerialPresenceWindowShowing = FSerialCalls && FSerialCalls->StoppedAtPresenceWindow();
        TCallListMenuFacts menuFacts = GP_CallListMenuFacts(*this, FWindow);
        const size_t digest = FactsDigest(facts, menuFacts);
        const auto kept =
            std::find_if(FRecentStates.begin(), FRecentStates.end(), [&](const TWorkedOutStates& s) {
                return s.Digest == digest && s.Facts == facts && s.MenuFacts == menuFacts;
            });
        // The table applied last, on actions no one else changed since: nothing to do.
        if (kept == FRecentStates.begin() && kept != FRecentStates.end() && !FActionsChangedElsewhere) return;
        // The actions have the front table's states unless others changed them since.
        const bool frontApplied = !FRecentStates.empty() && !FActionsChangedElsewhere;
        if (kept != FRecentStates.end()) {
            std::rotate(FRecentStates.begin(), kept, kept + 1);
        } else {
            TActionStates states = GP_ComputeToolButtonStates(facts, GP_ComputeCallListMenuStates(menuFacts));
            FRecentStates.insert(
                FRecentStates.begin(),
                TWorkedOutStates{std::move(facts), std::move(menuFacts), std::move(states), digest});
            if (FRecentStates.size() > kKeptStates) FRecentStates.pop_back();
        }
        // The table applied last is now second: only what differs from it is applied.
        ApplyStates(FRecentStates.front().States, frontApplied ? &FRecentStates[1].States : nullptr);
        TWindowCallTimers::ApplyRecordingIndicator(FRecentStates.front().States.Indicator);
        FActionsChangedElsewhere = false;
    });
}

void TCallPanels::ApplyActionStates(const TActionStates& states) {
    // The worked-out states due come first; this table decides over them.
    SettleToolButtonStates();
    ApplyStates(states);
    // Another table may have set what the worked-out one decides.
    FActionsChangedElsewhere = true;
}

void TCallPanels::ApplyStates(const TActionStates& states, const TActionStates* applied) {
    const QScopedValueRollback<bool> applying(FApplyingStates, true);
    GP_ForChangedActionStates(states, applied, [&](const QString& name, const TActionState& state) {
        auto cached = FActionsByName.find(name);
        if (cached == FActionsByName.end()) {
            // A name the registry does not hold is a menu item: an action's entry in the menus, or an item
            // of one of the lists' pop-up menus.
            QAction* found = FWindow.Actions().Action(name);
            if (!found) found = FWindow.MenuItemAction(name);
            if (!found) found = FWindow.findChild<QAction*>(name);
            cached = FActionsByName.insert(name, found);
            if (found)
                connect(found, &QAction::changed, this, [this] {
                    if (!FApplyingStates) FActionsChangedElsewhere = true;
                });
        }
        QAction* action = cached->data();
        if (!action) return;
        if (state.Visible) action->setVisible(*state.Visible);
        if (state.EnabledDecided) action->setEnabled(state.Enabled);
        if (state.Checked) {
            action->setCheckable(true);
            action->setChecked(*state.Checked);
        }
        if (!state.Caption.isEmpty()) action->setText(state.Caption);
    });
}

// ---- Handlers --------------------------------------------------------------------------------------------

void TCallPanels::AnswerAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlAnswerActionExecute", [&] {
        PanelTrace("CallControlAnswerActionExecute", QString());
        if (SelectedRow(FCurrentView) < 0) {
            PanelTrace("CallControlAnswerActionExecute", QStringLiteral("No selected call"));
            return;
        }
        TLocalCall* call = SelectedCurrentCall();
        if (!call) {
            PanelTrace("CallControlAnswerActionExecute", QStringLiteral("No call object"));
            return;
        }
        CC_AnswerCall(call);
    });
}

void TCallPanels::QueuedCallAnswerAction() {
    GP_CatchLogContinue("TConsoleForm.QueueCallsAnswerActionExecute", [&] {
        TCustomQueueCall* call = SelectedQueuedCall();
        if (FCurrent.rowCount() == 0 && call) {
            CC_AnswerQueuedCall(call);
            return;
        }
        if (FCurrent.rowCount() > 0)
            PanelTrace(
                "QueueCallsAnswerActionExecute",
                QStringLiteral("Cannot answer call, already in a call: %1. Selected queued call index: %2")
                    .arg(FCurrent.rowCount())
                    .arg(SelectedRow(FQueuedView)));
        else
            PanelTrace("QueueCallsAnswerActionExecute",
                       QStringLiteral("Cannot answer call, Call list has no item selected"));
    });
}

void TCallPanels::QueuedCallHoldAnswerAction() {
    PanelTrace("QueuedCallsHoldAnswerActionExecute", QString());
    GP_DoAutoHold(ahaoAnswerQueued, SelectedCurrentCall());
}

QString TCallPanels::TypedNumber() const {
    const QString typed = ReturnNumericOnlyString(DialingBoxText());
    return std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); }) ? typed : QString();
}

// What the operator typed names the destination before whom the call was for: a recalled call still
// carries the colleague who did not answer.
QString TCallPanels::TransferNumber() const {
    if (!FSenderNumber.isEmpty()) return FSenderNumber;
    if (const QString typed = TypedNumber(); !typed.isEmpty()) return typed;
    const TLocalCall* call = SelectedCurrentCall();
    if (!call) return {};
    if (!call->CallForExt.isEmpty()) return call->CallForExt;
    return call->TransferToDisplayExt;
}

void TCallPanels::WithSenderNumber(const QString& number, const std::function<void()>& run) {
    const QString previous = std::exchange(FSenderNumber, number);
    run();
    FSenderNumber = previous;
}

void TCallPanels::ClearAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlClearActionExecute", [&] {
        const bool progressFocused = FProgressView && FProgressView->hasFocus();
        if (progressFocused || FCurrent.rowCount() == 0) {
            const int32_t row = SelectedRow(FProgressView);
            if (row >= 0) {
                TServiceQCall* held = SelectedHeldCall();
                if (!held) {
                    PanelTrace("CallControlClearActionExecute", QStringLiteral("No call object available"));
                    return;
                }
                if (held->Instance == 4) {
                    // A data item waits in the service queue: it is deleted there, nothing else is cleared.
                    held->Marks.CompletionRequested = true;
                    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
                    const QString queue = FSource.ServiceQueueRef();
                    PanelTrace("CallControlClearActionExecute",
                               QStringLiteral("G_OperatorOBJ.DeleteQueuedDataCall(%1,%2)")
                                   .arg(queue)
                                   .arg(held->CallID));
                    if (agent) {
                        int32_t invokeID = 0;
                        const int32_t result = agent->DeleteQueuedDataCall(invokeID, queue, held->CallID);
                        PanelTrace("CallControlClearActionExecute", GP_GetReturnCode(result) +
                                                                        QStringLiteral("\",\"Invoke: ") +
                                                                        QString::number(invokeID));
                    }
                    return;
                }
                PanelTrace("CallControlClearActionExecute",
                           QStringLiteral("Call is not a data call - will clear active call"));
            }
        }
        TLocalCall* call = SelectedCurrentCall();
        if (!call) {
            PanelTrace("CallControlClearActionExecute", QStringLiteral("No selected active call to clear"));
            return;
        }
        PanelTrace("CallControlClearActionExecute", QStringLiteral("Clear local call"));
        CC_ClearLocalCall(call);
    });
}

void TCallPanels::HoldAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlHoldActionExecute", [&] {
        if (TLocalCall* call = SelectedCurrentCall())
            CC_HoldCall(call, GP_FillCallForFromChosenRow(FWindow, *call));
    });
}

void TCallPanels::RetrieveAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlRetrieveActionExecute", [&] {
        const QWidget* parkPanel = FWindow.Part(QStringLiteral("ParkDevicesPanel"));
        const QWidget* focused = QApplication::focusWidget();
        if ((parkPanel && focused && parkPanel->isAncestorOf(focused)) || FProgress.rowCount() == 0) {
            RetrieveFromPark();
            return;
        }
        TServiceQCall* held = SelectedHeldCall();
        if (!held) return;
        if (held->CallReason == QLatin1String("Serial Call") && held->IsOtherOperatorsCall())
            PanelTrace("CallControlRetrieveActionExecute",
                       QStringLiteral("Attempting to take ownership of other Operators serial call"));
        CC_RetrieveServiceQueueCall(held->CallID, held, held->StatusText);
    });
}

void TCallPanels::RetrieveFromPark() {
    if (TParkDevice* device = RetrievableParkDevice())
        CC_RetrieveServiceQueueCall(device->ParkedCall()->CallID, nullptr, kFromParkText);
}

void TCallPanels::HandleCallMessage(TCallWindowMessage message, TCallKey call) {
    switch (message) {
    case TCallWindowMessage::RetrieveCall:
        GP_WMRetrieveCall(call.CallID);
        return;
    case TCallWindowMessage::UserRecall:
        GP_WMUserRecall(call.CallID, (call.Value & 0xFF) != 0);
        return;
    case TCallWindowMessage::CallToneChange:
        GP_WMCallToneChange(call.CallID, call.Value, *this);
        return;
    case TCallWindowMessage::AssignCallState:
        GP_WMAssignCallState(call.Value, call.CallID);
        return;
    case TCallWindowMessage::ParkNPage: {
        TCallMessageWindow window(FWindow, *this);
        GP_WMParkNPage(call.CallID, window);
        return;
    }
    case TCallWindowMessage::ProcessPageResponse: {
        TCallMessageWindow window(FWindow, *this);
        GP_WMProcessPageResponse(call.CallID, window);
        return;
    }
    case TCallWindowMessage::AutoHoldAnswer: {
        TCallMessageWindow window(FWindow, *this);
        GP_WMAutoHoldAnswer(call.Value, window);
        return;
    }
    case TCallWindowMessage::SerialCall:
        FSerialCalls->WMSerialCall(call.CallID);
        return;
    case TCallWindowMessage::ShowSalutationForm: {
        TCallMessageWindow window(FWindow, *this);
        GP_WMShowSalutationForm(call.Text, call.CallID, window);
        return;
    }
    default:
        if (FParkPage && FParkPage->HandleCallMessage(message, call)) return;
        PanelTrace("DispatchCall", QStringLiteral("Message %1 not handled").arg(uint32_t(message)));
        return;
    }
}

bool TCallPanels::eventFilter(QObject* watched, QEvent* event) {
    // The caption painted other than after the window's request to paint (in a picture taken of the
    // window) shows the count as it stands too.
    if (event->type() == QEvent::Paint && watched == FQueuedCaption && FStatePacer) {
        FStatePacer->Settle(spCaptions);
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
        event->type() == QEvent::Drop)
        if (auto* viewport = qobject_cast<QWidget*>(watched);
            viewport && ((FCurrentView && viewport == FCurrentView->viewport()) ||
                         (FQueuesView && viewport == FQueuesView->viewport()))) {
            HandleCallDrag(viewport, *static_cast<QDropEvent*>(event));
            return true;
        }
    if (event->type() != QEvent::KeyPress || watched != FWindow.Part(QStringLiteral("InternalDialingBox")))
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste)) {
        PasteToDialEdit();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter dials or transfers the dial box's number; with Shift alone a transfer goes blind at once.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        DialBoxEnter(modifiers == Qt::ShiftModifier ? TDialKeyMode::Blind : TDialKeyMode::Plain);
        return true;
    }
    // Ctrl with a dialling key: the key codes of these are their characters.
    const int code = key->key();
    if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        ((code >= Qt::Key_0 && code <= Qt::Key_9) || code == Qt::Key_Asterisk ||
         code == Qt::Key_NumberSign)) {
        DialBoxControlKey(code);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TCallPanels::CancelDrag() {
    if (FParkPage) FParkPage->CancelDrag();
}

bool TCallPanels::HandleCallDrag(QWidget* viewport, QDropEvent& event) {
    bool allowed = false;
    GP_CatchLogContinue("TConsoleForm.CallsDragDrop", [&] {
        TCallListKind kind = clkCurrentCalls;
        int32_t callID = -1;
        if (!GP_DraggedCall(event.mimeData(), kind, callID)) return;
        const bool ontoCurrentCalls = FCurrentView && viewport == FCurrentView->viewport();
        const bool queuedCall = kind == clkQueueCalls || kind == clkAllQueues;
        const int32_t queueRow =
            FQueuesView ? FQueuesView->indexAt(event.position().toPoint()).row() : int32_t(-1);
        if (ontoCurrentCalls)
            allowed = queuedCall && QueuedCallDropAllowed(callID, event.modifiers());
        else
            allowed = kind == clkCurrentCalls && CurrentCallDropOnQueueAllowed(callID, queueRow);
        if (!allowed || event.type() != QEvent::Drop) return;
        if (ontoCurrentCalls) {
            PanelTrace("CallsDragDrop", QStringLiteral("Answer selected queued call"));
            if (FQueuedView) FQueuedView->setCurrentIndex(FQueued.index(FQueued.RowOf(callID)));
            QueuedCallDropped(event.modifiers());
        } else {
            CurrentCallDroppedOnQueue(callID, queueRow);
        }
    });
    if (allowed)
        event.acceptProposedAction();
    else
        event.ignore();
    return allowed;
}

bool TCallPanels::QueuedCallDropAllowed(int32_t callID, Qt::KeyboardModifiers modifiers) const {
    const auto* call = dynamic_cast<const TCustomQueueCall*>(FQueued.CallAt(FQueued.RowOf(callID)));
    if (!call) return false;
    const TExtensionDetails* extension = PanelExtension();
    TQueuedCallDrag drag;
    drag.DeliveryKind = call->QueueLocation;
    drag.OperatorAvailable = G_LocalEnvironment && G_LocalEnvironment->IsAvailable();
    drag.ExtensionHasCurrentCall = extension && extension->CurrentCall;
    drag.ShiftOnly = (modifiers & ~Qt::KeypadModifier) == Qt::ShiftModifier;
    return GP_QueuedCallDropAllowed(drag);
}

bool TCallPanels::CurrentCallDropOnQueueAllowed(int32_t callID, int32_t queueRow) const {
    if (queueRow < 0) return false;
    const TCustomCallObject* call = FCurrent.CallAt(FCurrent.RowOf(callID));
    const TExtensionDetails* extension = PanelExtension();
    const TCustomCallObject* current = extension ? extension->CurrentCall : nullptr;
    return GP_CurrentCallDropOnQueueAllowed(
        FQueues.ReferenceAt(queueRow).isEmpty(), current && current->LinkedCall(), call != nullptr,
        call && call->Instance != ICDAC_INSTANCE_DATA,
        call && (call->Status() == ICDAC_STATUS_CONNECTED || call->IsHeldByOperator()));
}

void TCallPanels::QueuedCallDropped(Qt::KeyboardModifiers modifiers) {
    // The queued calls' Enter: with Shift alone the current call is held first, else the call is answered;
    // each only while its action is enabled.
    const auto run = [&](const char* name, const char* text) {
        QAction* action = FWindow.Actions().Action(name);
        if (!action || !action->isEnabled()) return false;
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"KP_ProcessQueueCallListCharKey\",\"%1\"").arg(text));
        action->trigger();
        return true;
    };
    SetupToolButtonState();
    if ((modifiers & ~Qt::KeypadModifier) == Qt::ShiftModifier &&
        run("QueuedCallsHoldAnswerAction", "Auto hold, answer queue call"))
        return;
    run("QueueCallsAnswerAction", "Answer queue call");
}

void TCallPanels::CurrentCallDroppedOnQueue(int32_t callID, int32_t queueRow) {
    const TCustomCallObject* call = FCurrent.CallAt(FCurrent.RowOf(callID));
    if (!call || call->IsConferenceCall() || !G_QueueLocationList) return;
    // A queue the console has no location for has no number to transfer to: the drop does nothing.
    const TICDQueue* location = G_QueueLocationList->Find(FQueues.ReferenceAt(queueRow));
    if (!location || location->RRG.trimmed().isEmpty()) return;
    PanelTrace("QueuesListBoxDragDrop", QStringLiteral("Blind transferring call to ") + location->RRG);
    if (FCurrentView) FCurrentView->setCurrentIndex(FCurrent.index(FCurrent.RowOf(callID)));
    // The first request arms the wait for a second, which transfers at once.
    for (int32_t request = 0; request < 2; ++request)
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, location->RRG);
    SetupToolButtonState();
}

void TCallPanels::DialBoxControlKey(int32_t key) {
    GP_ProcessDialKey(nullptr, nullptr, key, TDialKeyMode::Control, QString());
    SetupToolButtonState();
}

void TCallPanels::DialBoxEnter(TDialKeyMode mode) {
    GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, mode, DialingBoxText());
    SetupToolButtonState();
}

void TCallPanels::PasteToDialEdit() {
    GP_CatchLogContinue("PasteToDialEdit", [&] {
        auto* box = qobject_cast<QLineEdit*>(FWindow.Part(QStringLiteral("InternalDialingBox")));
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (!box || !clipboard) return;
        const QString digits = GP_PasteableDialText(clipboard->text());
        if (!digits.isEmpty()) box->insert(digits);
    });
}

TCodeEntryResult TCallPanels::Ask(const QString& caption, TLocalCall* call, QString& code) {
    return FParkPage->AskCode(caption, call, code);
}

// ---- What the call handling asks of the window -----------------------------------------------------------

void TCallPanels::SetLastCallParkedForEdit(const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(FWindow.Part(QStringLiteral("LastCallParkedForEdit"))))
        edit->setText(text);
}

void TCallPanels::SetLastParkLocation(const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(FWindow.Part(QStringLiteral("txtLastparkLocation"))))
        edit->setText(text);
}

void TCallPanels::CurrentCallListClick() {
    // As a click on the list: it takes the focus and the call actions follow its selected call.
    if (FCurrentView && FCurrentView->isVisible() && FCurrentView->isEnabled()) FCurrentView->setFocus();
    SetupToolButtonState();
    CallListClicked(FCurrentView);
}

void TCallPanels::PostMakeCall(const QString& number) {
    auto info = std::make_unique<TCompleteCallInfo>();
    info->Destination = number;
    Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::MakeCall, std::move(info)));
}

void TCallPanels::Post(std::unique_ptr<TCallWindowEvent> event) {
    QCoreApplication::postEvent(&FWindow, event.release());
}

void TCallPanels::MinimiseWhenLastCallLeft(TCallListKind kind, int32_t callID) {
    if (!G_DBUserPreferences || !G_DBUserPreferences->AutoMinimize) return;
    // The call is still the session's while its row goes: was it one the operator sent on?
    const TCustomCallObject* call = FSource.FindCall(kind, callID);
    if (!call || !call->Marks.MinimiseAfter) return;
    if (FCurrent.rowCount() > 0 || FProgress.rowCount() > 0) return;
    if (G_QueuesList) {
        std::lock_guard lock(G_QueuesList->CallsLock);
        if (G_QueuesList->AllQueues && G_QueuesList->AllQueues->QueueCalls.Count() > 0) return;
    }
    FWindow.showMinimized();
}

void TCallPanels::FocusOwnCall(int32_t callID) {
    if (!FCurrentView) return;
    const int32_t row = FCurrent.RowOf(callID);
    const TCustomCallObject* call = FSource.FindCall(clkCurrentCalls, callID);
    if (row < 0 || !call) return;
    // The operator's only call, a call with its consultation, or the talking one of two is what the keys
    // work on next.
    const int32_t rows = FCurrent.rowCount();
    const bool connected = call->Status() == ICDAC_STATUS_CONNECTED;
    if (rows != 1 && !call->LinkedCall() && !(connected && rows == 2)) return;
    const QWidget* dockSite = FWindow.Part(QStringLiteral("DockSite"));
    // The operator who searches with the phone muted keeps the focus while the call is held.
    const bool mutedSearch =
        G_DBUserPreferences && G_DBUserPreferences->GetAutoMute() && call->IsHeldByOperator();
    if (FWindow.LayoutState() == 2 && (!dockSite || dockSite->isEnabled()) && !mutedSearch &&
        FCurrentView->isVisible() && FCurrentView->isEnabled())
        FCurrentView->setFocus();
    if (SelectedRow(FCurrentView) != row) FCurrentView->setCurrentIndex(FCurrent.index(row));
}

void TCallPanels::CallRowChanged(TCallRowList list, int32_t callID, TCallRowMode mode) {
    // The guard's hold on the states ends with the lists' change.
    FInRowUpdate = false;
    if (list == crlCallProgress) {
        // A held call's elapsed time counts while its row is shown.
        FTimers->HeldRowChanged(callID, mode);
        if (mode == crmRemove) MinimiseWhenLastCallLeft(clkHeldCalls, callID);
        CallParkDisplayAfterRowChange(list, callID, mode);
        ToolButtonStatesDue();
        return;
    }
    if (list == crlQueuedCalls) {
        if (mode != crmRemove) FSounds.QueuedCallShown();
        if (mode == crmAdd) GP_StartAutoAnswerWhenIdle(FCurrent.rowCount(), true, false);
        // The queue's own list changes after this row: the counts are read once it has, once for all the
        // changes of a display frame.
        if (FStatePacer) FStatePacer->Due(spCaptions);
        CallParkDisplayAfterRowChange(list, callID, mode);
        return;
    }
    // The list has changed already (TRowUpdateGuard held the states back meanwhile).
    const bool removed = mode == crmRemove && FCurrent.LastAnnouncementChanged();
    {
        const QScopedValueRollback<bool> rowUpdate(FInRowUpdate, true);
        if (mode != crmRemove) FSounds.OwnCallShown();
        if (mode == crmAdd && FCurrentView) {
            // The operator's only call, or the newest of a pair, is the one the actions work on.
            const int32_t row = FCurrent.RowOf(callID);
            if (row >= 0 && (FCurrent.rowCount() == 1 || SelectedRow(FCurrentView) < 0))
                FCurrentView->setCurrentIndex(FCurrent.index(row));
        }
        // Only when the call comes: a change of a call leaves the operator's choice of row as it is (with a
        // consultation both calls change at once and would take the selection from each other).
        if (mode == crmAdd) FocusOwnCall(callID);
        if (removed && FCurrentView && FCurrent.rowCount() > 0)
            FCurrentView->setCurrentIndex(FCurrent.index(FCurrent.rowCount() - 1));
    }
    if (mode == crmAdd || removed) CallParkDisplayAfterRowChange(list, callID, mode);
    const bool logoutPending = mode == crmRemove && GP_Service<ISSOHost>().AutoLogoutPending();
    if (removed) MinimiseWhenLastCallLeft(clkCurrentCalls, callID);
    if (removed)
        GP_StartAutoAnswerWhenIdle(FCurrent.rowCount(), FQueued.rowCount() > 0 || FProgress.rowCount() > 0,
                                   logoutPending);
    if (mode == crmRemove && GP_LastCallEndsPendingLogout(removed, FCurrent.rowCount(), logoutPending)) {
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral(
                "\"GP_UpdateCallDisplay\",\"Last call removed, posting WM_FORCE_USER_LOGOUT now\""));
        GP_PostWindowMessage(&FWindow, TConsoleWindowMessage::ForceUserLogout);
    }
    ToolButtonStatesDue();
}

QString TCallPanels::DialingBoxText() const {
    const auto* box = qobject_cast<const QLineEdit*>(FWindow.Part(QStringLiteral("InternalDialingBox")));
    return box ? box->text() : QString();
}

void TCallPanels::SetDialingBoxText(const QString& text) {
    if (auto* box = qobject_cast<QLineEdit*>(FWindow.Part(QStringLiteral("InternalDialingBox"))))
        box->setText(text);
}

void TCallPanels::UpdateDialBoxText(QChar key) {
    auto* box = qobject_cast<QLineEdit*>(FWindow.Part(QStringLiteral("InternalDialingBox")));
    if (!box) return;
    int32_t caret = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    const int32_t selection = box->hasSelectedText() ? int32_t(box->selectedText().size()) : 0;
    box->setText(GP_DialBoxInsert(box->text(), key, caret, selection, box->hasFocus()));
    box->setCursorPosition(caret);
}

void TCallPanels::RemoveCallFromScreen(TLocalCall* call) {
    if (call) FCallEvents->Announce(crlCurrentCalls, call->CallID, crmRemove);
}

QString TCallPanels::CallText(TCustomCallObject* call) {
    return call ? GP_CallRowText(clkCurrentCalls, *call) : QString();
}

void TCallPanels::FillCurrentCallList(const std::vector<std::pair<QString, TCustomCallObject*>>& rows) {
    std::vector<int32_t> callIDs;
    for (const auto& row : rows)
        if (row.second) callIDs.push_back(row.second->CallID);
    FCallEvents->Replace(crlCurrentCalls, callIDs);
}

void TCallPanels::SetActiveCallsHeader(const QString& text) {
    GP_SetDockPanelText(FWindow, QStringLiteral("ActiveCallsToolbarPanel"), text);
}

void TCallPanels::CallsReplaced(TCallRowList list, const std::vector<int32_t>& /*callIDs*/) {
    if (list != crlCurrentCalls || !FCurrentView) return;
    const int32_t rows = FCurrent.rowCount();
    if (rows == 0) {
        // A line without calls: nothing to select, and the focus stays where the operator has it.
        ToolButtonStatesDue();
        return;
    }
    {
        const QScopedValueRollback<bool> rowUpdate(FInRowUpdate, true);
        FCurrentView->setCurrentIndex(FCurrent.index(rows - 1));
    }
    CurrentCallListClick();
}

void TCallPanels::AddQueuedCallTime(int32_t callID, int32_t queuedSeconds, const QString& queueRef) {
    FTimers->AddQueuedCallTime(callID, queuedSeconds, queueRef);
}

void TCallPanels::CancelQueuedCallTime(int32_t callID) {
    FTimers->CancelQueuedCallTime(callID);
}

void TCallPanels::RemoveQueuedCallRow(TCustomQueueCall* call) {
    if (call) FCallEvents->Announce(crlQueuedCalls, call->CallID, crmRemove);
}

QString TCallPanels::CallListHeaderText(int32_t section) {
    return section == 1 ? FQueued.HeaderText() : GP_FunctionKeySection(atWaitingCalls);
}

void TCallPanels::QueueChosen(const QString& queueRef) {
    if (queueRef == FQueued.ShownQueue() && FQueued.rowCount() > 0) return;
    FQueued.ShowQueue(queueRef);
    RefreshHeaders();
}

void TCallPanels::WorkOutDue(uint8_t parts) {
    if (parts & spCaptions) RefreshHeaders();
    if (parts & spActionStates) SetupToolButtonState();
    if (FParkPage) FParkPage->RefreshParkListIfChanged();
}

void TCallPanels::RefreshHeaders() {
    FQueues.RefreshCounts();
    if (!FQueuedCaption) return;
    // Without a key bound, the queue alone.
    const QString key = CallListHeaderText(0);
    FQueuedCaption->setText(key.isEmpty() ? FQueued.HeaderText()
                                          : key + QLatin1Char(' ') + FQueued.HeaderText());
}

void TCallPanels::CloseCrosstabForm() {
    GP_CatchLogContinue("GP_CloseCrosstabForm", [&] {
        TCrossTabSearchForm* form = FWindow.DirectoryArea().MadeCrossTabForm();
        if (!form || !form->isVisible()) return;
        if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"GP_CloseCrosstabForm\",\"Close Crosstab\""));
        form->accept();
    });
}
