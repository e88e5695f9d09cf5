#include "index/pagescan.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/descriptor.h"
#include "basefs/errors.h"
#include "format/linescan.h"
#include "basefs/listing.h"
#include "format/pagetemplate.h"

#include <QDir>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Most pages are a few kilobytes; the buffer grows for the rare larger one, and after one much
// larger than any page it goes back, so that memory stays flat over a long search.
constexpr qsizetype kInitialBuffer = 64 * 1024;
constexpr qsizetype kKeptBuffer = 1024 * 1024;
// No page comes near this; a larger file is not read into memory.
constexpr qint64 kMaxPageSize = 64 * 1024 * 1024;
// How much of a page is asked for ahead: all of nearly every page, never much of a huge file.
constexpr off_t kPrefetchBytes = 256 * 1024;
// A guard byte standing on more than one byte in this many makes the search stop too often.
constexpr qsizetype kCommonByteShare = 100;
// Never blocks on a FIFO, never takes a terminal, never follows a link unchecked.
constexpr int kPageOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

// The one place where a page path becomes the bytes the system opens.
QByteArray PathBytes(const QString &path)
{
    return EncodePath(path);
}

QString Shown(const QString &page)
{
    return QDir::toNativeSeparators(page);
}

QString SystemFailure(const char *what, const QString &page, int error)
{
    return QStringLiteral("%1 «%2»: %3.").arg(QString::fromUtf8(what), Shown(page), SystemErrorText(error));
}

} // namespace

QStringList ListPages(const QString &programFolder)
{
    QStringList pages;
    FindFiles(PagesFolder(programFolder), QStringLiteral("*.html"), true, pages);
    return pages;
}

QString PagesFolder(const QString &programFolder)
{
    return ResolveInBase(programFolder, BaseLayout::Articles);
}

namespace {

constexpr int kFirstBodyLine = PageTemplate::FirstSearchedLine;
// The lines after the last body line n - 23: the first of them is where the body ends.
constexpr int kFooterLines = PageTemplate::SearchedLinesBeforeEnd - 1;

} // namespace

// One pass over the lines, keeping the starts of the last kFooterLines of them: the footer begins
// kFooterLines - 1 lines before the page's last row, which is (PageRowCount) the last line
// holding "</html>", or in a page without one the last line that is not of a blank tail.
PageBody PageBodyRange(const char *data, qsizetype size)
{
    const void *nul = std::memchr(data, '\0', size_t(size));
    const qsizetype end = nul ? static_cast<const char *>(nul) - data : size;
    std::array<qsizetype, kFooterLines> recentStarts{};
    qsizetype bodyBegin = 0;
    qsizetype footerBegin = 0;
    qsizetype lastRow = -1;
    const qsizetype htmlEnd = LastHtmlEnd(data, end);
    LineScanner scanner(data, end);
    LineSpan line;
    for (qsizetype i = 0; scanner.next(line); ++i) {
        if (htmlEnd >= 0 && line.start > htmlEnd)
            break; // the tail after the line holding it
        recentStarts[size_t(i % kFooterLines)] = line.start;
        if (i == kFirstBodyLine)
            bodyBegin = line.start;
        if (htmlEnd < 0 && IsPageTailLine(data + line.start, line.end - line.start))
            continue;
        lastRow = i;
        if (i >= kFooterLines - 1)
            footerBegin = recentStarts[size_t((i + 1) % kFooterLines)];
    }
    const PageLines body = SearchedBodyLines(int(lastRow + 1));
    if (body.isEmpty())
        return {};
    Q_ASSERT(body.first == kFirstBodyLine && body.last == lastRow - kFooterLines);
    return {bodyBegin, footerBegin};
}

PhraseFinder::PhraseFinder(const QByteArray &phrase)
    : FPhrase(phrase),
      FCanMatch(!phrase.contains('\r') && !phrase.contains('\n') && !phrase.contains('\0'))
{
}

