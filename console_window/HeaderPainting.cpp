/*
 * Paints header sections that show a picture, and the entries of the notes colour combo box.
 * GP_DrawDirectoryHeaderPictures and GP_DrawAltNumbersHeaderPictures install paint callbacks,
 * which go through DrawListHeaderPicture to GP_DrawBMPHeaderColumn; that one draws background,
 * caption and picture in this order and clears defaultDraw, which tells the caller that the
 * section is done. For the combo box, GP_FillContactNotesColourComboBox stores a picture
 * identifier with each item, and TNotesColourDelegate reads it back under the same role when
 * painting.
 */
#include "console_window/HeaderPainting.h"

#include "call_lists/AppGraphics.h"
#include "call_lists/DirectoryListView.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "console_window/DrawingProcedures.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "dialogs/AltNumbersFrame.h"
#include "session/model/DisplayColumn.h"
#include "settings/QelStartupConfigU.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>
#include <vector>

namespace {

// The notes colours in their order, by the name's text and the swatch's picture identifier.
struct TNotesColour {
    // A pointer, so the text is read when the combo box is filled and not when this table is set
    // up.
    const QString* Name;
    int32_t Picture;
};
// The order of the rows is the order of the items in the combo box, so moving a row changes the
// index of its colour.
const TNotesColour kNotesColours[] = {
    {&strDEFAULT_TEXT, 200},      {&strBLUE_COLOUR_TEXT, 201},  {&strCYAN_COLOUR_TEXT, 202},
    {&strGREEN_COLOUR_TEXT, 203}, {&strLIME_COLOUR_TEXT, 204},  {&strMAROON_COLOUR_TEXT, 205},
    {&strNAVY_COLOUR_TEXT, 206},  {&strOLIVE_COLOUR_TEXT, 207}, {&strPINK_COLOUR_TEXT, 208},
    {&strRED_COLOUR_TEXT, 209},   {&strTEAL_COLOUR_TEXT, 210},  {&strVIOLET_COLOUR_TEXT, 211},
};

int32_t CurrentIconSize() {
    // The fallback of 16 keeps the layout of headers and items usable while no graphics are
    // loaded.
    return G_AppGraphics ? G_AppGraphics->IconSize() : 16;
}

// A picture of the console's lists by identifier; the swatches and header pictures sit in the large list.
QPixmap PictureOf(int32_t id) {
    if (!G_AppGraphics) return {};
    // The main list is asked first, so its picture wins if both lists know the identifier. If
    // neither does, the result is a null pixmap, which the caller checks for.
    for (TImageListKind kind : {ilMain, ilLarge})
        if (const QPixmap picture = G_AppGraphics->ImageOf(kind, id); !picture.isNull()) return picture;
    return {};
}

} // namespace

// Drops the states a section may not show. Hot is removed only when the section is not pressed and
// allows neither click nor resize; a pressed section that takes no click loses pressed but keeps
// hot. The casts bring the complement, computed as int, back to eight bits.
uint8_t GP_HeaderDrawStateOf(uint8_t state, bool allowClick, bool allowResize) {
    if (state & hdsPressed) {
        if (!allowClick) state &= uint8_t(~hdsPressed);
    } else if (!allowClick && !allowResize) {
        state &= uint8_t(~hdsHot);
    }
    return state;
}

QRect GP_HeaderTextRect(const QRect& section, uint8_t state) {
    QRect text = section;
    // The text moves by one pixel with a pressed section; GP_HeaderPictureRect makes the same
    // shift, so caption and picture stay together.
    if (state & hdsPressed) text.translate(1, 1);
    return text.adjusted(kHeaderTextMarginX, 0, -kHeaderTextMarginX, 0);
}

QRect GP_HeaderPictureRect(const QRect& section, uint8_t state, int32_t pictureWidth, int32_t iconSize) {
    QRect inner = section;
    if (state & hdsPressed) inner.translate(1, 1);
    inner.adjust(kHeaderTextMarginX, kHeaderTextMarginY, -kHeaderTextMarginX, -kHeaderTextMarginY);
    const QRect square = GP_GetImageRect(inner, inner.height(), iconSize);
    // Inside a width of 40, a picture of 16 starts 12 from the left. Inside a width of 10 the half
    // is -3, and the picture then starts at the left edge so that it overflows only to the right.
    const int32_t half = (inner.width() - pictureWidth) / 2;
    return {half < 0 ? inner.left() : inner.left() + half, square.top(), pictureWidth, square.height()};
}

