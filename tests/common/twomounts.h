#pragma once

#include <QString>

// One folder seen through two separate FUSE mounts (bindfs), the way two computers see one
// network folder: a flock taken through one mount does not exclude a copy on the other, while
// an exclusive create is still decided once, by the folder itself. Mounting needs bindfs and
// /dev/fuse; where it fails, isMounted() is false and why() says so, for the test's skip
// message. Both are unmounted when it is destroyed.
class TwoMounts
{
public:
    // folder/shared is the folder itself, folder/one and folder/two the mounts.
    explicit TwoMounts(const QString &folder);
    ~TwoMounts();
    TwoMounts(const TwoMounts &) = delete;
    TwoMounts &operator=(const TwoMounts &) = delete;

    bool isMounted() const { return FMounted == 2; }
    QString why() const { return FWhy; }
    QString shared() const { return FFolder + QStringLiteral("/shared/"); }
    QString one() const { return FFolder + QStringLiteral("/one/"); }
    QString two() const { return FFolder + QStringLiteral("/two/"); }

private:
    QString FFolder;
    int FMounted = 0;
    QString FWhy;
};
