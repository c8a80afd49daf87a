/*
 * Works out colours, places and sizes for widgets and applies them through palettes and geometry
 * calls. Stored colours go through GP_ColourOf, which resolves system colours against a palette
 * and gives an invalid colour when it cannot; its callers here then fall back to a known one.
 * GP_DefineBrandingBackColour sets the shared branding colour that GP_UpdateUnavailableBkGndColour
 * reads, so after a theme change it has to run first. Lists and captions are found by object name,
 * so renaming a widget cuts it off from its colouring. GP_ResizeControl, GP_ResizeButton and
 * GP_ResizeSearchArea add differences to the current size, so repeating a call applies the same
 * font change twice.
 */
#include "console_window/DrawingProcedures.h"

#include "call_lists/EnhancedColumnsListView.h"
#include "core/ExceptionHandling.h"
#include "core/gui/QtColors.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMargins>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>

// Starts as the light grey, so a first GP_DefineBrandingBackColour outside high contrast finds no
// change and returns false.
QColor G_BrandingBackColour = kBrandingBackColour;
bool G_HighContrast = false;

namespace {

// The system colours (0xFF0000nn, nn the colour's index) the console stores, by the palette role that
// stands for them here.
struct TSystemColourRole {
    uint8_t Index;
    QPalette::ColorRole Role;
};
// An index without a row here makes GP_ColourOf return an invalid colour, so supporting a further
// system colour takes only a new row.
constexpr TSystemColourRole kSystemColourRoles[] = {
    {5, QPalette::Base},             // window background
    {8, QPalette::Text},             // window text
    {13, QPalette::Highlight},       // selection
    {14, QPalette::HighlightedText}, // selected text
    {15, QPalette::Button},          // button face
    {16, QPalette::Dark},            // button shadow
    {18, QPalette::ButtonText},      // button text
    {20, QPalette::Light},           // button highlight
    {23, QPalette::ToolTipText},     // tool tip text
    {24, QPalette::ToolTipBase},     // tool tip background
};
constexpr uint32_t kSystemColourFlag = 0xFF000000u;

// The captions that show a section's focus, by the section's name. Until the docking layer brings the
// sections' caption panels and header controls, the title of the panel a list sits in stands in for them.
struct TSectionCaptions {
    const char* Section;
    // Object names looked up in the section's window; nullptr fills the second place when a
    // section has a single caption.
    const char* Captions[2];
};
// Two labels appear under more than one section: LastCallParkedAtLabel and ParkedForLabel also
// belong to ParkedDevicesList. When the focus moves between such sections, the last
// GP_SetSelectedColour call decides the label's colour, so the section losing the focus has to be
// handled before the one gaining it.
constexpr TSectionCaptions kSectionCaptions[] = {
    {"CallProgressListView", {"CallProgressCaptionPanel", "HoldQueueListPanelCaption"}},
    {"SpeedDialListView", {"SpeedDialCaptionPanel", "SpeedDialPanelCaption"}},
    {"CallList", {"CallListHeaderControl", "CallsAreaBasePanelCaption"}},
    {"CurrentCallList", {"ActiveCallsHeaderControl", "ActiveCallsToolbarPanelCaption"}},
    {"QueuesListBox", {"QueueListHeaderControl", "QueueListPanelCaption"}},
    {"ParkedDevicesList", {"LastCallParkedAtLabel", "ParkedForLabel"}},
    {"txtLastparkLocation", {"LastCallParkedAtLabel", nullptr}},
    {"LastCallParkedForEdit", {"ParkedForLabel", nullptr}},
};

// Sets both roles because captions may be labels, which draw with WindowText, or header and
// button-like controls, which draw with ButtonText. The early return needs both to match already
// and spares a palette change and its repaint.
void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == colour && palette.color(QPalette::ButtonText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// The background of a list; untouched (and not repainted) when it already has the colour. A new palette
// repaints the whole list.
void SetListBackground(QWidget* list, const QColor& colour) {
    // An invalid colour means there is nothing to apply, and a null list is accepted so that
    // callers can pass on a failed lookup.
    if (!list || !colour.isValid()) return;
    QPalette palette = list->palette();
    if (palette.color(QPalette::Base) == colour) return;
    palette.setColor(QPalette::Base, colour);
    list->setPalette(palette);
}

// These controls end the walk in SetBrandingOf, so their inner widgets, such as a viewport or a
// combo box's edit, are not visited on their own. QPlainTextEdit needs its own test because it
// does not derive from QTextEdit.
bool IsInputOrList(const QWidget* control) {
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QTextEdit*>(control) ||
           qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QComboBox*>(control) ||
           qobject_cast<const QAbstractItemView*>(control);
}

// Recurses depth first through the child widgets. Child windows, such as dialogs owned by a panel,
// are skipped and keep their colours.
void SetBrandingOf(QWidget* control, const QColor& from, const QColor& to) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setAutoFillBackground(false);
        return;
    }
    if (IsInputOrList(control)) {
        QPalette palette = control->palette();
        // Only a background still equal to the old colour is replaced. A list that currently shows
        // the unavailable colour therefore keeps it through a change of branding.
        if (palette.color(QPalette::Base) != from) return;
        palette.setColor(QPalette::Base, to);
        control->setPalette(palette);
        return;
    }
    // Containers hand it on; a plain widget is a container too (the window's panels are).
    for (QObject* child : control->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            SetBrandingOf(widget, from, to);
}

} // namespace

