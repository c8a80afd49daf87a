#pragma once
// The four font-size steps of the console and the three image sets behind them. Every step names the set
// its pictures come from; a step change reloads the queue, tool-bar, list and large row pictures from that
// set, in the fixed order the row painters rely on: a picture's index is its position in that order.
//
// The sets are Qt resources, ":/images/<set>/<identifier>.png"; an identifier holds the same picture in
// every set, at that set's size.

#include "settings/QelTypes.h"

#include <QPixmap>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// What one font-size step sets.
struct TFontSizeStep {
    const char* ActionName;   // the step's action in the "Font Size" group
    const char* CaptionKey;   // message-table key of the action's caption
    int32_t PointSize;        // main font
    int32_t IconSize;         // list icons
    int32_t ToolbarImageSize; // tool-bar pictures
    const char* ImageSet;     // the image set the pictures come from
    int32_t ParkedDeviceColumnWidth;
};

const TFontSizeStep& GP_FontSizeStep(TFontSizeStyle step);
// The step of a checked font-size action by its name: Medium 1, Large 2, Extra Large 3, anything else 0.
TFontSizeStyle GP_FontSizeStepOfAction(const QString& actionName);

// The smallest widths that keep the step's tool-bar pictures visible.
struct TToolbarMinimumWidths {
    int32_t QueuesListBasePanel;
    int32_t CallControlActionToolBar;
    int32_t DirectoriesToolBar;
};
TToolbarMinimumWidths GP_ToolbarMinimumWidths(TFontSizeStyle step);

// The four picture lists.
enum TImageListKind : uint8_t {
    ilQueue,   // queue state pictures, 32 pixels
    ilToolbar, // action pictures, at the step's tool-bar size
    ilMain,    // list icons and row pictures, at the step's icon size
    ilLarge,   // large row pictures, 32 pixels
};

// The identifiers a list is filled with, in loading order.
const std::vector<int32_t>& GP_ImageLoadOrder(TImageListKind kind);

// The identifier of the list icon that shows a status picture: a directory row's picture (a number's type,
// an unavailable lamp, alternates, assistant, forward-to, notes), a presence status's picture of any
// source, or an identifier itself. -1 for a status picture that has none.
int32_t GP_StatusPictureId(int32_t image);

class TAppGraphics {
public:
    TAppGraphics();

    // Points every list at the step's image set. False, with the lists left as the last good load, when
    // the set or one of its pictures is missing; error then says what failed ("Problem opening dll:
    // <set>." or "Error reading image resource: <identifier>.") and the failure is logged. A picture is
    // decoded when it is first asked for, so that the window's start does not wait for the whole set.
    bool LoadCorrectSizedImages(TFontSizeStyle step, QString& error);

    TFontSizeStyle Step() const { return FStep; }
    int32_t IconSize() const { return GP_FontSizeStep(FStep).IconSize; }
    int32_t Count(TImageListKind kind) const { return int32_t(FLists[kind].size()); }
    // The picture at index; a null pixmap outside the list.
    QPixmap Image(TImageListKind kind, int32_t index) const;
    // The index of the identifier's picture in the list, -1 when the list does not hold it. An identifier
    // loaded twice has an index for each copy (occurrence 0, 1, ...).
    static int32_t IndexOf(TImageListKind kind, int32_t id, int32_t occurrence = 0);
    // The picture of an identifier in the list; a null pixmap when the list does not hold it.
    QPixmap ImageOf(TImageListKind kind, int32_t id) const { return Image(kind, IndexOf(kind, id)); }

private:
    // The decoded pictures of the current set; a null entry is decoded on first use.
    mutable std::array<QVector<QPixmap>, 4> FLists;
    const char* FSet = nullptr;
    TFontSizeStyle FStep = fssNormal;
};

// The large row picture at index, or a status picture (presence) at the large pictures' size: those are
// list icons only, drawn enlarged. A null pixmap for anything else or while no pictures are loaded.
QPixmap GP_LargeOrStatusPicture(int32_t image);

// The console's picture lists, made at start-up before any list is drawn and freed at shut-down.
extern std::unique_ptr<TAppGraphics> G_AppGraphics;
void GP_CreateAppGraphics();
void GP_DestroyAppGraphics();
