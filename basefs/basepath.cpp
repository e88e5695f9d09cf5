#include "basefs/basepath.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "basefs/listing.h"
#include "basefs/shortname.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <mutex>

#include <sys/stat.h>
#include <time.h>

namespace {

[[noreturn]] void ThrowOutside(const QString &storedPath)
{
    throw StorageError(QStringLiteral("Путь «%1» ведёт за пределы папки программы.").arg(storedPath));
}

bool IsDriveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// "\\x", "/x" and "C:x" all name something outside the program folder.
bool IsAbsolute(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return true;
    return path.size() >= 2 && IsDriveLetter(path.at(0)) && path.at(1) == QLatin1Char(':');
}

} // namespace

QString WithTrailingSlash(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// "Articles\\Uhod\\..\\Uhod\\a.html" under "/opt/mobirum/" -> "/opt/mobirum/Articles/Uhod/a.html";
// "..\\x" and "Articles\\..\\..\\x" are refused: the base never points above its own folder.
QString NativeBasePath(const QString &programFolder, const QString &storedPath)
{
    const QString path = QString(storedPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (IsAbsolute(path) || path.contains(QChar(0)))
        ThrowOutside(storedPath);

    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                ThrowOutside(storedPath);
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }

    QString native = WithTrailingSlash(programFolder) + parts.join(QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')) && !parts.isEmpty())
        native += QLatin1Char('/');
    return native;
}

QString NativeBasePath(const QString &programFolder, const QByteArray &storedPath)
{
    return NativeBasePath(programFolder, FromCp1251(storedPath));
}

bool IsPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            return false;
    }
    return true;
}

QString CategoryFilePath(const QString &programFolder, const QByteArray &name)
{
    const QString fileName = FileNameFromCp1251(name);
    if (!IsPlainFileName(fileName))
        throw StorageError(QStringLiteral("«%1» не может быть именем категории.").arg(fileName));
    return WithTrailingSlash(programFolder) + BaseLayout::Categories + fileName;
}

// ---- the resolver -----------------------------------------------------------------------------

namespace {

QString AsCp1251(const QString &text)
{
    return FromCp1251(ToCp1251(text));
}

bool IsDotStep(const QString &part)
{
    return part == QLatin1String(".") || part == QLatin1String("..");
}

// True when the folder is on a FAT file system, which lists a folder's names in the order they
// were written into it: the order in which it numbered their aliases. The kernel's own FAT
// answers an alias itself; a FUSE one does not, and is told by its type in the mount table.
bool ListsInWriteOrder(const QString &folder)
{
    const QByteArray path = EncodePath(folder);
    return FileSystemKindOf(path) == FileSystemKind::Fat || IsOnFuseFat(path);
}

} // namespace

// One folder's names and the lookups of the rules above. Most paths of a base name their files
// exactly, so the folder is only read and indexed by its bytes; the texts and capitals of its
// names are worked out the first time a name is not there as it is spelled.
namespace {

std::atomic<qint64> gListingsRead{0};

} // namespace

qint64 FolderListingsRead()
{
    return gListingsRead.load();
}

class BasePathResolver::Folder
{
public:
    explicit Folder(const QString &path) : FPath(path), FNames(FolderEntryNames(path))
    {
        ++gListingsRead;
        FByBytes.reserve(FNames.size());
        for (qsizetype i = 0; i < FNames.size(); ++i)
            FByBytes.insert(FNames.at(i), i);
    }

    qsizetype size() const { return FNames.size(); }
    bool holdsExactly(const QByteArray &name) const { return FByBytes.contains(name); }

    // The bytes of the entry that name finds, or nullptr; an alias that more than one entry may
    // stand for finds none, and why says so. From any thread: a listing kept may serve several
    // resolvers at once.
    const QByteArray *find(const QString &name, QString *why = nullptr) const
    {
        if (const QByteArray *entry = exactly(EncodePath(name)))
            return entry;
        bool fits = false;
        const QByteArray cp1251 = ToCp1251(name, &fits); // a stored path's bytes as written
        if (fits && cp1251 != EncodePath(name))
            if (const QByteArray *entry = exactly(cp1251))
                return entry;
        indexed();
        const QString text = TextOfFileName(EncodePath(name));
        for (const auto &[index, key] : {std::pair{&FByText, text}, std::pair{&FByUpper, UpperCaseName(text)},
                                         std::pair{&FByUpperAsCp1251, UpperCaseName(AsCp1251(text))}}) {
            if (const auto it = index->constFind(key); it != index->cend())
                return &FNames.at(*it);
        }
        // A DOS copy's "60\xF8.html" for "60°.html": no letter tells its road, its entry does.
        for (const QByteArray &bytes : OtherRoadsBytesOf(name)) {
            if (const QByteArray *entry = exactly(bytes))
                return entry;
        }
        if (IsShortAlias(name))
            return findShortAlias(name, why);
        return nullptr;
    }

