#pragma once

#include <QString>

#include <sys/types.h>

// A base on a stick, a share or any mount can go away while the program runs: the mount point
// stays behind, empty, or another disk comes in its place, and writing there would make a ghost
// base on whatever lies under it. Nor may a base whose folders were deleted get a category file
// holding nothing but a new entry. So the base is known by what it was when opened: the device
// and inode of its folder, of its Category/ and of its Articles/. Every write into the base
// checks first that the folder still is that base, and writes nothing otherwise.
// Some file systems number their folders anew whenever the system has forgotten them: a FAT
// stick mounted through FUSE (Category/ 20, then 28, then 35), a share mounted with noserverino.
// There the device alone tells the base apart: a stick pulled leaves the mount point on the disk
// below, another one plugged in comes with a device of its own.
class BaseIdentity
{
public:
    BaseIdentity() = default; // no base: verify() passes

    // The base in folder as it is now. Category/ or Articles/ found as Windows finds them
    // (CATEGORY/ too); a part missing now is not asked for later, since a filing may make it.
    static BaseIdentity capture(const QString &folder);

    const QString &folder() const { return FFolder; }
    bool isEmpty() const { return FFolder.isEmpty(); }

    // Throws StorageError "Папка базы недоступна: ..." naming the folder and what changed, when
    // the folder, or its Category/ or Articles/ of then, is gone or is another one now.
    void verify() const;

private:
    struct Part
    {
        QString path; // empty when the part was missing at capture
        dev_t device = 0;
        ino_t inode = 0;
        bool lastingInode = true; // false where the file system numbers folders anew
    };
    static Part partAt(const QString &path);

    QString FFolder;
    Part FParts[3]; // the folder, Category/, Articles/
};

// The bases open in this copy of the program. The writes below the windows (the filing lock,
// the settings file, page preparation, the search) ask here with the folder they are given;
// whoever opens a base keeps an OpenedBase for as long as it shows that base.
class OpenedBase
{
public:
    explicit OpenedBase(const QString &folder);
    ~OpenedBase();
    OpenedBase(const OpenedBase &) = delete;
    OpenedBase &operator=(const OpenedBase &) = delete;

    const BaseIdentity &identity() const { return FIdentity; }

private:
    BaseIdentity FIdentity;
};

// Verifies each open base in folder, as captured when it was opened; does nothing for a folder no
// one opened. Throws StorageError as BaseIdentity::verify() does.
void VerifyOpenedBase(const QString &folder);
