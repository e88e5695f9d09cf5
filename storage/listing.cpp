#include "storage/listing.h"

#include "storage/basefile.h"
#include "storage/codepage.h"
#include "storage/leftovers.h"

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The folder is read with readdir, which tells most entry types without a stat call per entry.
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

bool IsPlainAscii(const QByteArray &name)
{
    return std::all_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) < 0x80; });
}

// One entry of a folder with what the listing order compares.
struct ListedEntry
{
    QByteArray bytes;
    QString lossless; // DecodePath of the bytes: the name as paths hold it
    QString text;     // TextOfFileName
    QString sortKey;  // UpperCaseName of the text
    unsigned char type = DT_UNKNOWN;
};

bool ListedBefore(const ListedEntry &a, const ListedEntry &b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey; // QString compares UTF-16 units
    return a.bytes < b.bytes;
}

// The whole folder, sorted: Windows lists names in their order, the file system here in any.
std::vector<ListedEntry> ReadFolder(const QString &dir)
{
    std::vector<ListedEntry> entries;
    DirectoryReader reader(dir);
    const dirent *found = nullptr;
    while (reader.next(found)) {
        ListedEntry entry;
        entry.bytes = QByteArray(found->d_name);
        entry.lossless = DecodePath(entry.bytes);
        entry.text = IsPlainAscii(entry.bytes) ? entry.lossless : TextOfFileName(entry.bytes);
        entry.sortKey = UpperCaseName(entry.text);
        entry.type = found->d_type;
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), ListedBefore);
    return entries;
}

// A folder to walk into. Links to folders are not followed: a link pointing upwards would make
// the walk endless.
bool IsRealDirectory(const QString &path, unsigned char type)
{
    if (type != DT_UNKNOWN)
        return type == DT_DIR;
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
    for (const ListedEntry &entry : ReadFolder(dir)) {
        const QString path = dir + entry.lossless;
        if (recurse && IsRealDirectory(path, entry.type))
            FindIn(path + QLatin1Char('/'), mask, recurse, list);
        if (mask.matches(entry.lossless) && !IsWriterLeftover(dir, entry.lossless))
            list.append(path);
    }
}

} // namespace

void ListFiles(const QString &Dir, const QString &Mask, QByteArrayList &List)
{
    const EntryMask mask(Mask);
    for (const ListedEntry &entry : ReadFolder(Dir)) {
        if (mask.matches(entry.lossless) && !IsWriterLeftover(Dir, entry.lossless))
            List.append(ToCp1251(entry.text));
    }
}

void FindFiles(const QString &Dir, const QString &Mask, bool Recurse, QStringList &List)
{
    const QString dir = Dir.endsWith(QLatin1Char('/')) ? Dir : Dir + QLatin1Char('/');
    FindIn(dir, EntryMask(Mask), Recurse, List);
}

QByteArrayList FolderEntryNames(const QString &dir)
{
    QByteArrayList names;
    DirectoryReader reader(dir);
    const dirent *entry = nullptr;
    while (reader.next(entry))
        names.append(QByteArray(entry->d_name));
    return names;
}

QString UpperCaseName(const QString &name)
{
    QString upper(name);
    for (QChar &c : upper) {
        const char16_t unit = c.unicode();
        if (unit < 0x80) {
            if (unit >= 'a' && unit <= 'z')
                c = QChar(char16_t(unit - 'a' + 'A'));
        } else {
            // One unit to one unit; a surrogate stays itself.
            const char32_t capital = QChar::toUpper(char32_t(unit));
            if (capital <= 0xFFFF)
                c = QChar(char16_t(capital));
        }
    }
    return upper;
}
