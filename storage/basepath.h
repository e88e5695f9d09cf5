#pragma once

#include <QByteArray>
#include <QString>

// The program folder: the folder holding the running program file, always with a trailing '/'.
QString WithTrailingSlash(const QString &folder);

// A path as stored in the base ("Articles\\Uhod\\Kak_pochistit'_ekran.html", backslashes,
// relative to the program folder) made into a native path under programFolder.
// Throws StorageError when the stored path is absolute or climbs out of the program folder.
QString NativeBasePath(const QString &programFolder, const QString &storedPath);
QString NativeBasePath(const QString &programFolder, const QByteArray &storedPath);

// True when name can be used as one file name inside a folder: not empty, not "." or "..",
// no '/', '\\', ':' or NUL.
bool IsPlainFileName(const QString &name);

// programFolder + "Category/" + name. Throws StorageError when name is not a plain file name.
QString CategoryFilePath(const QString &programFolder, const QByteArray &name);