// The caller has to keep the previous branding colour to pass as from, since
// GP_DefineBrandingBackColour overwrites the global one.
void GP_SetBrandingBackColour(QWidget* control, const QColor& from, const QColor& to) {
    if (!control || from == to) return;
    GP_CatchLogContinue("GP_SetBrandingBackColour", [&] { SetBrandingOf(control, from, to); });
}

QColor GetContrastingTextColour(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    // The weights add up to 1, so the result stays within 0 to 255 and 127.5 is its middle. Pure
    // red gives 76.5 and gets white text, pure green gives 150.45 and gets black; grey 127 gets
    // white and grey 128 black.
    const long double brightness = 0.3L * rgb.red() + 0.59L * rgb.green() + 0.11L * rgb.blue();
    return brightness > 127.5L ? QColor(Qt::black) : QColor(Qt::white);
}

QRect GP_GetImageRect(const QRect& rect, int32_t height, int32_t iconSize) {
    // A height of 24 with an icon of 16 moves the square down by 4; a height of 12 leaves it at
    // the top, where it reaches below the row instead of above it.
    const int32_t offset = height > 0 && height - iconSize > 0 ? (height - iconSize) / 2 : 0;
    return {rect.left(), rect.top() + offset, iconSize, iconSize};
}

// Positions are relative to the parent, so both controls need the same parent. With a at y 10 and
// 30 high and b 20 high, b moves to 10 + (30 - 20) / 2 = 15.
void GP_AlignVCenter(QWidget* a, QWidget* b) {
    GP_CatchLogContinue("Genproc.GP_AlignVCenter", [&] {
        if (b->height() < a->height())
            b->move(b->x(), a->y() + (a->height() - b->height()) / 2);
        else
            a->move(a->x(), b->y() + (b->height() - a->height()) / 2);
    });
}

void GP_PositionBelow(std::initializer_list<QWidget*> others, QWidget* control, int32_t gap) {
    GP_CatchLogContinue("Genproc.GP_PositionBelow", [&] {
        // The first control sets the bottom outright instead of competing with 0, so controls
        // lying wholly above the parent's origin are still measured correctly. With no others
        // given, the control ends up at y = gap.
        int32_t bottom = 0;
        bool any = false;
        for (const QWidget* other : others) {
            // y plus height is the first pixel row below the control, so a gap of 0 makes the two
            // touch without overlapping.
            const int32_t edge = other->y() + other->height();
            bottom = any ? std::max(bottom, edge) : edge;
            any = true;
        }
        control->move(control->x(), bottom + gap);
    });
}

void GP_ResizeControl(QWidget* control, int32_t oldTextHeight, int32_t newTextHeight) {
    GP_CatchLogContinue("GP_ResizeControl", [&] {
        control->resize(control->width(), control->height() + newTextHeight - oldTextHeight);
    });
}

