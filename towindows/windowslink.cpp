/*
 * Turns a full Windows path in a link into a page of the open base. WindowsLinkInBase first cuts
 * off the fragment, then WindowsPathOf brings the rest to the form "C:/a/b" or returns an empty
 * string, which ends the search. The folders are then tried from right to left, and
 * BasePathResolver looks up what follows each one that matches the articles folder. The first
 * candidate that is a regular file wins.
 */
#include "towindows/windowslink.h"
#include "basefs/baselayout.h"

#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "basefs/logging.h"


namespace {

bool IsDriveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// "file:///C:/a%20b" -> "C:/a b"; "C:\\a\\b" and "c:%5Ca%5Cb" -> "C:/a/b"; anything else -> empty.
QString WindowsPathOf(QString link)
{
    if (link.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        link = link.mid(5);
        while (link.startsWith(QLatin1Char('/')) || link.startsWith(QLatin1Char('\\')))
            link.remove(0, 1);
    }
    // Percent-encoded bytes are UTF-8 as browsers write them, or the page's own 1251.
    link = TextOfFileName(QByteArray::fromPercentEncoding(link.toUtf8()));
    link.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The size is tested first, as at() needs an existing index. "C:a", relative to the drive's
    // current folder, is refused too.
    if (link.size() < 3 || !IsDriveLetter(link.at(0)) || link.at(1) != QLatin1Char(':') || link.at(2) != QLatin1Char('/'))
        return QString();
    link[0] = link.at(0).toUpper();
    return link;
}

} // namespace

WindowsLinkTarget WindowsLinkInBase(const QString &programFolder, const QString &link)
{
    WindowsLinkTarget target;
    QString path = link;
    // Cut before the percent-decoding, so a "%23" in a file name stays part of the name.
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        target.fragment = path.mid(hash + 1);
        path.truncate(hash);
    }
    path = WindowsPathOf(path);
    if (path.isEmpty())
        return target;
    target.isWindowsPath = true;
    target.windowsPath = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    BasePathResolver base(programFolder);
    // Starts one before the last part, so that something follows the folder, and stops before part
    // 0, the drive.
    for (qsizetype i = parts.size() - 2; i >= 1; --i) {
        if (parts.at(i).compare(BaseLayout::ArticlesFolder, Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray stored = ToCp1251(QLatin1String(BaseLayout::StoredArticles) + parts.mid(i + 1).join(QLatin1Char('\\')));
        try {
            const QString page = base.stored(stored);
            if (IsRegularFile(page)) {
                target.page = page;
                return target;
            }
        } catch (const StorageError &error) {
            // ".." climbing out of the base: not this one
            LogFallback(lcNames(), "a Windows path's candidate passed over", error);
        }
    }
    // Still marked as a Windows path, with page empty.
    return target;
}
