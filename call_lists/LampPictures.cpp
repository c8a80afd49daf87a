#include "call_lists/LampPictures.h"

#include "call_lists/AppGraphics.h"
#include "directory/ContactDisplay.h"
#include "presence/model/BLFImages.h"

int32_t GP_LampPictureId(int32_t image) {
    switch (image) {
    case biCallAlerting:
        return 187;
    case biCallInUse:
        return 185;
    case biPhoneStatusColumn:
        return biOnHook;
    case biOnHook:
    case biDiverted:
    case biDoNotDisturb:
    case biOutOfService:
    case biCampedOn:
    case biDivertedToVoiceMail:
    case biWhisperPageUnavailable:
    case biWhisperPageAvailable:
    case biWhisperPagePending:
        return image;
    default:
        return -1;
    }
}

QPixmap GP_LampPicture(int32_t image, bool large) {
    if (!G_AppGraphics) return {};
    const int32_t id = GP_LampPictureId(image);
    // A number without a lamp shows its type's picture, or that its lamp is unavailable.
    if (id < 0)
        return image >= ciHomeNumber ? G_AppGraphics->ImageOf(ilMain, GP_StatusPictureId(image)) : QPixmap();
    // A large row picture's small partner sits at the same index of the small list, one identifier below
    // it; a picture without a small partner is drawn from the large one, scaled.
    const int32_t index = TAppGraphics::IndexOf(ilLarge, id);
    if (!large && index >= 0 && TAppGraphics::IndexOf(ilMain, id - 1) == index)
        return G_AppGraphics->Image(ilMain, index);
    return G_AppGraphics->Image(ilLarge, index);
}
