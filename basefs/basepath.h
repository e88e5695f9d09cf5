#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

// The program folder: the folder holding the running program file, always with a trailing '/'.
QString WithTrailingSlash(const QString &folder);

// A path as stored in the base ("Articles\\Uhod\\Kak_pochistit'_ekran.html", backslashes,
// relative to the program folder) made into a native path under programFolder.
// Throws StorageError when the stored path is absolute or climbs out of the program folder.
QString NativeBasePath(const QString &programFolder, const QString &storedPath);
QString NativeBasePath(const QString &programFolder, const QByteArray &storedPath);

// True when name can be used as one file name inside a folder: not empty, not "." or "..",
// no '/', '\\' or NUL. A ':' is a name's own here (a base made on Linux may name a category
// "Вопросы: ответы"); what Windows refuses is winname.h's to say.
bool IsPlainFileName(const QString &name);

// programFolder + "Category/" + name. Throws StorageError when name is not a plain file name.
QString CategoryFilePath(const QString &programFolder, const QByteArray &name);

// ---- finding the base's files the way Windows does --------------------------------------------
//
// A base made on Windows names its files without regard to letter case: a category file may say
// "articles\telefony\proshivka.HTML" for Articles/TELEFONY/Proshivka.html, a page links
// "Foto.JPG" for foto.jpg, old copies have CATEGORY/ and CONF.INI. And the names on disk may be
// code page 1251, 866 or KOI8-R bytes rather than UTF-8 (see TextOfFileName). Every path the base
// names, read or written, goes through BasePathResolver, which takes the path folder by folder
// below the program folder and at each step picks, among the folder's entries:
//   1. the entry spelled exactly so (the same bytes);
//   2. else the entry whose name reads as the same text ("Аккумуляторы" finds the code page 1251
//      or 866 bytes of that name);
//   3. else the entry whose text is the same ignoring letter case (UpperCaseName in listing.h:
//      every letter of code page 1251, Latin and Cyrillic);
//   4. else the same with the characters code page 1251 cannot hold taken as '?', as the lists of
//      names (ListFiles) give them;
//   5. else, for a name of the form of an 8.3 alias ("AKKUMU~1", "KAK_PO~1.HTM"), the entry
//      Windows would have given that alias (basefs/shortname.h): the one the file system
//      itself finds by it, else on FAT the one its order numbers so, else the only entry an
//      alias of that beginning can stand for. Where several can and the order they were made
//      in is lost (any copy of the base), the alias finds nothing: whyNotFound() says so.
// Step 1 tries the name's UTF-8 bytes, then its code page 1251 bytes: a category entry's path
// is 1251, and a name copied from Windows as raw 1251 bytes is found by them as written.
// Where two entries qualify on one step, the first in listing order (listing.h) wins, unless the
// rest of the path is not below it and is below another.
// A step that finds nothing keeps the given spelling, and so do the steps after it, so a write
// creates the missing parts under the names given (new files get UTF-8 names). The program
// folder itself and any path outside it stay as they are (every path does for an empty program
// folder), and so do a "." or ".." step and everything after it.
//
// The result is the spelling on disk, also on a mount that ignores letter case itself: writing
// there under another spelling would rename the file.
//
// A resolver takes each folder's listing once and keeps it for as long as it lives: make one for
// one operation (a category's pages, one filing), not for the program's run, so that it never
// answers with a folder as it was before the base changed. Listings are kept between resolvers
// too, each for as long as its folder's times and size stay as they were when it was read (a
// category folder of 180,000 pages takes 70 ms to read, for every page opened).
class BasePathResolver
{
public:
    explicit BasePathResolver(const QString &programFolder);
    ~BasePathResolver();
    BasePathResolver(const BasePathResolver &) = delete;
    BasePathResolver &operator=(const BasePathResolver &) = delete;

    // A full path (as DecodePath gives it, '/' separators; a trailing '/' stays) -> the path on
    // disk. "/opt/m/articles/telefony/proshivka.HTML" -> "/opt/m/Articles/TELEFONY/Proshivka.html".
    QString resolve(const QString &path);
    // programFolder + relative ("Category/", "conf.ini", "Articles/version.txt"), resolved.
    QString inBase(const QString &relative);
    // A path as stored in the base (NativeBasePath's rules, StorageError like it), resolved.
    QString stored(const QByteArray &storedPath);
    // The category file of name (CategoryFilePath's rules, StorageError like it), resolved.
    QString categoryFile(const QByteArray &name);

    // Why the last path resolved is not all on disk when the reason is more than a missing
    // name, in Russian (an 8.3 alias more than one file may have had); else empty.
    QString whyNotFound() const { return FWhyNotFound; }

private:
    friend class KeptListingAcrossReplace;
    class Folder;
    const Folder &folder(const QString &path);
    bool resolveSteps(const QString &resolved, const QStringList &parts, qsizetype i, QString &result);

    QString FProgramFolder;
    QHash<QString, std::shared_ptr<const Folder>> FFolders;
    QString FWhyNotFound;
};

// A file of the base replaced by the program's own atomic write (a rename over the entry that
// was there) leaves its folder's names as they were, though its times change: made before the
// write and told after it, this keeps a listing of the folder kept from before, so that the
// next resolver does not read the folder again. Under the page write lock no other copy of the
// program writes meanwhile. On a file system whose times are coarse (whole seconds, as on FAT) a
// change right after the write might not show in them, and the listing is let go as before.
class KeptListingAcrossReplace
{
public:
    explicit KeptListingAcrossReplace(const QString &file);
    void replaced() const;

private:
    QString FFolder;
    QByteArray FName;
    struct Stamp;
    std::shared_ptr<const Stamp> FBefore;
};

// How many folders resolvers have read from disk so far, for tests and benchmarks.
qint64 FolderListingsRead();

// One path resolved with a resolver of its own, for single reads and writes.
QString ResolveBasePath(const QString &programFolder, const QString &path);
QString ResolveInBase(const QString &programFolder, const QString &relative);
QString ResolveStoredPath(const QString &programFolder, const QByteArray &storedPath);
QString ResolveCategoryFile(const QString &programFolder, const QByteArray &name);

// The category that name means, as ListFiles names it: the existing category file that name
// finds ("аккумуляторы" -> "Аккумуляторы", when that is the file there), else name itself
// (also when name cannot be a category file name at all).
QByteArray ExistingCategoryName(const QString &programFolder, const QByteArray &name);
