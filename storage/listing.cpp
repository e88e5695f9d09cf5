#include "storage/listing.h"

#include "storage/basefile.h"
#include "storage/codepage.h"
#include "storage/leftovers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A subfolder, opened without following a link in its place.
int OpenFolderAt(int dirFd, const char *name)
{
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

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

QString SortKeyOf(const QByteArray &bytes, const QString &lossless)
{
    return UpperCaseName(IsPlainAscii(bytes) ? lossless : TextOfFileName(bytes));
}

char AsciiCapital(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// ListedBefore for two names of one folder, as they are on disk. Plain ASCII names, nearly all
// of a base's pages, are compared without making their keys.
bool NameListedBefore(const char *a, qsizetype aSize, const char *b, qsizetype bSize)
{
    const QByteArray aBytes = QByteArray::fromRawData(a, aSize);
    const QByteArray bBytes = QByteArray::fromRawData(b, bSize);
    if (IsPlainAscii(aBytes) && IsPlainAscii(bBytes)) {
        for (qsizetype i = 0; i < aSize && i < bSize; ++i) {
            const char x = AsciiCapital(a[i]);
            const char y = AsciiCapital(b[i]);
            if (x != y)
                return uchar(x) < uchar(y);
        }
        if (aSize != bSize)
            return aSize < bSize;
        return aBytes < bBytes;
    }
    const QString aKey = SortKeyOf(aBytes, DecodePath(aBytes));
    const QString bKey = SortKeyOf(bBytes, DecodePath(bBytes));
    if (aKey != bKey)
        return aKey < bKey;
    return aBytes < bBytes;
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
        entry.sortKey = SortKeyOf(entry.bytes, entry.lossless);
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

using Visitor = std::function<bool(const QString &path)>;
using SubfolderTaker = std::function<void(const QString &folder)>;

// False when visit has ended the walk. With takeSubfolder, the subfolders of dir are handed to it
// instead of walked.
bool FindIn(const QString &dir, const EntryMask &mask, bool recurse, const Visitor &visit,
            const SubfolderTaker *takeSubfolder = nullptr)
{
    for (const ListedEntry &entry : ReadFolder(dir)) {
        const QString path = dir + entry.lossless;
        if (recurse && IsRealDirectory(path, entry.type)) {
            if (takeSubfolder)
                (*takeSubfolder)(path + QLatin1Char('/'));
            else if (!FindIn(path + QLatin1Char('/'), mask, recurse, visit))
                return false;
        }
        if (mask.matches(entry.lossless) && !IsWriterLeftover(dir, entry.lossless) && !visit(path))
            return false;
    }
    return true;
}

QString WithSlash(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// The mask of EntryMask for names as the directory gives them: ".html" of "*.html" is ASCII, and
// the bytes of a name end in it exactly when its decoded form does.
class ByteMask
{
public:
    explicit ByteMask(const QString &mask)
        : FEveryEntry(mask == QLatin1String("*.*")), FValid(mask.startsWith(QLatin1Char('*'))),
          FExtension(EncodePath(mask.mid(1)))
    {
    }

    bool matches(const char *name) const
    {
        if (FEveryEntry)
            return true;
        const char *dot = std::strrchr(name, '.');
        return FValid && (dot ? FExtension == dot : FExtension.isEmpty());
    }

private:
    bool FEveryEntry;
    bool FValid;
    QByteArray FExtension;
};

bool IsRealDirectoryAt(int dirFd, const dirent &entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat status;
    return fstatat(dirFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

// A subfolder to count on its own; its size on disk grows with its entries.
struct Subfolder
{
    QByteArray name;
    qint64 size = 0;
};

// Counts in the folder open at dirFd (taken over and closed). With subfolders, the subfolders
// are handed back instead of walked.
int CountIn(int dirFd, const ByteMask &mask, bool recurse, std::vector<Subfolder> *subfolders = nullptr)
{
    DIR *dir = dirFd >= 0 ? fdopendir(dirFd) : nullptr;
    if (!dir) {
        if (dirFd >= 0)
            close(dirFd);
        return 0;
    }
    int count = 0;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
            continue;
        if (recurse && IsRealDirectoryAt(dirfd(dir), *entry)) {
            if (subfolders) {
                struct stat status;
                const bool known = fstatat(dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) == 0;
                subfolders->push_back({QByteArray(name), known ? qint64(status.st_size) : 0});
            } else {
                count += CountIn(OpenFolderAt(dirfd(dir), name), mask, recurse);
            }
        }
        if (mask.matches(name))
            ++count;
    }
    closedir(dir);
    return count;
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
    VisitFiles(Dir, Mask, Recurse, [&List](const QString &path) {
        List.append(path);
        return true;
    });
}

void VisitFiles(const QString &Dir, const QString &Mask, bool Recurse,
                const std::function<bool(const QString &Path)> &Visit)
{
    FindIn(WithSlash(Dir), EntryMask(Mask), Recurse, Visit);
}

void VisitFilesAndSubfolders(const QString &Dir, const QString &Mask,
                             const std::function<bool(const QString &Path)> &Visit,
                             const std::function<void(const QString &Folder)> &Subfolder)
{
    FindIn(WithSlash(Dir), EntryMask(Mask), true, Visit, &Subfolder);
}

// Articles/ holds a folder per category, so its subfolders are the work to share out; the
// largest go first, so that the last one to end is a small one.
int CountFiles(const QString &Dir, const QString &Mask, bool Recurse)
{
    const ByteMask mask(Mask);
    const int top = open(EncodePath(Dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return 0;
    const int topKept = dup(top); // the subfolders are opened from it after the listing closes top
    std::vector<Subfolder> subfolders;
    std::atomic<int> count(CountIn(top, mask, Recurse, &subfolders));
    std::sort(subfolders.begin(), subfolders.end(),
              [](const Subfolder &a, const Subfolder &b) { return a.size > b.size; });
    std::atomic<size_t> next(0);
    auto countSubfolders = [&] {
        for (size_t i = next++; i < subfolders.size(); i = next++)
            count += CountIn(OpenFolderAt(topKept, subfolders[i].name.constData()), mask, Recurse);
    };
    const size_t threadCount = std::min<size_t>(subfolders.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t i = 1; i < threadCount; ++i)
        threads.emplace_back(countSubfolders);
    countSubfolders();
    for (std::thread &thread : threads)
        thread.join();
    if (topKept >= 0)
        close(topKept);
    return count;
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

namespace {

qsizetype NameEnd(const QByteArray &path, qsizetype from)
{
    const qsizetype slash = path.indexOf('/', from);
    return slash < 0 ? path.size() : slash;
}

} // namespace

// Component by component: the first pair of names that differ decides; a folder's entries come
// before the folder itself.
bool PathListedBefore(const QByteArray &a, const QByteArray &b)
{
    qsizetype i = 0;
    for (;;) {
        const qsizetype aEnd = NameEnd(a, i);
        const qsizetype bEnd = NameEnd(b, i);
        const bool sameName = aEnd == bEnd && std::memcmp(a.constData() + i, b.constData() + i, size_t(aEnd - i)) == 0;
        if (!sameName)
            return NameListedBefore(a.constData() + i, aEnd - i, b.constData() + i, bEnd - i);
        const bool aEnds = aEnd >= a.size();
        const bool bEnds = bEnd >= b.size();
        if (aEnds || bEnds)
            return bEnds && !aEnds;
        i = aEnd + 1;
    }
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