    // The entries other than first that name finds by its text or its capitals, in listing
    // order: where one of them does not lead on, another may (a folder half merged into one of
    // another letter case).
    QList<const QByteArray *> others(const QString &name, const QByteArray *first) const
    {
        indexed();
        const QString text = TextOfFileName(EncodePath(name));
        const QString upper = UpperCaseName(text);
        const QString upperAsCp1251 = UpperCaseName(AsCp1251(text));
        QList<qsizetype> found;
        for (qsizetype i = 0; i < FNames.size(); ++i) {
            if (&FNames.at(i) != first
                && (FUpper.at(i) == upper || FUpperAsCp1251.at(i) == upperAsCp1251))
                found.append(i);
        }
        std::sort(found.begin(), found.end(), [this](qsizetype a, qsizetype b) { return listedBefore(a, b); });
        QList<const QByteArray *> entries;
        for (const qsizetype i : found)
            entries.append(&FNames.at(i));
        return entries;
    }

private:
    const QByteArray *exactly(const QByteArray &bytes) const
    {
        const auto it = FByBytes.constFind(bytes);
        return it == FByBytes.cend() ? nullptr : &FNames.at(*it);
    }

    void indexed() const { std::call_once(FIndexed, [this] { indexTexts(); }); }

    void indexTexts() const
    {
        FUpper.reserve(FNames.size());
        FUpperAsCp1251.reserve(FNames.size());
        for (qsizetype i = 0; i < FNames.size(); ++i) {
            const QString text = TextOfFileName(FNames.at(i));
            FUpper.append(UpperCaseName(text));
            FUpperAsCp1251.append(UpperCaseName(AsCp1251(text)));
            keepFirst(FByText, text, i);
            keepFirst(FByUpper, FUpper.last(), i);
            keepFirst(FByUpperAsCp1251, FUpperAsCp1251.last(), i);
        }
    }

    // The file system is asked first: one that knows its aliases answers for its own numbering.
    // Else FAT's listing order is the order it numbered them in. Anywhere else the order Windows
    // made the names in is lost, and an alias finds a name only when no other could have had it.
    const QByteArray *findShortAlias(const QString &alias, QString *why) const
    {
        QStringList texts;
        texts.reserve(FNames.size());
        for (const QByteArray &name : FNames)
            texts.append(TextOfFileName(name));
        QList<qsizetype> candidates = EntriesOfAliasBeginning(alias, texts);
        if (candidates.isEmpty())
            return nullptr;
        if (const QByteArray *entry = answeredByFileSystem(alias, candidates))
            return entry;
        if (ListsInWriteOrder(FPath)) {
            const qsizetype found = EntryOfShortAlias(alias, texts);
            return found < 0 ? nullptr : &FNames.at(found);
        }
        if (candidates.size() == 1)
            return &FNames.at(candidates.first());
        if (why) {
            std::sort(candidates.begin(), candidates.end(), [this](qsizetype a, qsizetype b) { return listedBefore(a, b); });
            QStringList names;
            for (const qsizetype i : candidates)
                names << QStringLiteral("«%1»").arg(texts.at(i));
            *why = QStringLiteral("Короткое имя «%1» может означать любой из файлов %2 папки «%3»: в этой копии базы "
                                  "не узнать, какой из них Windows так назвала, и программа не открывает ни один наугад.")
                       .arg(alias, names.join(QStringLiteral(", ")), FPath.endsWith(QLatin1Char('/')) ? FPath.chopped(1) : FPath);
        }
        return nullptr;
    }

    // The one of candidates the file system itself finds under alias (the kernel's FAT does),
    // told by its node.
    const QByteArray *answeredByFileSystem(const QString &alias, const QList<qsizetype> &candidates) const
    {
        struct stat byAlias;
        if (::lstat(EncodePath(WithTrailingSlash(FPath) + alias).constData(), &byAlias) != 0)
            return nullptr;
        for (const qsizetype i : candidates) {
            struct stat entry;
            if (::lstat(EncodePath(WithTrailingSlash(FPath) + DecodePath(FNames.at(i))).constData(), &entry) == 0
                && entry.st_dev == byAlias.st_dev && entry.st_ino == byAlias.st_ino)
                return &FNames.at(i);
        }
        return nullptr;
    }

