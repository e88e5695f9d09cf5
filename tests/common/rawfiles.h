#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// Files and folders whose names are raw bytes (code page 1251, 866, KOI8-R), as bases copied
// from Windows bring them. Qt's own file classes cannot make them: they take names as UTF-8.
namespace Raw {

// Makes every folder on the way to path (a '/' path of bytes), like mkdir -p.
inline void makeFolders(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    ::mkdir(path.constData(), 0755);
}

inline void writeFile(const QByteArray &path, const QByteArray &bytes)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0)
        makeFolders(path.left(slash));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        qFatal("cannot write the fixture file %s", path.constData());
    ::close(fd);
}

inline QByteArray readFile(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, qsizetype(n));
    ::close(fd);
    return bytes;
}

inline bool exists(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

// The names in a folder, sorted by their bytes.
inline QByteArrayList names(const QByteArray &folder)
{
    QByteArrayList found;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                found.append(QByteArray(entry->d_name));
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    return found;
}

inline void removeTree(const QByteArray &path)
{
    ::nftw(path.constData(), [](const char *entry, const struct stat *, int, struct FTW *) {
        ::remove(entry);
        return 0;
    }, 16, FTW_DEPTH | FTW_PHYS);
}

// A temporary folder that goes away with every name in it (QTemporaryDir leaves the names it
// cannot spell).
class TemporaryFolder
{
public:
    TemporaryFolder() { FDir.setAutoRemove(false); }
    ~TemporaryFolder() { removeTree(FDir.path().toUtf8()); }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    bool isValid() const { return FDir.isValid(); }
    // With a trailing '/'.
    QString path() const { return FDir.path() + QLatin1Char('/'); }
    QByteArray bytes() const { return FDir.path().toUtf8() + '/'; }
    QString filePath(const QString &relative) const { return FDir.filePath(relative); }

private:
    QTemporaryDir FDir;
};

} // namespace Raw
