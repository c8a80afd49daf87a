#pragma once
// Painters of list headers and of the contacts' notes-colour choice: a header section's background and
// text for its pressed and hot states, an icon column's header picture, and the twelve notes colours with
// their swatches.

#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>

class QComboBox;
class QPainter;
class QWidget;
class TAltNumbersFrame;
class TBmpDisplayColumn;
class TDirectoryListView;
class TEnhancedColumnsListView;

// The states of a header section that change its look.
enum THeaderDrawState : uint8_t {
    hdsNone = 0,
    hdsPressed = 1, // the section is pressed
    hdsHot = 2,     // the mouse is over it
};

// The text's distance from a section's edges: three frame edges across, one up and down.
inline constexpr int32_t kHeaderTextMarginX = 6;
inline constexpr int32_t kHeaderTextMarginY = 2;

// The state an icon column's header is drawn in: a column without clicks does not look pressed, and one
// that allows neither clicks nor resizing does not light up under the mouse.
uint8_t GP_HeaderDrawStateOf(uint8_t state, bool allowClick, bool allowResize);
// Where the text of a section goes: a pressed section's text moves one pixel right and down, and the
// text keeps the horizontal margin from both sides.
QRect GP_HeaderTextRect(const QRect& section, uint8_t state);
// Where an icon column's header picture goes: centred across the section inside the margins (at the
// inner left when the picture is wider), at the top that GP_GetImageRect gives the inner rectangle.
QRect GP_HeaderPictureRect(const QRect& section, uint8_t state, int32_t pictureWidth, int32_t iconSize);

// Paints a header section in the widget's style: the pressed, hot or plain background, and the text on
// one line, ellided at its end, centred vertically and placed across by the alignment.
void GP_DrawHeaderColumnBKGnd(QPainter& painter, const QWidget* styleSource, const QRect& section,
                              const QString& text, uint8_t state, Qt::Alignment alignment);
// Paints the header of an icon column whose display column has a header picture, and clears defaultDraw;
// any other column is left to the list (defaultDraw stays). The header's style comes from styleSource;
// allowClick and allowResize are the column's.
void GP_DrawBMPHeaderColumn(QPainter& painter, const QWidget* styleSource,
                            const TBmpDisplayColumn* displayColumn, const QString& caption,
                            Qt::Alignment alignment, bool allowClick, bool allowResize, const QRect& section,
                            uint8_t state, bool& defaultDraw);
void GP_DrawBMPHeaderColumn(QPainter& painter, const TEnhancedColumnsListView& list, int column,
                            const TBmpDisplayColumn* displayColumn, const QRect& section, uint8_t state,
                            bool& defaultDraw);
// The list's header shows the picture of each icon column that has one; the other sections stay the
// header's own.
void GP_DrawDirectoryHeaderPictures(TDirectoryListView& list);
// The same for the alternate-numbers list of the presence window, whose header also fits the operator's
// list pictures.
void GP_DrawAltNumbersHeaderPictures(TAltNumbersFrame& frame);

// The picture identifier of an item of the notes-colour choice.
inline constexpr int kNotesColourPictureRole = Qt::UserRole + 1;
// Fills the choice with the twelve notes colours in their order ("Default" first), each with its
// translated name and the identifier of its swatch picture.
void GP_FillContactNotesColourComboBox(QComboBox* comboBox);

// Draws the notes-colour items: the swatch at the row's picture square, the name icon size + 6 pixels
// further on.
class TNotesColourDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
