#include "filing/pageprep.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/basewrite.h"
#include "basefs/errors.h"
#include "filing/filinglock.h"
#include "format/linelist.h"
#include "format/linescan.h"
#include "format/pagetemplate.h"
#include "basefs/logging.h"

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

// The page as a line list when it is an article page of the base (its bytes in bytes); false
// for any other file. Throws for a page of the base that cannot be read or is too short to be one.
bool ReadArticlePage(const QString &address, const QString &programFolder, QByteArray &bytes, LineList &page)
{
    if (!IsBasePage(address, programFolder))
        return false;
    bytes = ReadRegularFile(address);
    page.setText(bytes);
    const int n = page.count();
    if (n < kMinimumLines)
        throw StorageError(QStringLiteral("Страница «%1» не является страницей статьи: строк в ней %2, "
                                          "а нужно не меньше %3.")
                               .arg(QDir::toNativeSeparators(address))
                               .arg(n)
                               .arg(kMinimumLines));
    return HasTemplateLayout(page);
}

using LineTexts = QList<std::pair<int, QByteArray>>; // line number, its text; in line order

// The four lines with the working folder's addresses.
LineTexts WorkDirAddressLines(const LineList &page, const QString &workDir)
{
    const QByteArray folder = WorkDirAddress(workDir);
    LineTexts lines;
    for (const PageAddressLine &address : PageAddressLines(PageLayoutLineCount(page)))
        lines.append({address.line, folder + address.resource});
    return lines;
}

bool HoldsLines(const LineList &page, const LineTexts &lines)
{
    for (const auto &[line, text] : lines) {
        if (page.at(line) != text)
            return false;
    }
    return true;
}

// The page's bytes with those lines put in and every other byte as it was: the line ends, a
// last line without one, whatever follows a NUL (the line list stops there, the file does not).
QByteArray WithLines(const QByteArray &bytes, const LineTexts &lines)
{
    QByteArray result;
    result.reserve(bytes.size() + 1024);
    LineScanner scanner(bytes.constData(), bytes.size());
    LineSpan span;
    qsizetype copied = 0;
    int number = 0;
    for (const auto &[line, text] : lines) {
        while (number <= line && scanner.next(span))
            ++number;
        if (number != line + 1)
            break; // not there: the lines come from this very page, so never the case
        result.append(bytes.constData() + copied, span.start - copied);
        result.append(text);
        copied = span.end;
    }
    result.append(bytes.constData() + copied, bytes.size() - copied);
    return result;
}

} // namespace

PagePreparation PreparePageFile(const QString &address, const QString &workDir,
                                const QString &programFolder)
{
    // Written back under the name on disk: on a mount that ignores letter case, a write under
    // the spelling of the link would rename the file.
    const QString file = ResolveBasePath(programFolder, address);
    if (IsBasePage(file, programFolder) && !IsRegularFile(file))
        return PagePreparation::NotThere;
    QByteArray bytes;
    LineList page;
    if (!ReadArticlePage(file, programFolder, bytes, page))
        return PagePreparation::NotArticlePage;
    LineTexts addresses = WorkDirAddressLines(page, workDir);
    if (HoldsLines(page, addresses))
        return PagePreparation::AlreadyPrepared;
    // Read again and written back under the lock, so that a filing of this page by another copy
    // cannot come in between. A page prepared already takes no lock: on a network folder that
    // is a file made and removed on the server.
    const PageWriteLock lock(programFolder);
    if (!lock.held())
        return PagePreparation::NotWritten; // shown prepared from memory all the same
    if (!ReadArticlePage(file, programFolder, bytes, page))
        return PagePreparation::NotArticlePage;
    addresses = WorkDirAddressLines(page, workDir);
    if (HoldsLines(page, addresses))
        return PagePreparation::AlreadyPrepared;
    try {
        const KeptListingAcrossReplace listing(file);
        WriteBaseFileAtomic(programFolder, file, WithLines(bytes, addresses));
        listing.replaced();
    } catch (const StorageError &error) {
        LogFallback(lcFiling(), "the page shown as it is, not rewritten", error);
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
    return WithLines(bytes, WorkDirAddressLines(page, workDir));
}
