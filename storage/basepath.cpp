/*
 * Turns paths as the base stores them into native paths under the program folder, then fits each
 * part to the spelling found on disk. NativeBasePath and CategoryFilePath work on text alone and
 * throw on what they refuse. BasePathResolver walks the result folder by folder, asking a Folder
 * index for each name and keeping that index for later paths. The free functions at the end make a
 * new resolver for each call, so they read the folders afresh.
 */
#include "storage/basepath.h"

#include "storage/basefile.h"
#include "storage/baselayout.h"
#include "storage/codepage.h"
#include "storage/errors.h"
#include "storage/listing.h"
#include "storage/shortname.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace {

[[noreturn]] void ThrowOutside(const QString &storedPath)
{
    throw StorageError(QStringLiteral("Путь «%1» ведёт за пределы папки программы.").arg(storedPath));
}

// Latin letters only, since QChar's own letter test would accept Cyrillic ones too.
bool IsDriveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// "\\x", "/x" and "C:x" all name something outside the program folder.
bool IsAbsolute(const QString &path)
{
    // The caller has already turned backslashes into slashes, so this covers both spellings.
    if (path.startsWith(QLatin1Char('/')))
        return true;
    return path.size() >= 2 && IsDriveLetter(path.at(0)) && path.at(1) == QLatin1Char(':');
}

} // namespace

// An empty folder becomes "/", the root, which is why BasePathResolver tests for empty before
// calling this.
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
    // Works on a copy, so that the error message can show the path as it was stored.
    const QString path = QString(storedPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A NUL would end the path early once it reaches the system as a C string.
    if (IsAbsolute(path) || path.contains(QChar(0)))
        ThrowOutside(storedPath);

    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        // Steps up are worked out on the text, not on disk. "Articles/../x" leaves "x"; in
        // "Articles/../../x" the second ".." finds parts empty and is refused.
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                ThrowOutside(storedPath);
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }

    QString native = WithTrailingSlash(programFolder) + parts.join(QLatin1Char('/'));
    // Keeps the mark of a folder path. With no parts left, native already ends in the program
    // folder's own slash.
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
        // Linux allows '\\' and ':' in names, but in a stored path they would read as a separator
        // or a drive.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c == QChar(0))
            return false;
    }
    return true;
}

QString CategoryFilePath(const QString &programFolder, const QByteArray &name)
{
    // The check is made on the decoded text, the same text that goes into the path.
    const QString fileName = FileNameFromCp1251(name);
    if (!IsPlainFileName(fileName))
        throw StorageError(QStringLiteral("«%1» не может быть именем категории.").arg(fileName));
    return WithTrailingSlash(programFolder) + BaseLayout::Categories + fileName;
}

// ---- the resolver -----------------------------------------------------------------------------

namespace {

// The text as it looks after a trip through the code page, for names with characters that CP1251
// lacks.
QString AsCp1251(const QString &text)
{
    return FromCp1251(ToCp1251(text));
}

bool IsDotStep(const QString &part)
{
    return part == QLatin1String(".") || part == QLatin1String("..");
}

} // namespace

// One folder's names and the lookups of the rules above. Most paths of a base name their files
// exactly, so the folder is only read and indexed by its bytes; the texts and capitals of its
// names are worked out the first time a name is not there as it is spelled.
class BasePathResolver::Folder
{
public:
    explicit Folder(const QString &path) : FNames(FolderEntryNames(path))
    {
        FByBytes.reserve(FNames.size());
        for (qsizetype i = 0; i < FNames.size(); ++i)
            FByBytes.insert(FNames.at(i), i);
    }

    // The bytes of the entry that name finds, or nullptr.
    const QByteArray *find(const QString &name)
    {
        // Goes from the strictest match to the loosest, so a closer spelling wins: for "uhod" an
        // entry "uhod" is taken before "Uhod". The pointer returned stays good while this Folder
        // lives, as FNames does not change after construction.
        const QByteArray bytes = EncodePath(name);
        if (const auto it = FByBytes.constFind(bytes); it != FByBytes.cend())
            return &FNames.at(*it);
        // An empty FUpper is the sign that the texts have not been indexed yet.
        if (FUpper.isEmpty() && !FNames.isEmpty())
            indexTexts();
        const QString text = TextOfFileName(bytes);
        for (const auto &[index, key] : {std::pair{&FByText, text}, std::pair{&FByUpper, UpperCaseName(text)},
                                         std::pair{&FByUpperAsCp1251, UpperCaseName(AsCp1251(text))}}) {
            if (const auto it = index->constFind(key); it != index->cend())
                return &FNames.at(*it);
        }
        // Tried last, so a file really named like an alias is found as itself.
        if (IsShortAlias(name))
            return findShortAlias(name);
        return nullptr;
    }

private:
    void indexTexts()
    {
        FUpper.reserve(FNames.size());
        for (qsizetype i = 0; i < FNames.size(); ++i) {
            const QString text = TextOfFileName(FNames.at(i));
            // Has to come before the keepFirst calls, because listedBefore reads FUpper at this
            // entry's index.
            FUpper.append(UpperCaseName(text));
            keepFirst(FByText, text, i);
            keepFirst(FByUpper, FUpper.last(), i);
            keepFirst(FByUpperAsCp1251, UpperCaseName(AsCp1251(text)), i);
        }
    }