// The height is measured in the label's current font, so the new font has to be set on the label
// before this call.
void GP_ResizeMultiLineLabel(QLabel* label, int32_t oldPointSize, int32_t newPointSize) {
    GP_CatchLogContinue("GP_ResizeMultiLineLabel", [&] {
        // The old size is the divisor below; with 0 there is no proportion to apply and the label
        // keeps its size.
        if (oldPointSize == 0) return;
        // Rounded as the integer multiply-divide rounds.
        const int64_t product = int64_t(label->width()) * newPointSize;
        // Adding half the divisor before dividing rounds to the nearest pixel. A label 100 wide
        // going from 8 to 10 points gives (1000 + 4) / 8 = 125, and 130 with the extra 5.
        const int64_t half = oldPointSize / 2;
        const int64_t width = (product >= 0 ? product + half : product - half) / oldPointSize;
        // Then the height fits the text at that width.
        label->setWordWrap(true);
        // heightForWidth follows the label's wrapping, so word wrap has to be on before the height
        // is asked for, and it is asked for the same width the label receives.
        label->resize(int32_t(width) + 5, label->heightForWidth(int32_t(width) + 5));
    });
}

QColor GP_ColourOf(TColor colour, const QPalette& palette) {
    if (IsPlainColor(colour)) return TColorToQColor(colour);
    // Compared as unsigned, since the flag sits in the top byte. 0xFF000005 passes the mask test
    // and its low byte 5 selects the Base role.
    const auto value = static_cast<uint32_t>(colour);
    if ((value & 0xFFFFFF00u) != kSystemColourFlag) return {};
    // The Active group is read on purpose of a stable result: the colour does not change when the
    // window loses activation.
    for (const TSystemColourRole& entry : kSystemColourRoles)
        if (entry.Index == (value & 0xFFu)) return palette.color(QPalette::Active, entry.Role);
    return {};
}

bool GP_IsHighContrastTheme(const QString& themeName) {
    QString name = themeName;
    // Separators are dropped first, so "High Contrast", "high-contrast" and "HighContrastInverse"
    // all match one test. An empty name does not match.
    name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    return name.contains(QLatin1String("highcontrast"), Qt::CaseInsensitive);
}

bool GP_IsHighContrast() {
    // The GTK theme with its variant ("HighContrast", "HighContrastInverse", "Adwaita:dark").
    G_HighContrast = GP_IsHighContrastTheme(qEnvironmentVariable("GTK_THEME"));
    return G_HighContrast;
}

QColor GP_BrandingBackColourFor(bool highContrast, const QPalette& palette) {
    // In high contrast this is the Base role, the same role SetBrandingOf and SetListBackground
    // write.
    return highContrast ? palette.color(QPalette::Active, QPalette::Base) : kBrandingBackColour;
}

bool GP_DefineBrandingBackColour() {
    bool changed = false;
    GP_CatchLogContinue("GP_DefineBrandingBackColour", [&] {
        // Remembered before the assignment so that the result can tell the caller whether the
        // controls need recolouring.
        const QColor before = G_BrandingBackColour;
        G_BrandingBackColour = GP_BrandingBackColourFor(GP_IsHighContrast(), QApplication::palette());
        changed = G_BrandingBackColour != before;
    });
    return changed;
}

TAvailabilityBackColours GP_AvailabilityBackColours(const QColor& branding, const QColor& unavailable,
                                                    bool operatorAvailable, bool queueAvailable) {
    // The values follow the field order CallList, CallProgress, ParkedDevices. The operator's
    // state is tested first, so the queue's state matters only while the operator is available.
    if (!operatorAvailable) return {unavailable, unavailable, unavailable};
    return {queueAvailable ? branding : unavailable, branding, branding};
}

