#include "basefs/listing.h"

#include "basefs/basefile.h"
#include "basefs/codepage.h"
#include "basefs/leftovers.h"
#include "basefs/threadstart.h"
#include "basefs/logging.h"
#include "basefs/descriptor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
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

char AsciiCapital(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// A name with what the listing order compares: the capitals of its text (UpperCaseName of
// TextOfFileName), as UTF-16 units, then its bytes. A plain ASCII name is its own text, so its
// key is worked out as it is compared, without a string of its own.
struct NameView
{
    const char *bytes = nullptr;
    qsizetype size = 0;
    const QString *key = nullptr; // null for a plain ASCII name
};

QString SortKeyOf(const QByteArray &bytes)
{
    return UpperCaseName(TextOfFileName(bytes));
}

char16_t KeyUnit(const NameView &name, qsizetype i)
{
    return name.key ? name.key->at(i).unicode() : char16_t(uchar(AsciiCapital(name.bytes[i])));
}

qsizetype KeySize(const NameView &name)
{
    return name.key ? name.key->size() : name.size;
}

bool NameBefore(const NameView &a, const NameView &b)
{
    if (!a.key && !b.key) {
        const qsizetype common = std::min(a.size, b.size);
        for (qsizetype i = 0; i < common; ++i) {
            const char x = AsciiCapital(a.bytes[i]);
            const char y = AsciiCapital(b.bytes[i]);
            if (x != y)
                return x < y;
        }
        if (a.size != b.size)
            return a.size < b.size;
        return std::memcmp(a.bytes, b.bytes, size_t(a.size)) < 0;
    }
    const qsizetype aSize = KeySize(a);
    const qsizetype bSize = KeySize(b);
    for (qsizetype i = 0; i < aSize && i < bSize; ++i) {
        const char16_t x = KeyUnit(a, i);
        const char16_t y = KeyUnit(b, i);
        if (x != y)
            return x < y;
    }
    if (aSize != bSize)
        return aSize < bSize;
    const int bytes = std::memcmp(a.bytes, b.bytes, size_t(std::min(a.size, b.size)));
    return bytes != 0 ? bytes < 0 : a.size < b.size;
}

// ListedBefore for two names of one folder, as they are on disk.
bool NameListedBefore(const char *a, qsizetype aSize, const char *b, qsizetype bSize)
{
    const QByteArray aBytes = QByteArray::fromRawData(a, aSize);
    const QByteArray bBytes = QByteArray::fromRawData(b, bSize);
    const QString aKey = IsPlainAscii(aBytes) ? QString() : SortKeyOf(aBytes);
    const QString bKey = IsPlainAscii(bBytes) ? QString() : SortKeyOf(bBytes);
    return NameBefore({a, aSize, IsPlainAscii(aBytes) ? nullptr : &aKey},
                      {b, bSize, IsPlainAscii(bBytes) ? nullptr : &bKey});
}

// A folder's entries (all but "." and ".."), sorted: Windows lists names in their order, the
// file system here in any. The names are kept in one block, and a key only for names that are
// not plain ASCII, so a folder of many thousand pages costs little more than their names.
class SortedFolder
{
public:
    // Gives up, with no entries, once stop is set.
    explicit SortedFolder(const QString &dir, const std::atomic<bool> *stop = nullptr)
    {
        DirectoryReader reader(dir);
        const dirent *found = nullptr;
        while (reader.next(found)) {
            if (stop && (FEntries.size() % kStopCheckEntries) == 0 && stop->load(std::memory_order_relaxed)) {
                FEntries.clear();
                return;
            }
            Entry entry;
            entry.offset = quint32(FNames.size());
            entry.size = quint16(std::strlen(found->d_name));
            entry.type = found->d_type;
            FNames.append(found->d_name, entry.size);
            FEntries.push_back(entry);
        }
        for (Entry &entry : FEntries) {
            const QByteArray bytes = name(entry);
            if (!IsPlainAscii(bytes)) {
                entry.key = qint32(FKeys.size());
                FKeys.push_back(SortKeyOf(bytes));
            }
        }
        // Sorting a folder of a hundred thousand names takes a while: a stop ends it too.
        struct Stopped
        {
        };
        size_t compared = 0;
        try {
            std::sort(FEntries.begin(), FEntries.end(), [&](const Entry &a, const Entry &b) {
                if (stop && ++compared % kStopCheckCompares == 0 && stop->load(std::memory_order_relaxed))
                    throw Stopped();
                return NameBefore(view(a), view(b));
            });
        } catch (const Stopped &) {
            FEntries.clear();
        }
    }

    size_t size() const { return FEntries.size(); }
    // Valid while the folder lives.
    QByteArray name(size_t i) const { return name(FEntries[i]); }
    unsigned char type(size_t i) const { return FEntries[i].type; }

private:
    static constexpr size_t kStopCheckEntries = 4096;
    static constexpr size_t kStopCheckCompares = 16384;

    // Twelve bytes a name besides the name: a category folder may hold a hundred thousand.
    struct Entry
    {
        quint32 offset = 0;
        qint32 key = -1;
        quint16 size = 0; // a name on disk has at most 255 bytes
        unsigned char type = DT_UNKNOWN;
    };

    QByteArray name(const Entry &entry) const { return QByteArray::fromRawData(FNames.constData() + entry.offset, entry.size); }
    NameView view(const Entry &entry) const
    {
        return {FNames.constData() + entry.offset, qsizetype(entry.size),
                entry.key >= 0 ? &FKeys[size_t(entry.key)] : nullptr};
    }

    QByteArray FNames;
    std::vector<Entry> FEntries;
    std::vector<QString> FKeys;
};

// A folder to walk into. Links to folders are not followed: a link pointing upwards would make
// the walk endless.
bool IsRealDirectory(const QString &path, unsigned char type)
{
    if (type != DT_UNKNOWN)
        return type == DT_DIR;
    struct stat status;
    return lstat(EncodePath(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// "*.*" is every entry; any other mask is "*" and an extension, compared byte for byte with the
// extension of the name on disk (from its last '.'): "*.html" takes "x.tar.html", not "a.HTML",
// "a.htm" or "html". The extension of a mask is ASCII, so the bytes of a name end in it exactly
// when its text does.
class ByteMask
{
public:
    explicit ByteMask(const QString &mask)
        : FEveryEntry(mask == QLatin1String("*.*")), FValid(mask.startsWith(QLatin1Char('*'))),
          FExtension(EncodePath(mask.mid(1)))
    {
    }

    bool matches(const char *name) const { return matches(QByteArray::fromRawData(name, qsizetype(std::strlen(name)))); }
    bool matches(const QByteArray &name) const
    {
        if (FEveryEntry)
            return true;
        const qsizetype dot = name.lastIndexOf('.');
        return FValid && (dot >= 0 ? QByteArrayView(name.constData() + dot, name.size() - dot) == FExtension : FExtension.isEmpty());
    }

private:
    bool FEveryEntry;
    bool FValid;
    QByteArray FExtension;
};

using Visitor = std::function<bool(const QString &path)>;
using SubfolderTaker = std::function<void(const QString &folder)>;

// False when visit has ended the walk or stop is set. With takeSubfolder, the subfolders of dir
// are handed to it instead of walked. A path is made only for an entry that is listed or walked.
bool FindIn(const QString &dir, const ByteMask &mask, bool recurse, const Visitor &visit,
            const SubfolderTaker *takeSubfolder, const std::atomic<bool> *stop)
{
    const SortedFolder folder(dir, stop);
    for (size_t i = 0; i < folder.size(); ++i) {
        const QByteArray name = folder.name(i);
        const bool listed = mask.matches(name);
        const bool walked = recurse && (folder.type(i) == DT_DIR || folder.type(i) == DT_UNKNOWN);
        if (!listed && !walked)
            continue;
        const QString lossless = DecodePath(name);
        const QString path = dir + lossless;
        if (walked && IsRealDirectory(path, folder.type(i))) {
            if (takeSubfolder)
                (*takeSubfolder)(path + QLatin1Char('/'));
            else if (!FindIn(path + QLatin1Char('/'), mask, recurse, visit, nullptr, stop))
                return false;
        }
        if (listed && !IsWriterLeftover(dir, lossless) && !visit(path))
            return false;
    }
    return !(stop && stop->load(std::memory_order_relaxed));
}

QString WithSlash(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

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
    FolderListing dir = FolderListing::ofDescriptor(dirFd);
    if (!dir.valid())
        return 0;
    int count = 0;
    while (const dirent *entry = dir.next()) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
            continue;
        if (recurse && IsRealDirectoryAt(dir.fd(), *entry)) {
            if (subfolders) {
                struct stat status;
                const bool known = fstatat(dir.fd(), name, &status, AT_SYMLINK_NOFOLLOW) == 0;
                subfolders->push_back({QByteArray(name), known ? qint64(status.st_size) : 0});
            } else {
                count += CountIn(OpenFolderAt(dir.fd(), name), mask, recurse);
            }
        }
        if (mask.matches(name))
            ++count;
    }
    return count;
}

} // namespace

void ListFiles(const QString &Dir, const QString &Mask, QByteArrayList &List)
{
    const ByteMask mask(Mask);
    const SortedFolder folder(Dir);
    for (size_t i = 0; i < folder.size(); ++i) {
        const QByteArray name = folder.name(i);
        const QString lossless = DecodePath(name);
        if (mask.matches(name) && !IsWriterLeftover(Dir, lossless))
            List.append(ToCp1251(IsPlainAscii(name) ? lossless : TextOfFileName(name)));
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
    VisitFiles(Dir, Mask, Recurse, Visit, nullptr);
}

void VisitFiles(const QString &Dir, const QString &Mask, bool Recurse,
                const std::function<bool(const QString &Path)> &Visit, const std::atomic<bool> *Stop)
{
    FindIn(WithSlash(Dir), ByteMask(Mask), Recurse, Visit, nullptr, Stop);
}

void VisitFilesAndSubfolders(const QString &Dir, const QString &Mask,
                             const std::function<bool(const QString &Path)> &Visit,
                             const std::function<void(const QString &Folder)> &Subfolder)
{
    FindIn(WithSlash(Dir), ByteMask(Mask), true, Visit, &Subfolder, nullptr);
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
    // A thread refused (a process limit, no memory) leaves its share to the ones started and
    // this one, since each takes the next subfolder until none is left.
    std::vector<std::thread> threads;
    for (size_t i = 1; i < threadCount; ++i) {
        std::thread thread = TryStartThread(countSubfolders);
        if (!thread.joinable())
            break;
        threads.push_back(std::move(thread));
    }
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

bool MatchesMask(const QString &name, const QString &Mask)
{
    return ByteMask(Mask).matches(EncodePath(name));
}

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
