#pragma once
// What a directory-style list hands the drawing style for one row: the row's state and colours (the call
// rows' TRowPaint) and, column by column in list order, the cell's first-line text or picture and, under
// columns that have one, its second-line text or picture. The style paints and measures from this alone,
// so it never reads a contact.

#include <QColor>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <vector>

struct TDirectoryCell {
    int32_t Width = 0;         // the list column's width
    bool ImageColumn = false;  // the first line is a picture, not a text
    bool Line2Image = false;   // the second line is a picture
    bool HasLine2 = false;     // the column shows a second line (two-line mode only)
    bool Link = false;         // the cell under the mouse starts a cross-tab search: drawn as a link
    QString Line1, Line2;      // texts (line breaks of the second already made blanks)
    QPixmap Picture, Picture2; // pictures of image columns; null for none
};

struct TDirectoryRowOptions {
    bool TwoLine = true;
    bool ColouredNotes = false;
    QColor AlternateRowColour; // every other row's background; invalid while that is off
    int32_t IconSize = 16;
};

// The notes colour bar's height at the bottom of a directory row.
inline int32_t GP_NotesBarHeight(bool colouredNotes) {
    return colouredNotes ? 10 : 0;
}
