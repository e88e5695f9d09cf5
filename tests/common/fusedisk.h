#pragma once

#include <QString>

#include <memory>

class QProcess;

// A small FAT or NTFS disk image mounted through FUSE on a folder, as a stick from Windows is:
// FAT keeps no file modes and ignores letter case; NTFS with ignore_case also lists every name in
// small letters. Needs root, /dev/fuse and the mount programs; where anything is missing,
// isMounted() is false and why() says so, for the test's skip message. Unmounted when destroyed.
class FuseDisk
{
public:
    enum Kind { Fat, NtfsIgnoringCase };

    FuseDisk(const QString &folder, Kind kind);
    ~FuseDisk();
    FuseDisk(const FuseDisk &) = delete;
    FuseDisk &operator=(const FuseDisk &) = delete;

    bool isMounted() const { return FMounted; }
    QString why() const { return FWhy; }
    QString folder() const { return FFolder; }

    // Mounts the image again the plain way (NTFS without ignore_case), which shows the names as
    // they are spelled on the disk.
    bool remountPlain();

    // Puts a file onto the FAT image the way Windows writes it (mtools, while unmounted), for
    // names the FUSE driver cannot make itself: "Category/Телефоны". Its folder must be there.
    // False, with why(), where that fails; the disk is mounted again either way.
    bool copyIn(const QString &relative, const QByteArray &bytes);

    // Makes the system forget the disk's folders, as it does when memory runs short: a FUSE file
    // system then numbers them anew (Category/ 2, then 16). False where the remount is refused.
    bool forgetNodes();
    // The stick pulled out: the mount point stays behind, on the disk below.
    void pull() { unmount(); }

private:
    bool run(const QString &program, const QStringList &arguments, bool utf8Names = false);
    bool mount(bool plain);
    void unmount();

    std::unique_ptr<QProcess> FDaemon; // the file system, run in the foreground
    QString FFolder;
    QString FImage;
    Kind FKind;
    bool FMounted = false;
    QString FWhy;
};
