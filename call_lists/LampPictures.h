#pragma once
// The pictures of a phone's lamp. The lamp values name the identifier of their picture; the call states on
// a device stand for the state pictures of the lists: ringing for an alerting call, in call for a call in
// use, on hook for a connected call without media on a named device.

#include <QPixmap>

#include <cstdint>

// The picture identifier of a lamp value; -1 when the value is no lamp picture.
int32_t GP_LampPictureId(int32_t image);
// The lamp's picture at the list's icon size, or large (the first picture column of a directory row).
// A number's status picture without a lamp (its type, an unavailable lamp) at the icon size; a null pixmap
// for any other value.
QPixmap GP_LampPicture(int32_t image, bool large);
