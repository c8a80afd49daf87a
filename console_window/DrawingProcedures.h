#pragma once
// Colour, placement and sizing procedures of the window and the secondary forms: the branding colour and
// its spread over a control tree, high contrast, the lists' background while the operator or the queue is
// unavailable, the focus colour of the window's sections, text colour on a coloured background, the
// square of a row's picture, the placement and resizing of controls after a font change, and the work
// area of a form.

#include "core/Colors.h"

#include <QColor>
#include <QRect>

#include <cstdint>
#include <initializer_list>

class QAbstractButton;
class QFont;
class QFontMetrics;
class QLabel;
class QPalette;
class QToolBar;
class QWidget;

// The background of branded controls (panels, lists, edits): light grey.
inline const QColor kBrandingBackColour = QColor(0xF5, 0xF5, 0xF5);

// The branding colour as last defined, and whether the desktop was in high contrast then.
extern QColor G_BrandingBackColour;
extern bool G_HighContrast;

// A stored colour as drawn: a plain colour as it is, a system colour from the palette's role for it; an
// invalid colour for clNone, clDefault and system colours without a role here.
QColor GP_ColourOf(TColor colour, const QPalette& palette);
// Whether a desktop theme of that name is a high-contrast one (such themes carry "HighContrast" or "High
// Contrast" in their name).
bool GP_IsHighContrastTheme(const QString& themeName);
// Whether the desktop runs in high contrast (by the GTK theme it names); kept in G_HighContrast.
bool GP_IsHighContrast();
// The branding colour for the mode: the palette's window colour in high contrast, else light grey.
QColor GP_BrandingBackColourFor(bool highContrast, const QPalette& palette);
// Sets G_BrandingBackColour for the desktop's mode; true when it changed.
bool GP_DefineBrandingBackColour();

// The backgrounds of the three lists that show availability: all three take the unavailable colour
// while the operator is unavailable, only the queued calls while the queue alone is.
struct TAvailabilityBackColours {
    QColor CallList;
    QColor CallProgress;
    QColor ParkedDevices;
};
TAvailabilityBackColours GP_AvailabilityBackColours(const QColor& branding, const QColor& unavailable,
                                                    bool operatorAvailable, bool queueAvailable);
// Gives the window's CallList, CallProgressListView and ParkedDevicesList their backgrounds for the
// operator's and the queue's availability; a list already in its colour is not repainted.
void GP_UpdateUnavailableBkGndColour(QWidget& window, bool operatorAvailable, bool queueAvailable);

// The text colour of a section's captions: the operator's selected-section colour while the section has
// the focus and the preference asks for it, else the window text colour.
QColor GP_SelectedSectionTextColour(bool changeSelectedColour, bool hasFocus, const QColor& selected,
                                    const QColor& windowText);
// Colours the captions that belong to a section of the window (its header, caption panel or labels) for
// its focus state, from the operator's preferences.
void GP_SetSelectedColour(QWidget* control);

// Walks the control tree: containers pass it on to their children (their own colour stays), input and
// list controls whose background is the from colour take the to colour, labels become transparent; other
// controls are left alone. Nothing happens when from equals to.
void GP_SetBrandingBackColour(QWidget* control, const QColor& from, const QColor& to);
// Black on a light colour, white on a dark one (by the weighted brightness of its red, green and blue).
QColor GetContrastingTextColour(const QColor& colour);
// The picture's square of the icon size at the rectangle's left, centred vertically in height when the
// picture is smaller, else at the top.
QRect GP_GetImageRect(const QRect& rect, int32_t height, int32_t iconSize);
// Centres the lower of the two controls vertically on the taller; with equal heights a takes b's top.
void GP_AlignVCenter(QWidget* a, QWidget* b);
// Puts the control gap pixels below the lowest bottom edge of the others.
void GP_PositionBelow(std::initializer_list<QWidget*> others, QWidget* control, int32_t gap);
// A control grows by the change of the text height.
void GP_ResizeControl(QWidget* control, int32_t oldTextHeight, int32_t newTextHeight);
// A label of several lines widens in proportion to the font's point size (plus 5) and then fits its text.
void GP_ResizeMultiLineLabel(QLabel* label, int32_t oldPointSize, int32_t newPointSize);
// The text measured in two fonts (old, then new); the result is width less the text's width in the old.
int32_t GP_WidthDifference(const QFontMetrics& oldFont, const QFontMetrics& newFont, const QString& text,
                           QSize& newSize, QSize& oldSize, int32_t width);
// A button after a font change: its caption's change of width and height is added to its size.
void GP_ResizeButton(const QFontMetrics& oldFont, const QFontMetrics& newFont, QAbstractButton* button);
// A single-row tool bar as wide as its visible buttons, each with the bar's spacing, plus one spacing.
void GP_AdjustSingleRowToolBarSize(QToolBar* toolBar);
// A search panel after a font change: it grows by twice the change of the text height; its labels take
// the point size of the operator's font-size step (a label of fixed height grows with the text), its
// search edits take the font and move down by the change, its tool bar is fitted and kept 3 pixels above
// the panel's bottom.
void GP_ResizeSearchArea(const QFont& font, QWidget* searchPanel, int32_t oldTextHeight,
                         int32_t newTextHeight);

// The work area (the screen less the desktop's panels) of the form's screen, or of the primary screen.
QRect GP_GetFormWorkArea(const QWidget* form);
// The main window takes the primary screen's whole work area.
void GP_FitMainFormToWorkArea(QWidget* mainWindow);
