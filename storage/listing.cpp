#include "storage/listing.h"

#include "storage/basefile.h"
#include "storage/codepage.h"
#include "storage/leftovers.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The folder is read with readdir, which gives the entries in the directory's own order and
// tells most entry types without a stat call per entry.
class DirectoryReader
{
public:
    explicit DirectoryReader(const QString &dir) : FDir(opendir(EncodePath(dir).constData())) {}
    ~DirectoryReader()
    {
        if (FDir)
            closedir(FDir);
    }
    DirectoryReader(const DirectoryReader &) = delete;
    DirectoryReader &operator=(const DirectoryReader &) = delete;

    // The next entry other than "." and ".."; false at the end (or when the folder is missing).
    bool next(const dirent *&entry)
    {
        while (FDir && (entry = readdir(FDir))) {
            const char *name = entry->d_name;
            const bool dots = name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
            if (!dots)
                return true;
        }
        return false;
    }

private:
    DIR *FDir;
};

// A folder to walk into. Links to folders are not followed: a link pointing upwards would make
// the walk endless.
bool IsRealDirectory(const QString &path, const dirent &entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat status;
    return lstat(EncodePath(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// "*.*" is every entry; any other mask is "*" and an extension, compared byte for byte with
// the entry's extension (from its last '.'): "*.html" takes "x.tar.html", not "a.HTML", "a.htm"
// or "html".
class EntryMask
{
public:
    explicit EntryMask(const QString &mask) : FEveryEntry(mask == QLatin1String("*.*")), FMask(mask) {}

    bool matches(const QString &name) const
    {
        if (FEveryEntry)
            return true;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QStringView extension = dot < 0 ? QStringView() : QStringView(name).mid(dot);
        return FMask.size() == extension.size() + 1 && FMask.startsWith(QLatin1Char('*'))
               && QStringView(FMask).mid(1) == extension;
    }

private:
    bool FEveryEntry;
    QString FMask;
};

void FindIn(const QString &dir, const EntryMask &mask, bool recurse, QStringList &list)
{
    DirectoryReader reader(dir);
    const dirent *entry = nullptr;
    while (reader.next(entry)) {
        const QString name = DecodePath(QByteArray(entry->d_name));
        const QString path = dir + name;
        if (recurse && IsRealDirectory(path, *entry))
            FindIn(path + QLatin1Char('/'), mask, recurse, list);
        if (mask.matches(name) && !IsWriterLeftover(dir, name))
            list.append(path);
    }
}

} // namespace

void ListFiles(const QString &Dir, const QString &Mask, QByteArrayList &List)
{
    const EntryMask mask(Mask);
    DirectoryReader reader(Dir);
    const dirent *entry = nullptr;
    while (reader.next(entry)) {
        const QString name = DecodePath(QByteArray(entry->d_name));
        if (mask.matches(name) && !IsWriterLeftover(Dir, name))
            List.append(Cp1251FromFileName(name));
    }
}

void FindFiles(const QString &Dir, const QString &Mask, bool Recurse, QStringList &List)
{
    const QString dir = Dir.endsWith(QLatin1Char('/')) ? Dir : Dir + QLatin1Char('/');
    FindIn(dir, EntryMask(Mask), Recurse, List);
}