void GP_DrawHeaderColumnBKGnd(QPainter& painter, const QWidget* styleSource, const QRect& section,
                              const QString& text, uint8_t state, Qt::Alignment alignment) {
    GP_CatchLogContinue("GP_DrawHeaderColumnBKGnd", [&] {
        const QStyle* style = styleSource ? styleSource->style() : QApplication::style();
        QStyleOptionHeader option;
        if (styleSource) option.initFrom(styleSource);
        // initFrom fills in the widget's own rectangle and state, so the section's rectangle and
        // flags have to be set after it.
        option.rect = section;
        option.state |= QStyle::State_Enabled | QStyle::State_Horizontal | QStyle::State_Raised;
        if (state & hdsPressed) option.state |= QStyle::State_Sunken;
        if (state & hdsHot) option.state |= QStyle::State_MouseOver;
        // CE_HeaderSection paints only the section's background, which is why the caption is drawn
        // by hand below.
        style->drawControl(QStyle::CE_HeaderSection, &option, &painter, styleSource);

        const QRect textRect = GP_HeaderTextRect(section, state);
        // Only the horizontal part of the alignment counts; without one the text goes left, and
        // vertically it is centred in either case.
        const Qt::Alignment across = alignment & Qt::AlignHorizontal_Mask;
        // Measured with the painter's current font, the same one that draws the text, so the
        // shortened caption fits the rectangle.
        const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
        painter.save();
        painter.setPen(option.palette.color(QPalette::ButtonText));
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.drawText(
            textRect, int((across ? across : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine), shown);
        painter.restore();
    });
}

void GP_DrawBMPHeaderColumn(QPainter& painter, const QWidget* styleSource,
                            const TBmpDisplayColumn* displayColumn, const QString& caption,
                            Qt::Alignment alignment, bool allowClick, bool allowResize, const QRect& section,
                            uint8_t state, bool& defaultDraw) {
    // Leaves defaultDraw as it was, so the caller's normal header drawing goes ahead for a column
    // without a picture.
    if (!displayColumn || displayColumn->GetImageIndex() == -1) return;
    GP_CatchLogContinue("GP_DrawBMPHeaderColumn", [&] {
        state = GP_HeaderDrawStateOf(state, allowClick, allowResize);
        GP_DrawHeaderColumnBKGnd(painter, styleSource, section, caption, state, alignment);
        const QPixmap picture =
            G_AppGraphics ? G_AppGraphics->Image(ilMain, displayColumn->GetImageIndex()) : QPixmap();
        const int32_t iconSize = CurrentIconSize();
        // The target is a square of the icon size, and drawPixmap scales the picture to it when
        // the sizes differ.
        const QRect target = GP_HeaderPictureRect(section, state, iconSize, iconSize);
        if (!picture.isNull()) painter.drawPixmap(target, picture);
        // Cleared only after the drawing is through. A missing picture still counts as drawn,
        // because background and caption are already there.
        defaultDraw = false;
    });
}

void GP_DrawBMPHeaderColumn(QPainter& painter, const TEnhancedColumnsListView& list, int column,
                            const TBmpDisplayColumn* displayColumn, const QRect& section, uint8_t state,
                            bool& defaultDraw) {
    const TEnhancedListColumn& behaviour = list.Column(column);
    const QAbstractItemModel* model = list.model();
    const QString caption =
        model ? model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    // A model that sets no alignment gives 0, which the drawing treats as left.
    const auto alignment =
        model ? Qt::Alignment(model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt())
              : Qt::Alignment();
    GP_DrawBMPHeaderColumn(painter, &list, displayColumn, caption, alignment, behaviour.AllowClick,
                           behaviour.AllowResize, section, state, defaultDraw);
}

namespace {

// Paints the header section of an icon column of the columns with its picture; false for any other column.
bool DrawListHeaderPicture(QPainter& painter, const std::vector<TListColumn>& columns,
                           const QAbstractItemModel& model, const QHeaderView& header, int32_t column,
                           bool allowClick, const QRect& section, bool pressed, bool hot) {
    if (column < 0 || column >= static_cast<int32_t>(columns.size())) return false;
    // Only the column's first line decides. A null Line1 also fails the cast, so such a column
    // falls to the normal drawing.
    const auto* icon = dynamic_cast<const TBmpDisplayColumn*>(columns[static_cast<size_t>(column)].Line1);
    if (!icon) return false;
    // Starts as true and turns the callee's output parameter into this function's result: it
    // returns true only if the section was really painted.
    bool defaultDraw = true;
    GP_DrawBMPHeaderColumn(painter, &header, icon, model.headerData(column, Qt::Horizontal).toString(),
                           header.defaultAlignment(), allowClick,
                           header.sectionResizeMode(column) != QHeaderView::Fixed, section,
                           uint8_t((pressed ? hdsPressed : hdsNone) | (hot ? hdsHot : hdsNone)), defaultDraw);
    return !defaultDraw;
}

} // namespace

void GP_DrawDirectoryHeaderPictures(TDirectoryListView& list) {
    // The callback captures the list by reference and is kept in that same list. It looks up the
    // columns at each paint, so a change of columns needs no new callback.
    list.CustomDrawHeaderColumn = [&list](QPainter& painter, int32_t column, const QRect& section,
                                          bool pressed, bool hot) {
        return DrawListHeaderPicture(painter, list.Model().Columns(), list.Model(), *list.header(), column,
                                     list.Model().ColumnClickAllowed(column), section, pressed, hot);
    };
    // Repaints the header now; otherwise the pictures would show only at its next repaint.
    list.header()->viewport()->update();
}

void GP_DrawAltNumbersHeaderPictures(TAltNumbersFrame& frame) {
    frame.CustomDrawHeaderColumn = [&frame](QPainter& painter, int32_t column, const QRect& section,
                                            bool pressed, bool hot) {
        const QHeaderView& header = *frame.DirectoryListView().header();
        // A picture column does not sort: its header takes no click.
        return DrawListHeaderPicture(painter, frame.Model().Columns(), frame.Model(), header, column, false,
                                     section, pressed, hot);
    };
    // Asks the configuration at each call, so a later change of the icon size is picked up;
    // without a configuration the size is 0.
    frame.HeaderPictureSize = [] { return QelStartupCfg ? QelStartupCfg->GetIconSize() : 0; };
    // Makes the layout ask for the header's size again, and the update after it repaints the
    // sections.
    frame.DirectoryListView().header()->updateGeometry();
    frame.DirectoryListView().header()->viewport()->update();
}

void GP_FillContactNotesColourComboBox(QComboBox* comboBox) {
    if (!comboBox) return;
    GP_CatchLogContinue("GP_FillContactNotesColourComboBox", [&] {
        // Emptied first so that filling again does not double the colours; a selection made before
        // is lost, and the caller has to restore it.
        comboBox->clear();
        for (const TNotesColour& colour : kNotesColours) {
            comboBox->addItem(*colour.Name);
            // The item just added is the last one, so count() - 1 is its index.
            comboBox->setItemData(comboBox->count() - 1, colour.Picture, kNotesColourPictureRole);
        }
    });
}

void TNotesColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    GP_CatchLogContinue("GP_DrawContactNotesColourComboBox", [&] {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        // The background is already filled here, so an invalid index still leaves a clean, empty
        // entry.
        if (!index.isValid()) return;
        const int32_t iconSize = CurrentIconSize();
        int32_t textLeft = option.rect.left();
        if (const QVariant picture = index.data(kNotesColourPictureRole); picture.isValid()) {
            const QRect square = GP_GetImageRect(option.rect, option.rect.height(), iconSize);
            if (const QPixmap swatch = PictureOf(picture.toInt()); !swatch.isNull())
                painter->drawPixmap(square, swatch);
            // Moves the text even when the swatch could not be loaded, which keeps the names
            // aligned. With icons of 16 the text starts 22 pixels from the left; an item without
            // an identifier starts at the edge.
            textLeft += iconSize + 6;
        }
        QRect textRect = option.rect;
        // setLeft keeps the right edge, so the text area narrows by the same amount.
        textRect.setLeft(textLeft);
        painter->save();
        // Keeps a long name inside its entry; save and restore then give the painter back with its
        // former clip and pen.
        painter->setClipRect(option.rect);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, int(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine),
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    });
}
