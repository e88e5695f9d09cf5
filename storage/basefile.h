#pragma once

#include <QByteArray>
#include <QString>

// Every read and write of a file of the base goes through here.
//
// Names on disk are bytes, and bases copied from Windows hold names that are not UTF-8 (code
// page 1251 or 866 bytes). Qt's own file classes turn such bytes into U+FFFD and can then open
// nothing, so paths in memory keep them losslessly: a valid UTF-8 sequence is its characters, and
// any other byte b is the lone surrogate U+DC00 + b. "Категории" in UTF-8 reads as itself;
// the 1251 bytes "\xCA\xE0\xF2" read as U+DCCA U+DCE0 U+DCF2 and go back to the same bytes.
QString DecodePath(const QByteArray &bytes);
QByteArray EncodePath(const QString &path);

// Files larger than this are not read whole: a page, a category file or conf.ini never comes
// near it, and a link to /dev/zero or a huge stray file must not exhaust memory.
constexpr qint64 MaxReadSize = 64 * 1024 * 1024;

// Reads a regular file whole (at most maxSize bytes, more is an error). Never blocks on a FIFO or
// a device, which are refused like folders. Throws StorageError naming the file, in Russian.
QByteArray ReadRegularFile(const QString &path, qint64 maxSize = MaxReadSize);

// The file's first bytes, at most maxSize, for files only the start of which matters.
QByteArray ReadRegularFileStart(const QString &path, qint64 maxSize);

// True when path names a regular file (links followed).
bool IsRegularFile(const QString &path);
// True when anything is there under that name, a dangling link included.
bool PathExists(const QString &path);

// Replaces path with bytes so that the file is the old one or the new one, never a torn or
// empty one: the bytes go into a temporary file beside it, which is written, flushed and synced
// and then renamed over path. On any failure the old file stays, the temporary file is removed
// and StorageError is thrown with the system's reason. Writes to an existing file keep its name
// on disk as it is spelled there.
void WriteFileAtomic(const QString &path, const QByteArray &bytes);

// Copies a regular file over target, atomically as WriteFileAtomic does.
void CopyFileAtomic(const QString &source, const QString &target);

// True for the names of the atomic writer's temporary files (and of the writer used before
// it): listings leave them out, so a kill in the middle of a write leaves nothing that shows.
bool IsWriterTemporaryName(const QByteArray &name);
