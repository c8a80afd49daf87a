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
// in its last component, owned by the effective user and writable neither by its group nor by others, and
// not larger than maxSize bytes (negative: no limit). False with a reason.
bool GathrelReadOwnFile(const QString& fileName, QByteArray& data, QString& error, qint64 maxSize = -1);

// Deletes a file only when it is a regular file owned by the effective user; a link is never followed
// (nor removed). True when the file was deleted.
bool GathrelDeleteOwnFile(const QString& fileName);

// Copies a regular file (never read through a link in its last component) to a new file (never an
// existing name, never through a link) with mode 0600; with sync the copy is on disk before it counts.
// A partly written copy is removed again. False with errno's value in error (EEXIST: the name is taken).
bool GathrelCopyToNewFile(const QString& source, const QString& target, bool sync, int& error);

// Moves a file to a name that is free: an existing file, folder or link of that name (even a dangling one)
// is never replaced or followed. Across file systems the file is copied (GathrelCopyToNewFile, synced)
// and the original removed. False with errno's value in error (EEXIST: the name is taken).
bool GathrelMoveToNewName(const QString& from, const QString& to, int& error);