    bool listedBefore(qsizetype a, qsizetype b) const
    {
        return FUpper.at(a) < FUpper.at(b) || (FUpper.at(a) == FUpper.at(b) && FNames.at(a) < FNames.at(b));
    }

    // Of two entries with one key, the one Windows lists first.
    void keepFirst(QHash<QString, qsizetype> &index, const QString &key, qsizetype entry) const
    {
        const auto it = index.find(key);
        if (it == index.end())
            index.insert(key, entry);
        else if (listedBefore(entry, *it))
            *it = entry;
    }

    QString FPath;
    QByteArrayList FNames; // in the file system's order
    QHash<QByteArray, qsizetype> FByBytes;
    // Worked out the first time a name is not there as it is spelled.
    mutable std::once_flag FIndexed;
    mutable QStringList FUpper; // UpperCaseName of each name's text
    mutable QStringList FUpperAsCp1251;
    mutable QHash<QString, qsizetype> FByText;
    mutable QHash<QString, qsizetype> FByUpper;
    mutable QHash<QString, qsizetype> FByUpperAsCp1251;
};

namespace {

// A folder's times and size: an entry that comes, goes or is renamed changes them.
struct FolderStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    qint64 size = 0;
    bool operator==(const FolderStamp &other) const
    {
        return device == other.device && inode == other.inode && modifiedNs == other.modifiedNs
               && changedNs == other.changedNs && size == other.size;
    }
};

qint64 Nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool StampOf(const QString &path, FolderStamp &stamp)
{
    struct stat status;
    if (::stat(EncodePath(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    stamp = {quint64(status.st_dev), quint64(status.st_ino), Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim),
             qint64(status.st_size)};
    return true;
}

// The listings kept between resolvers, the ones used last, up to a number of names in all. A
// folder changed so shortly before it was read that a change right after might not show in its
// times (their steps are coarse on many file systems, two seconds on FAT) is not kept.
template <typename Folder> class KeptListings
{
public:
    template <typename Read> std::shared_ptr<const Folder> get(const QString &path, Read read)
    {
        FolderStamp stamp;
        const bool stamped = StampOf(path, stamp);
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            const auto it = FKept.find(path);
            if (it != FKept.end() && stamped && it->stamp == stamp) {
                it->used = ++FUses;
                return it->folder;
            }
        }
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        std::shared_ptr<const Folder> folder = read();
        if (!stamped || Nanoseconds(now) - std::max(stamp.modifiedNs, stamp.changedNs) < kUnsettledNs)
            return folder;
        const std::lock_guard<std::mutex> lock(FMutex);
        FKept.insert(path, {folder, stamp, ++FUses});
        forgetOldest();
        return folder;
    }

private:
    static constexpr qint64 kUnsettledNs = 3'000'000'000;
    static constexpr qsizetype kKeptNames = 400000;

    struct Kept
    {
        std::shared_ptr<const Folder> folder;
        FolderStamp stamp;
        quint64 used = 0;
    };

    void forgetOldest()
    {
        qsizetype names = 0;
        for (const Kept &kept : std::as_const(FKept))
            names += kept.folder->size();
        while (names > kKeptNames && FKept.size() > 1) {
            auto oldest = FKept.begin();
            for (auto it = FKept.begin(); it != FKept.end(); ++it) {
                if (it->used < oldest->used)
                    oldest = it;
            }
            names -= oldest->folder->size();
            FKept.erase(oldest);
        }
    }

    std::mutex FMutex;
    QHash<QString, Kept> FKept;
    quint64 FUses = 0;

public:
    // The folder's names are as they were kept, its times have gone from before to after.
    void replacedIn(const QString &path, const QByteArray &name, const FolderStamp &before, const FolderStamp &after)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        const auto it = FKept.find(path);
        if (it != FKept.end() && it->stamp == before && it->folder->holdsExactly(name))
            it->stamp = after;
    }
};

template <typename Folder> KeptListings<Folder> &Listings()
{
    static KeptListings<Folder> listings;
    return listings;
}

} // namespace