// "Зарядка от USB" in Russian pages: 'B' stands on about one byte in a thousand, the letters and
// the space on one in ten or more; looking for the 'B' and comparing there is the fastest way.
void PhraseFinder::learnFrom(const char *data, qsizetype size)
{
    if (FLearnt || size == 0)
        return;
    FLearnt = true;
    if (FPhrase.isEmpty())
        return;
    std::array<qsizetype, 256> counts{};
    for (qsizetype i = 0; i < size; ++i)
        ++counts[uchar(data[i])];
    qsizetype rarest = 0;
    for (qsizetype i = 1; i < FPhrase.size(); ++i) {
        if (counts[uchar(FPhrase[i])] < counts[uchar(FPhrase[rarest])])
            rarest = i;
    }
    const bool rareEnough = counts[uchar(FPhrase[rarest])] * kCommonByteShare <= size;
    if (rareEnough || FPhrase.size() == 1)
        FGuard = rarest;
}

const char *PhraseFinder::find(const char *begin, const char *end) const
{
    const qsizetype length = FPhrase.size();
    if (FGuard < 0)
        return static_cast<const char *>(
            memmem(begin, size_t(end - begin), FPhrase.constData(), size_t(length)));

    const char guard = FPhrase[FGuard];
    // Offsets of the guard byte: an occurrence starting at s has it at s + FGuard.
    qsizetype from = FGuard;
    const qsizetype last = (end - begin) - length + FGuard;
    while (from <= last) {
        const void *hit = std::memchr(begin + from, guard, size_t(last - from + 1));
        if (!hit)
            return nullptr;
        const char *start = static_cast<const char *>(hit) - FGuard;
        if (std::memcmp(start, FPhrase.constData(), size_t(length)) == 0)
            return start;
        from = start - begin + FGuard + 1;
    }
    return nullptr;
}

PageReader::PageReader() : FBuffer(size_t(kInitialBuffer))
{
}

PageReader::~PageReader()
{
    if (FFolderFd >= 0)
        ::close(FFolderFd);
}

void PageReader::followLinksWithin(const QString &folder)
{
    char resolved[PATH_MAX];
    FLinkRoot = ::realpath(PathBytes(folder).constData(), resolved) ? QByteArray(resolved) : QByteArray();
    if (!FLinkRoot.isEmpty() && !FLinkRoot.endsWith('/'))
        FLinkRoot += '/';
}

void PageReader::prefetch(const QString &page)
{
    QString why;
    const Descriptor file(openPage(page, why));
    struct stat status;
    if (file.get() >= 0 && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode))
        ::posix_fadvise(file.get(), 0, kPrefetchBytes, POSIX_FADV_WILLNEED);
}

// One open, one fstat and, for a file that does not change while it is read, one read: the whole
// search is a read of every page, so the calls per page are what it costs.
bool PageReader::read(const QString &page, QString &why)
{
    FSize = 0;
    FThroughLink = false;
    if (qsizetype(FBuffer.size()) > kKeptBuffer) {
        FBuffer.resize(size_t(kInitialBuffer));
        FBuffer.shrink_to_fit();
    }
    const Descriptor file(openPage(page, why));
    if (file.get() < 0)
        return false;
    if (::fstat(file.get(), &FStatus) != 0) {
        why = SystemFailure("Не удаётся прочитать файл", page, errno);
        return false;
    }
    if (!S_ISREG(FStatus.st_mode)) {
        why = QStringLiteral("«%1» — не файл.").arg(Shown(page));
        return false;
    }
    if (FStatus.st_size > kMaxPageSize) {
        why = QStringLiteral("Файл «%1» слишком велик для страницы.").arg(Shown(page));
        return false;
    }
    // A page that grows while it is read is read up to its size when opened.
    const qsizetype size = qsizetype(FStatus.st_size);
    if (size >= qsizetype(FBuffer.size()))
        FBuffer.resize(size_t(size) + 1);
    while (FSize < size) {
        const ssize_t got = ::read(file.get(), FBuffer.data() + FSize, size_t(size - FSize));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = SystemFailure("Не удаётся прочитать файл", page, errno);
            return false;
        }
        if (got == 0)
            break;
        FSize += got;
    }
    return true;
}

