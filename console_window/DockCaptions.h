#pragma once
// The dock panels' captions: the panels that a function key focuses name that key ("[F7] Active Calls"),
// as the operator's function-key bindings say, and the docks are given the width of their captions (with
// their buttons) wherever the window has the room, so that no caption is cut off at the usual sizes.

#include "session/environment/FunctionKeys.h"

#include <QString>

class QDockWidget;
class QMainWindow;

// The header section that names the key bound to the function: "[<key>]", or empty without a key.
QString GP_FunctionKeySection(TFKeyActionType type);
// A caption that names its key: "[<key>] <text>", or the bare text without a key.
QString GP_DockKeyCaption(const QString& keyName, const QString& text);
// Sets the captions of the panels the function keys focus from the current bindings (G_RegistryObject),
// then fits every dock to its caption. Without bindings the panels keep their captions.
void GP_SetDockPanelCaptions(QMainWindow& window);
// The text the panel's caption shows beside its key from now on, in place of its own name: the active
// calls name the line they show when the operator has several ("Active Calls (2005)").
void GP_SetDockPanelText(QMainWindow& window, const QString& panelName, const QString& text);
// The least width at which the dock shows its caption and buttons whole; the queued calls panel also
// shows the count line under its caption.
int GP_DockCaptionWidth(const QDockWidget& dock);
// Gives each docked panel of the window that is narrower than GP_DockCaptionWidth that width where its
// neighbours can spare it, now and after each resize of the window and change of a caption or font. No
// minimum is set: a window made narrower than the captions need still shrinks the panels.
void GP_FitDocksToCaptions(QMainWindow& window);
