#include "storage/pageprep.h"

#include "storage/basefile.h"
#include "storage/baselayout.h"
#include "storage/basepath.h"
#include "storage/errors.h"
#include "storage/filinglock.h"
#include "storage/linelist.h"
#include "storage/pagetemplate.h"

#include <QDir>
#include <QUrl>

namespace {

constexpr int kMinimumLines = PageLinesUpToTopAddresses;

bool IsUnder(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

QString AbsoluteClean(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

bool IsBasePage(const QString &address, const QString &programFolder)
{
    if (!address.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        return false;
    const QString articles = AbsoluteClean(ResolveInBase(programFolder, BaseLayout::Articles));
    if (!IsUnder(AbsoluteClean(address), articles))
        return false;
    // A link inside the base that leads out of it must not get a file outside rewritten.
    if (PathExists(address))
        return IsUnder(CanonicalPath(address), CanonicalPath(articles));
    return true;
}

QByteArray WorkDirAddress(const QString &workDir)
{
    // Path characters a URL may hold as they are; everything else is encoded as UTF-8 bytes.
    return QUrl::toPercentEncoding(QDir::fromNativeSeparators(workDir), "/!$&'()*+,;=:@");
}

namespace {

// The page as a line list when it is an article page of the base; false for any other file.
// Throws for a page of the base that cannot be read or is too short to be one.
bool ReadArticlePage(const QString &address, const QString &programFolder, LineList &page)
{
    if (!IsBasePage(address, programFolder))
        return false;
    page.loadFromFile(address);
    const int n = page.count();
    if (n < kMinimumLines)
        throw StorageError(QStringLiteral("Страница «%1» не является страницей статьи: строк в ней %2, "
                                          "а нужно не меньше %3.")
                               .arg(QDir::toNativeSeparators(address))
                               .arg(n)
                               .arg(kMinimumLines));
    return HasTemplateLayout(page);
}

// Puts the working folder's addresses into the page's four lines; false when they were there.
bool PointAtWorkDir(LineList &page, const QString &workDir)
{
    const QByteArray folder = WorkDirAddress(workDir);
    const QList<PageAddressLine> addresses = PageAddressLines(PageLayoutLineCount(page));
    bool prepared = true;
    for (const PageAddressLine &address : addresses)
        prepared = prepared && page.at(address.line) == folder + address.resource;
    if (prepared)
        return false;
    for (const PageAddressLine &address : addresses)
        page.replace(address.line, folder + address.resource);
    return true;
}

} // namespace

PagePreparation PreparePageFile(const QString &address, const QString &workDir,
                                const QString &programFolder)
{
    // Written back under the name on disk: on a mount that ignores letter case, a write under
    // the spelling of the link would rename the file.
    const QString file = ResolveBasePath(programFolder, address);
    LineList page;
    if (!ReadArticlePage(file, programFolder, page))
        return PagePreparation::NotArticlePage;
    if (!PointAtWorkDir(page, workDir))
        return PagePreparation::AlreadyPrepared;
    // Read again and written back under the lock, so that a filing of this page by another copy
    // cannot come in between. A page prepared already takes no lock: on a network folder that
    // is a file made and removed on the server.
    const PageWriteLock lock(programFolder);
    if (!lock.held())
        return PagePreparation::NotWritten; // shown prepared from memory all the same
    if (!ReadArticlePage(file, programFolder, page))
        return PagePreparation::NotArticlePage;
    if (!PointAtWorkDir(page, workDir))
        return PagePreparation::AlreadyPrepared;
    try {
        WriteBaseFileAtomic(programFolder, file, page.text());
    } catch (const StorageError &) {
        return PagePreparation::NotWritten;
    }
    return PagePreparation::Rewritten;
}

QByteArray PreparedPageBytes(const QString &address, const QString &workDir,
                             const QString &programFolder)
{
    const QString file = ResolveBasePath(programFolder, address);
    const QByteArray bytes = ReadRegularFile(file);
    if (workDir.isEmpty() || !IsBasePage(file, programFolder))
        return bytes;
    LineList page;
    page.setText(bytes);
    if (page.count() < kMinimumLines || !HasTemplateLayout(page))
        return bytes;
    PointAtWorkDir(page, workDir);
    return page.text();
}