void GP_UpdateUnavailableBkGndColour(QWidget& window, bool operatorAvailable, bool queueAvailable) {
    GP_CatchLogContinue("GP_UpdateUnavailableBkGndColour", [&] {
        // Without preferences, or with a colour that does not resolve, the branding colour takes
        // its place below, and the lists then look the same whether available or not.
        const QColor unavailable = G_DBUserPreferences
                                       ? GP_ColourOf(G_DBUserPreferences->UnavailableColour, window.palette())
                                       : QColor();
        const TAvailabilityBackColours colours = GP_AvailabilityBackColours(
            G_BrandingBackColour, unavailable.isValid() ? unavailable : G_BrandingBackColour,
            operatorAvailable, queueAvailable);
        // Gives null when the window has no widget of that name; SetListBackground ignores it, so
        // a window may hold only some of the lists.
        const auto list = [&](const char* name) { return window.findChild<QWidget*>(QLatin1String(name)); };
        SetListBackground(list("CallList"), colours.CallList);
        SetListBackground(list("CallProgressListView"), colours.CallProgress);
        SetListBackground(list("ParkedDevicesList"), colours.ParkedDevices);
    });
}

QColor GP_SelectedSectionTextColour(bool changeSelectedColour, bool hasFocus, const QColor& selected,
                                    const QColor& windowText) {
    return changeSelectedColour && hasFocus && selected.isValid() ? selected : windowText;
}

// Meant for both sides of a focus move: hasFocus is read at the time of the call, so the section
// that lost the focus needs a call of its own to return to the window text colour.
void GP_SetSelectedColour(QWidget* control) {
    if (!control) return;
    GP_CatchLogContinue("GP_SetSelectedColour", [&] {
        const QColor selected =
            G_DBUserPreferences ? GP_ColourOf(G_DBUserPreferences->SelectedSectionColour, control->palette())
                                : QColor();
        const QColor colour = GP_SelectedSectionTextColour(
            G_DBUserPreferences && G_DBUserPreferences->ChangeSelectedSectionColour, control->hasFocus(),
            selected, QApplication::palette().color(QPalette::Active, QPalette::WindowText));
        if (auto* list = qobject_cast<TEnhancedColumnsListView*>(control)) list->SetHeaderFontColor(colour);
        if (auto* radio = qobject_cast<QRadioButton*>(control)) SetTextColour(radio, colour);
        QWidget* window = control->window();
        for (const TSectionCaptions& entry : kSectionCaptions) {
            if (control->objectName() != QLatin1String(entry.Section)) continue;
            for (const char* name : entry.Captions)
                if (QWidget* caption = name ? window->findChild<QWidget*>(QLatin1String(name)) : nullptr)
                    SetTextColour(caption, colour);
        }
        // The directory's selected row is drawn for where the focus is: it repaints with the move.
        if (const auto* pages = window->findChild<QTabWidget*>(QStringLiteral("DirectoryPageControl")))
            if (QWidget* page = pages->currentWidget())
                if (auto* list = page->findChild<QAbstractItemView*>();
                    list && list != control && list->isVisible() && list->currentIndex().isValid()) {
                    const QModelIndex row = list->currentIndex();
                    // visualRect covers only the current cell, so it is widened to the viewport's
                    // full width to repaint the whole row.
                    QRect bounds = list->visualRect(row);
                    bounds.setLeft(0);
                    bounds.setRight(list->viewport()->width());
                    list->viewport()->update(bounds);
                }
    });
}

int32_t GP_WidthDifference(const QFontMetrics& oldFont, const QFontMetrics& newFont, const QString& text,
                           QSize& newSize, QSize& oldSize, int32_t width) {
    // What is left of the width beyond the old text, which GP_ResizeButton reuses as padding. It
    // is negative when the text was wider than the control.
    int32_t difference = 0;
    GP_CatchLogContinue("GP_WidthDifference", [&] {
        oldSize = oldFont.size(Qt::TextSingleLine, text);
        newSize = newFont.size(Qt::TextSingleLine, text);
        difference = width - oldSize.width();
    });
    return difference;
}

void GP_ResizeButton(const QFontMetrics& oldFont, const QFontMetrics& newFont, QAbstractButton* button) {
    if (!button) return;
    GP_CatchLogContinue("GP_ResizeButton", [&] {
        QSize newSize;
        QSize oldSize;
        const int32_t padding =
            GP_WidthDifference(oldFont, newFont, button->text(), newSize, oldSize, button->width());
        // A button 80 wide whose caption measured 50 keeps its padding of 30; if the caption now
        // measures 62, the button becomes 92 wide.
        button->resize(padding + newSize.width(), button->height() + newSize.height() - oldSize.height());
    });
}