    // Windows numbers the aliases in the order it made the names, for which its listing order
    // has to stand here.
    const QByteArray *findShortAlias(const QString &alias) const
    {
        // Sorts indexes and not the names, since the hashes refer to entries by their place in
        // FNames.
        QList<qsizetype> order(FNames.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) { return listedBefore(a, b); });
        QStringList texts;
        texts.reserve(order.size());
        for (const qsizetype i : order)
            texts.append(TextOfFileName(FNames.at(i)));
        const qsizetype found = EntryOfShortAlias(alias, texts);
        // found counts in the sorted list and order leads back to FNames: with order {2, 0, 1},
        // found 0 is entry 2.
        return found < 0 ? nullptr : &FNames.at(order.at(found));
    }

    // Names equal in capitals are ordered by their bytes, so "A.html" (0x41) comes before "a.html"
    // (0x61) whatever order the file system gave.
    bool listedBefore(qsizetype a, qsizetype b) const
    {
        return FUpper.at(a) < FUpper.at(b) || (FUpper.at(a) == FUpper.at(b) && FNames.at(a) < FNames.at(b));
    }

    // Of two entries with one key, the one Windows lists first.
    void keepFirst(QHash<QString, qsizetype> &index, const QString &key, qsizetype entry)
    {
        // If "a.html" was indexed first and "A.html" follows with the same key, the second
        // replaces it.
        const auto it = index.find(key);
        if (it == index.end())
            index.insert(key, entry);
        else if (listedBefore(entry, *it))
            *it = entry;
    }

    QByteArrayList FNames; // in the file system's order
    QHash<QByteArray, qsizetype> FByBytes;
    QStringList FUpper; // UpperCaseName of each name's text, once worked out
    QHash<QString, qsizetype> FByText;
    QHash<QString, qsizetype> FByUpper;
    QHash<QString, qsizetype> FByUpperAsCp1251;
};

// An empty program folder stays empty, which makes resolve return paths unchanged.
BasePathResolver::BasePathResolver(const QString &programFolder)
    : FProgramFolder(programFolder.isEmpty() ? QString() : WithTrailingSlash(programFolder))
{
}

// The listings are plain pointers made in folder() and owned by the resolver.
BasePathResolver::~BasePathResolver()
{
    qDeleteAll(FFolders);
}

BasePathResolver::Folder &BasePathResolver::folder(const QString &path)
{
    // A reference to the map's slot, so the new listing is stored by the assignment. Should
    // reading the folder throw, the slot stays null and the next call tries again.
    Folder *&listing = FFolders[path];
    if (!listing)
        listing = new Folder(path);
    return *listing;
}

// With "Articles/Uhod" on disk, "articles/uhod/new.html" becomes "Articles/Uhod/new.html" even if
// new.html does not exist yet. Paths outside the program folder come back as they are.
QString BasePathResolver::resolve(const QString &path)
{
    if (FProgramFolder.isEmpty() || !path.startsWith(FProgramFolder))
        return path;
    const QStringList parts = path.mid(FProgramFolder.size()).split(QLatin1Char('/'));
    QString resolved = FProgramFolder;
    bool onDisk = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (i > 0)
            resolved += QLatin1Char('/');
        // Once a part is missing, empty or a dot step, the rest keeps its spelling and no further
        // folder is read.
        onDisk = onDisk && !part.isEmpty() && !IsDotStep(part);
        // resolved ends in '/' here and holds the spelling on disk, so the folder can be opened
        // and one folder has one key in the cache.
        const QByteArray *entry = onDisk ? folder(resolved).find(part) : nullptr;
        onDisk = entry != nullptr;
        resolved += onDisk ? DecodePath(*entry) : part;
    }
    return resolved;
}

// relative is appended as it stands, without NativeBasePath, so it must already use forward
// slashes.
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

// For many paths one BasePathResolver is cheaper, as it reads each folder once.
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
    // Tested first because CategoryFilePath throws on such names; here they are simply returned.
    if (!IsPlainFileName(FileNameFromCp1251(name)))
        return name;
    const QString file = ResolveCategoryFile(programFolder, name);
    // For a missing file the resolver gives back the spelling asked for, so existence needs its
    // own test.
    if (!PathExists(file))
        return name;
    // Takes what follows the last slash: "/opt/mobirum/Category/Uhod" gives "Uhod".
    return Cp1251OfFileName(EncodePath(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1)));
}
