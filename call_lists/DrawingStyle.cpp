/*
 * Keeps one replaceable drawing style behind a read-write lock and forwards the lists' drawing and
 * measuring requests to it. SetDrawStyleClass and RefreshMetrics change the style under the write
 * lock and then copy its minimum column width into the facade, while the forwarding methods hold
 * the read lock until the style has returned. The constructor builds the first style at once, so
 * those methods use the instance without testing for one. The base style's RefreshMetrics derives
 * the shared fonts, column width and row height.
 */
#include "call_lists/DrawingStyle.h"

#include "core/Exception.h"

#include <QReadLocker>
#include <QWriteLocker>

#include <algorithm>

std::unique_ptr<TAppDrawingStyle> G_AppDrawingStyle;

// Item and detail text both take the main font here. The column width and the row height are
// measured from the detail font, so the fonts have to be set before the metrics are read.
void TCustomDrawingStyle::RefreshMetrics(const QFont& mainFont, int32_t iconSize) {
    FItemFont = mainFont;
    FDetailFont = mainFont;
    const QFontMetrics detail(FDetailFont);
    // Room for the font's widest character, an ellipsis and the margin on both sides: with 20
    // pixels for the character and 9 for the ellipsis, the width is 20 + 9 + 12 = 41.
    FMinColumnWidth = detail.maxWidth() + detail.horizontalAdvance(QStringLiteral("...")) + 2 * kColumnMargin;
    // At least 32 pixels, the font's height + 12 and the icon size + 12.
    const int32_t charHeight = detail.height();
    // Heights of 19 and 20 both give 32, so the row does not jump where the two cases meet. A
    // height of 24 gives 36, which a 32 pixel icon then raises to 44.
    FRowHeight = charHeight >= 20 ? charHeight + 12 : 32;
    FRowHeight = std::max(FRowHeight, iconSize + 12);
}

TAppDrawingStyle::TAppDrawingStyle(TDrawingStyleClass styleClass, const QFont& mainFont, int32_t iconSize)
    : FMainFont(mainFont), FIconSize(iconSize) {
    // FStyleClass is still null here and a null class is refused, so the equality test cannot skip
    // building the first instance.
    SetDrawStyleClass(styleClass);
}

void TAppDrawingStyle::SetDrawStyleClass(TDrawingStyleClass styleClass) {
    // Tested before the lock is taken or a member changes, so a refused call leaves the current
    // style in place.
    if (!styleClass)
        throw Exception(QStringLiteral("TDrawingStyle.SetDrawStyleClass: You cannot assign a null value!"));
    QWriteLocker lock(&FStyleLock);
    if (styleClass == FStyleClass) return;
    FStyleClass = styleClass;
    FStyleInstance.reset();
    // The factory runs while the write lock is held and must not call back into this facade: the
    // lock cannot be taken for reading by a thread that already holds it for writing.
    FStyleInstance = styleClass(FMainFont, FIconSize);
    FMinColumnWidth = FStyleInstance->MinColumnWidth();
}

TDrawingStyleClass TAppDrawingStyle::GetDrawStyleClass() const {
    QReadLocker lock(&FStyleLock);
    return FStyleClass;
}

void TAppDrawingStyle::RefreshMetrics(const QFont& mainFont, int32_t iconSize) {
    QWriteLocker lock(&FStyleLock);
    // Kept for the next style swap, which builds its instance from these two values.
    FMainFont = mainFont;
    FIconSize = iconSize;
    FStyleInstance->RefreshMetrics(mainFont, iconSize);
    // The style's RefreshMetrics is virtual, so the width is read back only after it has run.
    FMinColumnWidth = FStyleInstance->MinColumnWidth();
}

// Answers from the facade's own copy, which both writers renew before they release the lock.
int32_t TAppDrawingStyle::MinColumnWidth() const {
    QReadLocker lock(&FStyleLock);
    return FMinColumnWidth;
}

int32_t TAppDrawingStyle::GetIconColumnExtra() const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->IconColumnExtra();
}

// The style hands out a reference to its font; returning by value copies it while the read lock
// still protects the style.
QFont TAppDrawingStyle::GetItemFont() const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->ItemFont();
}

