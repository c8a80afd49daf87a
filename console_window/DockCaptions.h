#pragma once
// The dock panels' captions: the panels that a function key focuses name that key ("[F7] Active Calls"),
// as the operator's function-key bindings say, and every dock is at least as wide as its caption (with
// its buttons), so that no caption is cut off however narrow the window is made.

#include <QString>

class QDockWidget;
class QMainWindow;

// A caption that names its key: "[<key>] <text>", or the bare text without a key.
QString GP_DockKeyCaption(const QString& keyName, const QString& text);
// Sets the captions of the panels the function keys focus from the current bindings (G_RegistryObject),
// then fits every dock to its caption. Without bindings the panels keep their captions.
void GP_SetDockPanelCaptions(QMainWindow& window);
// The least width at which the dock shows its caption and buttons whole; the queued calls panel also
// shows the count line under its caption.
int GP_DockCaptionWidth(const QDockWidget& dock);
// Keeps each dock of the window at least as wide as GP_DockCaptionWidth, now and after each change of
// its caption or font.
void GP_FitDocksToCaptions(QMainWindow& window);
