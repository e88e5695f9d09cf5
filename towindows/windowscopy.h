#pragma once

#include <QString>

// A copy of the base to take back to Windows: one ZIP archive of Category/, Articles/ (at any
// depth, empty folders too) and conf.ini, every name as the UTF-8 of the text it reads as
// (TextOfFileName) with the archive's UTF-8 flag, which current Windows and 7-Zip read, and
// file contents as they are, but category files saved in UTF-8 or UTF-16 in code page 1251, as
// the repair writes them. Files and folders keep their modes, without any write permission for
// others. The program's own files (the filing lock, temporary files of cut-short writes) are
// left out, and so are links that lead out of the base and anything that is neither a folder nor
// a regular file.

struct WindowsCopyCount
{
    int files = 0;
    int folders = 0;
};

// Writes the archive to zipPath, replacing it only once the archive is whole and synced to disk.
// Throws StorageError in Russian, naming the file, when a file cannot be read or the archive
// cannot be written; and, before anything is written, when the check of towindows/basecheck.h
// lists names Windows would not take as they are (two names of one folder that are one for
// Windows, reserved names and characters, names ending in a dot, paths too long: unpacking
// would lose files or stop half-way), or a category file in UTF-8 holds a character code page
// 1251 lacks.
WindowsCopyCount WriteWindowsCopy(const QString &programFolder, const QString &zipPath);
