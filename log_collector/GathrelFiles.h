#pragma once
// The per-user private folder in which the console and the log collector exchange files: the exported
// configuration (it may hold the archive password), the console's screenshot, the lock file, the temporary
// archive and the captured images. Nothing of it goes to the shared temporary folder, where other users
// could read it or plant links.

#include <QByteArray>
#include <QString>

// $XDG_RUNTIME_DIR/Gathrel, else <the user's cache folder>/Gathrel. Not created here.
QString GathrelPrivateFolder();

// Creates the folder with its missing parents, each new one with mode 0700. An existing folder must be a
// real directory (not a link) owned by the user; it is narrowed to 0700. False with a reason otherwise.
bool GathrelMakePrivateFolder(const QString& folder, QString& error);

// Creates a new file (never an existing one, never through a link) with mode 0600 and writes the data.
// A partly written file is removed again. False with a reason otherwise.
bool GathrelWriteNewFile(const QString& fileName, const QByteArray& data, QString& error);

// Reads a file that the user owns and nobody else may write: a regular file, not reached through a link
// in its last component, owned by the effective user and not writable by others. False with a reason.
bool GathrelReadOwnFile(const QString& fileName, QByteArray& data, QString& error);