BasePathResolver::BasePathResolver(const QString &programFolder)
    : FProgramFolder(programFolder.isEmpty() ? QString() : WithTrailingSlash(programFolder))
{
}

BasePathResolver::~BasePathResolver() = default;

const BasePathResolver::Folder &BasePathResolver::folder(const QString &path)
{
    std::shared_ptr<const Folder> &listing = FFolders[path];
    if (!listing)
        listing = Listings<Folder>().get(path, [&path] { return std::make_shared<const Folder>(path); });
    return *listing;
}

QString BasePathResolver::resolve(const QString &path)
{
    FWhyNotFound.clear();
    if (FProgramFolder.isEmpty() || !path.startsWith(FProgramFolder))
        return path;
    const QStringList parts = path.mid(FProgramFolder.size()).split(QLatin1Char('/'));
    QString resolved;
    resolveSteps(FProgramFolder, parts, 0, resolved);
    return resolved;
}

// Steps i and on of parts below resolved, a path on disk; true when every step is on disk.
// Where a step's entry leads nowhere, the other entries of its name are tried, so that a folder
// half merged into its other letter case still finds every file of both.
bool BasePathResolver::resolveSteps(const QString &resolved, const QStringList &parts, qsizetype i, QString &result)
{
    if (i == parts.size()) {
        result = resolved;
        return true;
    }
    const QString here = i > 0 ? resolved + QLatin1Char('/') : resolved;
    const QString &part = parts.at(i);
    const Folder *listing = part.isEmpty() || IsDotStep(part) ? nullptr : &folder(here);
    QString why;
    const QByteArray *entry = listing ? listing->find(part, &why) : nullptr;
    if (!entry) {
        result = here + parts.mid(i).join(QLatin1Char('/'));
        if (FWhyNotFound.isEmpty())
            FWhyNotFound = why;
        return false;
    }
    if (resolveSteps(here + DecodePath(*entry), parts, i + 1, result))
        return true;
    const QString firstTry = result;
    const QString firstWhy = FWhyNotFound;
    for (const QByteArray *other : listing->others(part, entry)) {
        if (resolveSteps(here + DecodePath(*other), parts, i + 1, result)) {
            FWhyNotFound.clear();
            return true;
        }
    }
    result = firstTry;
    FWhyNotFound = firstWhy;
    return false;
}

QString BasePathResolver::inBase(const QString &relative)
{
    return resolve(FProgramFolder + relative);
}

QString BasePathResolver::stored(const QByteArray &storedPath)
{
    return resolve(NativeBasePath(FProgramFolder, storedPath));
}

QString BasePathResolver::categoryFile(const QByteArray &name)
{
    return resolve(CategoryFilePath(FProgramFolder, name));
}

struct KeptListingAcrossReplace::Stamp : FolderStamp
{
};

KeptListingAcrossReplace::KeptListingAcrossReplace(const QString &file)
{
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return;
    FFolder = file.left(slash + 1);
    FName = EncodePath(file.mid(slash + 1));
    auto before = std::make_shared<Stamp>();
    if (StampOf(FFolder, *before))
        FBefore = std::move(before);
}

void KeptListingAcrossReplace::replaced() const
{
    FolderStamp after;
    if (!FBefore || !StampOf(FFolder, after))
        return;
    const bool fineTimes = after.modifiedNs % 1000000000 != 0 || after.changedNs % 1000000000 != 0;
    if (fineTimes && after.device == FBefore->device && after.inode == FBefore->inode)
        Listings<BasePathResolver::Folder>().replacedIn(FFolder, FName, *FBefore, after);
}

QString ResolveBasePath(const QString &programFolder, const QString &path)
{
    return BasePathResolver(programFolder).resolve(path);
}

QString ResolveInBase(const QString &programFolder, const QString &relative)
{
    return BasePathResolver(programFolder).inBase(relative);
}

QString ResolveStoredPath(const QString &programFolder, const QByteArray &storedPath)
{
    return BasePathResolver(programFolder).stored(storedPath);
}

QString ResolveCategoryFile(const QString &programFolder, const QByteArray &name)
{
    return BasePathResolver(programFolder).categoryFile(name);
}

QByteArray ExistingCategoryName(const QString &programFolder, const QByteArray &name)
{
    if (!IsPlainFileName(FileNameFromCp1251(name)))
        return name;
    const QString file = ResolveCategoryFile(programFolder, name);
    if (!PathExists(file))
        return name;
    return Cp1251OfFileName(EncodePath(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1)));
}