void GP_AdjustSingleRowToolBarSize(QToolBar* toolBar) {
    if (!toolBar || toolBar->actions().isEmpty()) return;
    GP_CatchLogContinue("GP_AdjustSingleRowToolBarSize", [&] {
        const int32_t spacing = toolBar->layout() ? toolBar->layout()->spacing() : 0;
        // Starts with the leading spacing, and each visible button adds its width and one more.
        // Three buttons of 20 with a spacing of 4 give 4 + 3 * 24 = 76.
        int32_t width = spacing;
        for (QAction* action : toolBar->actions())
            if (const QWidget* button = toolBar->widgetForAction(action); button && action->isVisible())
                width += button->width() + spacing;
        toolBar->resize(width, toolBar->height());
    });
}

void GP_ResizeSearchArea(const QFont& font, QWidget* searchPanel, int32_t oldTextHeight,
                         int32_t newTextHeight) {
    if (!searchPanel) return;
    GP_CatchLogContinue("GP_ResizeSearchArea", [&] {
        const int32_t change = newTextHeight - oldTextHeight;
        // The panel grows before the children are handled, because the tool bar is placed from the
        // new height. A text height going from 14 to 17 makes the panel 6 taller and moves the
        // edits down by 3.
        searchPanel->resize(searchPanel->width(), searchPanel->height() + 2 * change);
        for (QObject* child : searchPanel->children()) {
            if (auto* label = qobject_cast<QLabel*>(child)) {
                // Labels take their size from the startup configuration, not from the font passed
                // in; without a configuration they keep their font. Only the panel's direct
                // children are visited.
                if (QelStartupCfg) {
                    QFont labelFont = label->font();
                    labelFont.setPointSize(QelStartupCfg->GetFontPointSize());
                    label->setFont(labelFont);
                }
                // A label a layout places sizes itself to its text; one placed by hand grows.
                if (!searchPanel->layout() || searchPanel->layout()->indexOf(label) < 0)
                    GP_ResizeControl(label, oldTextHeight, newTextHeight);
            } else if (auto* edit = qobject_cast<QLineEdit*>(child)) {
                QFont editFont = edit->font();
                editFont.setPointSizeF(font.pointSizeF());
                edit->setFont(editFont);
                edit->move(edit->x(), edit->y() + change);
            } else if (auto* toolBar = qobject_cast<QToolBar*>(child)) {
                GP_AdjustSingleRowToolBarSize(toolBar);
                toolBar->move(toolBar->x(), searchPanel->height() - toolBar->height() - 3);
            }
        }
    });
}

QRect GP_GetFormWorkArea(const QWidget* form) {
    QRect area;
    GP_CatchLogContinue("GP_GetFormWorkArea", [&] {
        // A null form, or one without a screen, uses the primary screen; if there is none either,
        // the result stays a null rectangle.
        const QScreen* screen = form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
        if (screen) area = screen->availableGeometry();
    });
    return area;
}

void GP_FitMainFormToWorkArea(QWidget* mainWindow) {
    if (!mainWindow) return;
    GP_CatchLogContinue("GP_FitMainFormToWorkArea", [&] {
        const QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) return;
        // The window's bounds are its frame: the title bar and the borders stay on the work area.
        const QRect frame = mainWindow->frameGeometry();
        const QRect client = mainWindow->geometry();
        // QRect's right and bottom are inclusive, but the difference of two such edges cancels
        // that out. A frame with a 30 pixel title bar and 4 pixel borders gives margins 4, 30, 4,
        // 4.
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
        if (mainWindow->isMaximized() || mainWindow->isFullScreen()) mainWindow->showNormal();
        // setGeometry places the client area without the frame, so the margins are taken off the
        // work area first; a frameless window has zero margins and fills it.
        mainWindow->setGeometry(primary->availableGeometry().marginsRemoved(margins));
    });
}
