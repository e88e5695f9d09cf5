/*
 * Lists a base's category files, reads the titles and page paths inside them, and words the
 * message for one that must not be read. Titles come from a bracket scan of the raw lines, page
 * paths from the INI reading of the same file. The walk over a base resolves each listed name to a
 * path, and visits it only if it is a regular file for which the fault check returns an empty
 * string.
 */
#include "format/categoryfile.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/errors.h"
#include "format/inifile.h"
#include "format/linelist.h"
#include "basefs/listing.h"
#include "basefs/codepage.h"
#include "basefs/pathcoding.h"
#include <QDir>
#include <sys/stat.h>
#include <unistd.h>
#include "basefs/logging.h"

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this file.
const QByteArray DefaultPagePath = QByteArray(BaseLayout::StoredTemplatePage);

bool TitleOfLine(const QByteArray &line, QByteArray &title)
{
    const qsizetype open = line.indexOf('[');
    const qsizetype close = line.indexOf(']');
    // Leaves title untouched, so a caller may reuse one variable across lines.
    if (open < 0 || close < 0)
        return false;
    // For "x[ab]y" open is 1 and close is 4, so mid(2, 2) gives "ab".
    title = close > open ? line.mid(open + 1, close - open - 1) : QByteArray();
    return true;
}

QByteArrayList ReadCategoryTitles(const QString &path)
{
    QByteArrayList titles;
    QByteArray title;
    VisitTextFileLines(path, [&](const QByteArray &line) {
        if (TitleOfLine(line, title))
            titles.append(title);
        return true;
    });
    return titles;
}

// An empty result means nothing to report, which covers a missing file as well as a readable one.
QString CategoryFileFault(const QString &programFolder, const QByteArray &name)
{
    QString path;
    try {
        path = ResolveCategoryFile(programFolder, name);
    } catch (const StorageError &) {
        return QString(); // no name of a file: no category file either
    }
    const QByteArray encoded = EncodePath(path);
    struct stat status;
    // lstat looks at the link itself, so a dangling link gets past this test and is reported
    // below.
    if (::lstat(encoded.constData(), &status) != 0)
        return QString();
    const QString shown = ShownCategoryName(programFolder, name);
    if (!S_ISLNK(status.st_mode)) {
        if (S_ISREG(status.st_mode))
            return QString();
        return QStringLiteral("На месте файла категории «%1» стоит %2: программа его не читает.")
            .arg(shown, S_ISDIR(status.st_mode) ? QStringLiteral("папка") : QStringLiteral("не обычный файл"));
    }
    const QString target = CanonicalPath(path);
    if (target.isEmpty() || !IsRegularFile(path)) {
        char link[4096];
        const ssize_t n = ::readlink(encoded.constData(), link, sizeof link);
        // readlink adds no terminating NUL, so n is the only measure of the text's length.
        return QStringLiteral("Файл категории «%1» — ссылка на «%2», которого нет.")
            .arg(shown, n > 0 ? DecodePath(QByteArray(link, int(n))) : QString());
    }
    const QString base = CanonicalPath(programFolder);
    // Both paths are canonical, so a base itself opened through a link still matches. The trailing
    // slash keeps a sibling out: "/b/Base2/x" does not start with "/b/Base/".
    if (base.isEmpty() || !target.startsWith(WithTrailingSlash(base)))
        return QStringLiteral("Файл категории «%1» — ссылка на файл вне папки базы (%2): программа его не читает.")
            .arg(shown, QDir::toNativeSeparators(target));
    return QString();
}

void VisitCategoryFiles(const QString &programFolder, const std::function<bool()> &cancelled,
                        const std::function<void(const QByteArray &category, const QString &file)> &visit)
{
    BasePathResolver base(programFolder);
    QByteArrayList categories;
    ListFiles(base.inBase(BaseLayout::Categories), QStringLiteral("*.*"), categories);
    for (const QByteArray &category : std::as_const(categories)) {
        // An empty std::function would throw if called, hence the first test.
        if (cancelled && cancelled())
            break;
        try {
            const QString file = base.categoryFile(category);
            if (IsRegularFile(file) && CategoryFileFault(programFolder, category).isEmpty())
                visit(category, file);
        } catch (const StorageError &error) {
            // Passed over: the category's own display says what is wrong with it.
            LogFallback(lcFormat(), "a category passed over", error);
        }
    }
}

QList<CategoryEntry> CategoryEntries(const QString &categoryFile)
{
    const IniReader ini(categoryFile);
    QList<CategoryEntry> entries;
    // A repeated title yields one entry per occurrence, all with the first section's path. The
    // title scan accepts "x[a]", which is no section header to the INI reader, so such a title
    // gets the default unless a real [a] section gives a path.
    for (const QByteArray &title : ReadCategoryTitles(categoryFile))
        entries.append({title, ini.readString(title, QByteArrayLiteral("path"), DefaultPagePath)});
    return entries;
}

QString ShownCategoryName(const QString &programFolder, const QByteArray &category)
{
    // A name code page 1251 holds whole is its own text; the lists keep a '?' for what it lacks.
    if (!category.contains('?'))
        return FromCp1251(category);
    try {
        const QString file = ResolveCategoryFile(programFolder, category);
        if (PathExists(file))
            return ShownFileName(file);
    } catch (const StorageError &error) {
        // No name of a file: shown as it is.
        LogFallback(lcNames(), "a category's name shown as stored", error);
    }
    // Reached both when no such file exists and when the name cannot be resolved.
    return FromCp1251(category);
}