int PageReader::openPage(const QString &page, QString &why)
{
    if (!inFolder(page)) {
        const qsizetype slash = page.lastIndexOf(QLatin1Char('/'));
        if (FFolderFd >= 0)
            ::close(FFolderFd);
        FFolder = slash > 0 ? page.left(slash) : QString();
        FFolderFd = FFolder.isEmpty() ? -1 : ::open(PathBytes(FFolder).constData(),
                                                     O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // A folder that cannot be opened leaves the page to tell why it cannot be read.
    const int fd = FFolderFd >= 0
                       ? ::openat(FFolderFd, PathBytes(page.mid(FFolder.size() + 1)).constData(), kPageOpenFlags)
                       : ::open(PathBytes(page).constData(), kPageOpenFlags);
    if (fd >= 0)
        return fd;
    if (errno == ELOOP)
        return openLinkedPage(page, why);
    why = SystemFailure("Не удаётся открыть файл", page, errno);
    return -1;
}

// The page is a symbolic link: it is read where the link ends, if that is inside the folder
// links may lead into (a link to /etc/passwd or /dev/zero is no page of the base).
int PageReader::openLinkedPage(const QString &page, QString &why)
{
    FThroughLink = true;
    char resolved[PATH_MAX];
    if (!::realpath(PathBytes(page).constData(), resolved)) {
        why = SystemFailure("Не удаётся открыть файл", page, errno);
        return -1;
    }
    const QByteArray target(resolved);
    if (FLinkRoot.isEmpty() || !target.startsWith(FLinkRoot)) {
        why = QStringLiteral("Ссылка «%1» ведёт за пределы базы.").arg(Shown(page));
        return -1;
    }
    const int fd = ::open(resolved, kPageOpenFlags);
    if (fd < 0)
        why = SystemFailure("Не удаётся открыть файл", page, errno);
    return fd;
}

// Whether page lies under the folder kept open ("Cat/a.html" and "Cat/sub/b.html" do,
// "Cat2/c.html" does not).
bool PageReader::inFolder(const QString &page) const
{
    const qsizetype length = FFolder.size();
    return length > 0 && page.size() > length + 1 && page.at(length) == QLatin1Char('/')
           && page.startsWith(FFolder);
}

PageScanner::PageScanner(const QByteArray &phrase) : FFinder(phrase)
{
}

PageScanner::Outcome PageScanner::check(const QString &page, QString &why)
{
    if (!FReader.read(page, why))
        return Outcome::Unreadable;
    return textHolds(FReader.data(), FReader.size()) ? Outcome::Holds : Outcome::Lacks;
}

bool PageScanner::pageHolds(const QString &page)
{
    QString why;
    const Outcome outcome = check(page, why);
    if (outcome == Outcome::Unreadable)
        throw StorageError(why);
    return outcome == Outcome::Holds;
}

// Most pages do not hold the phrase at all, and for them one pass of the substring search is
// the whole cost; the end of the text (its first NUL) and the lines are looked at only when the
// phrase turns up somewhere in the page.
bool PageScanner::textHolds(const char *data, qsizetype size)
{
    if (!FFinder.canMatchALine())
        return false;
    FFinder.learnFrom(data, size);
    const char *first = FFinder.find(data, data + size);
    if (!first || std::memchr(data, '\0', size_t(first - data)))
        return false;
    const PageBody body = PageBodyRange(data, size);
    // The phrase holds no line end, so any occurrence inside the body lies within one body line.
    const char *bodyEnd = data + body.end;
    const char *from = qMax(first, data + body.begin);
    return body.size() > 0 && from < bodyEnd && FFinder.find(from, bodyEnd) != nullptr;
}
