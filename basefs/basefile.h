#pragma once

#include <QByteArray>
#include <QString>

#include "basefs/pathcoding.h" // DecodePath and EncodePath, which every caller needs

#include <functional>

// Every read and write of a file of the base goes through here.

// The system's reason for an error number, in the program's language: "на диске нет места".
QString SystemErrorText(int error);

// Files larger than this are not read whole: a page, a category file or conf.ini never comes
// near it, and a link to /dev/zero or a huge stray file must not exhaust memory.
constexpr qint64 MaxReadSize = 64 * 1024 * 1024;

// Reads a regular file whole (at most maxSize bytes, more is an error). Never blocks on a FIFO or
// a device, which are refused like folders. Throws StorageError naming the file, in Russian.
QByteArray ReadRegularFile(const QString &path, qint64 maxSize = MaxReadSize);

// Reads a regular file a piece at a time, however large it is, as ReadRegularFile would: piece
// hears its bytes in order until it returns false. Throws StorageError naming the file.
void ReadRegularFileInPieces(const QString &path, const std::function<bool(const char *data, qsizetype size)> &piece);

// The file's first bytes, at most maxSize, for files only the start of which matters.
QByteArray ReadRegularFileStart(const QString &path, qint64 maxSize);

// The file's first line (up to its first CR, LF or NUL), from at most maxSize bytes: for files
// such as the base version, where only that counts and a huge or endless file must not delay
// the start.
QByteArray ReadFirstLine(const QString &path, qint64 maxSize = 4096);

// Gives the open file fd the length: 0 or the error. No call is made where the file has that
// length already, and a refusal of one (FAT through FUSE refuses every ftruncate that does not
// shrink the file, with EPERM) is no error where the file has the length all the same.
int SetFileLength(int fd, qint64 length);

// True when path names a regular file (links followed).
bool IsRegularFile(const QString &path);
// True when path names a folder (links followed).
bool IsFolder(const QString &path);
// True when anything is there under that name, a dangling link included.
bool PathExists(const QString &path);

// The path with every link followed and every "." and ".." gone; empty when nothing is there.
QString CanonicalPath(const QString &path);

// Replaces path with bytes so that the file is the old one or the new one, never a torn or
// empty one: the bytes go into a temporary file beside it, which is written, flushed and synced
// and then renamed over path. On any failure the old file stays, the temporary file is removed
// and StorageError is thrown with the system's reason. Writes to an existing file keep its name
// on disk as it is spelled there, also on a file system that ignores letter case and is given
// another spelling; where a mount does not list the names as they are spelled (NTFS with
// ignore_case), the file is written over in place, its old contents put back on failure. When
// path is a symbolic link, the file it leads to is replaced and the link stays. A file system
// that keeps no file modes (FAT) is no error.
void WriteFileAtomic(const QString &path, const QByteArray &bytes);

// The same without waiting for the disk, for files the program can always make again (the
// caches beside a base): a killed program leaves the old file or the new one, but after a crash
// of the system the file may be old, torn or gone, so whoever reads it checks it first.
void WriteRemakeableFileAtomic(const QString &path, const QByteArray &bytes);

// A file of the user's that another library made private (the web engine's PDF is 0600) gets
// the mode a new file has under the umask (0644 under 022). A file system without modes, or a
// file gone meanwhile, is no error: nothing else is changed.
void GiveUsualFileMode(const QString &path);

// Copies a regular file over target, atomically as WriteFileAtomic does.
void CopyFileAtomic(const QString &source, const QString &target);

// Throws StorageError naming the file when path is not inside programFolder, or when path itself
// or any folder on the way from programFolder to it is a symbolic link whose target lies outside
// programFolder (a looping link, or a dangling one whose target's folder is missing, counts as
// outside). Links that stay inside the program folder, a dangling link to a new file inside it,
// and parts of the path that do not exist yet are no error. A write into the base checks this
// and more (basefs/basewrite.h).
void CheckInsideFolder(const QString &programFolder, const QString &path);

// What kind of file system path is on, by its type (statfs): the kinds the program treats apart.
// Unknown when the path cannot be asked.
enum class FileSystemKind {
    Local,   // a disk of this computer's
    Fat,     // the kernel's own FAT (msdos, vfat)
    Fuse,    // served through FUSE: a FAT stick's driver, NTFS, sshfs and the like
    Smb,     // a Windows share (SMB, CIFS)
    Network, // another computer's files by another protocol (NFS, 9P, Ceph, AFS, Coda, NCP)
    Unknown,
};
FileSystemKind FileSystemKindOf(const QByteArray &path);

// True when path is on a FAT file system served through FUSE (its type in the mount table names
// FAT). Such a driver lists a folder in the order it was written, answers no 8.3 alias, and makes
// no names outside ASCII.
bool IsOnFuseFat(const QByteArray &path);

// True for the names of the atomic writer's temporary files, ".~mobirum-XXXXXX.tmp": listings
// leave them out, so a kill in the middle of a write leaves nothing that shows (see also
// basefs/leftovers.h, which knows those of the writer used before).
bool IsWriterTemporaryName(const QByteArray &name);
// Whether a lock any process takes on a file in folder is seen here: not on a share (another
// computer's are not), nor through FUSE.
bool AllLocksSeenIn(const QByteArray &folder);