int32_t TAppDrawingStyle::GetColourBandWidth() const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->GetColourBandWidth();
}

int32_t TAppDrawingStyle::GetIconColumnWidth() const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->GetIconColumnWidth();
}

void TAppDrawingStyle::DrawActiveCallItem(const TRowPaint& row, TCustomCallObject* call) const {
    QReadLocker lock(&FStyleLock);
    FStyleInstance->DrawActiveCallItem(row, call);
}

void TAppDrawingStyle::DrawCallProgressItem(const TRowPaint& row, TCustomCallObject* call) const {
    QReadLocker lock(&FStyleLock);
    FStyleInstance->DrawCallProgressItem(row, call);
}

void TAppDrawingStyle::DrawQueuedCallItem(const TRowPaint& row, TCustomQueueCall* call) const {
    QReadLocker lock(&FStyleLock);
    FStyleInstance->DrawQueuedCallItem(row, call);
}

void TAppDrawingStyle::DrawQueueItem(const TRowPaint& row, TQueueObject* queue) const {
    QReadLocker lock(&FStyleLock);
    FStyleInstance->DrawQueueItem(row, queue);
}

int32_t TAppDrawingStyle::CalcAutoColumnWidth(TCustomCallObject* call, int32_t columnType,
                                              const TRowOptions& options,
                                              const QVector<QPair<int32_t, int32_t>>& columns) const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->CalcAutoColumnWidth(call, columnType, options, columns);
}

int32_t TAppDrawingStyle::MeasureActiveCallItem(int32_t proposed, const TRowOptions& options) const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->MeasureActiveCallItem(proposed, options);
}

int32_t TAppDrawingStyle::MeasureCallProgressItem(int32_t proposed, const TRowOptions& options) const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->MeasureCallProgressItem(proposed, options);
}

int32_t TAppDrawingStyle::MeasureQueuedCallItem(int32_t proposed, const TRowOptions& options) const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->MeasureQueuedCallItem(proposed, options);
}

int32_t TAppDrawingStyle::MeasureQueueItem(int32_t index, int32_t proposed,
                                           const TRowOptions& options) const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->MeasureQueueItem(index, proposed, options);
}

// The row is taken by value, so raising Focused affects this paint only. showFocused can add the
// focus look to a selected row but does not take it away from one that has it.
void TAppDrawingStyle::DrawDirectoryItem(TRowPaint row, const std::vector<TDirectoryCell>& cells,
                                         const QColor& barColour, const TDirectoryRowOptions& options,
                                         bool showFocused) const {
    QReadLocker lock(&FStyleLock);
    // A selected row keeps the highlight while the operator types in the tab's search edits.
    if (row.Selected && showFocused) row.Focused = true;
    FStyleInstance->DrawDirectoryItem(row, cells, barColour, options);
}

int32_t TAppDrawingStyle::MeasureDirectoryItem(const TDirectoryRowOptions& options) const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->MeasureDirectoryItem(options);
}

QRect TAppDrawingStyle::GetStatusTextRect(const std::vector<TDirectoryCell>& cells, int32_t column,
                                          const QRect& cell, bool addMargin) const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->GetStatusTextRect(cells, column, cell, addMargin);
}

QRect TAppDrawingStyle::GetPresenceBarRect(const QRect& row, const TDirectoryRowOptions& options) const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->GetPresenceBarRect(row, options);
}

// The reference is valid only during fn and must not be stored. The lock is recursive, so fn may
// call the facade's reading methods, but calling SetDrawStyleClass or RefreshMetrics from it would
// block on the read lock its own thread holds.
void TAppDrawingStyle::Use(const std::function<void(TCustomDrawingStyle&)>& fn) const {
    QReadLocker lock(&FStyleLock);
    fn(*FStyleInstance);
}

bool TAppDrawingStyle::TracksDirectoryColumns() const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->TracksDirectoryColumns();
}

int32_t TAppDrawingStyle::RowHeight() const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->RowHeight();
}

QFont TAppDrawingStyle::GetDetailFont() const {
    QReadLocker lock(&FStyleLock);
    return FStyleInstance->DetailFont();
}
