#pragma once

#include <QString>

// A tiny file system of its own (tmpfs) mounted on a folder, for tests of a full or read-only
// disk. Mounting needs root; where it fails, isMounted() is false and why() says so, for the
// test's skip message. Unmounted when destroyed, before the folder holding it goes.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, int kilobytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return FMounted; }
    QString why() const { return FWhy; }
    QString folder() const { return FFolder; }

    // Fills the file system with one filler file, then frees room bytes of it again (rounded
    // to whole pages), so that a write of more than that meets a full disk on the way.
    bool fill(qint64 room = 0);
    // Removes the filler: the disk has room again.
    void unfill();
    // Remounts it read-only, as a CD or a write-protected stick is.
    bool makeReadOnly();
    // Unmounts it at once, lazily, as a stick pulled out: the empty mount point stays.
    bool pull();

private:
    QString filler() const { return FFolder + QStringLiteral("/.filler"); }

    QString FFolder;
    bool FMounted = false;
    QString FWhy;
};
