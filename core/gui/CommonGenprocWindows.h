#pragma once
// The general procedures that work on windows, screens and bitmaps; for the GUI targets only.

#include <QImage>
#include <QRect>
#include <QString>

class QScreen;
class QWidget;

bool GP_CaptureMainWindow(QImage& bitmap);
// Throws on failure.
void GP_SaveBitmapToFile(const QImage* bitmap, const QString& fileName);
bool GP_SetWindowBounds(QWidget* window, int left, int top, int width, int height);
bool GP_CentreWindow(QWidget* window, bool halfSize);
QScreen* GP_FitFormToWorkArea(QWidget* form, QRect rect);
