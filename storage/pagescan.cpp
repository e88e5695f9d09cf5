#include "storage/pagescan.h"

#include "storage/basefile.h"
#include "storage/basepath.h"
#include "storage/errors.h"
#include "storage/linescan.h"
#include "storage/listing.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <string.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFirstBodyLine = 17;
// The footer: the lines after the last body line n - 23.
constexpr int kFooterLines = 22;
constexpr int kMinimumLines = kFirstBodyLine + 1 + kFooterLines;
// Most pages are a few kilobytes; the buffer grows for the rare larger one and stays grown.
constexpr qsizetype kInitialBuffer = 64 * 1024;
// A guard byte standing on more than one byte in this many makes the search stop too often.
constexpr qsizetype kCommonByteShare = 100;

[[noreturn]] void ThrowPageError(const char *what, const QString &page, int error)
{
    throw StorageError(QStringLiteral("%1 \"%2\". %3")
                           .arg(QLatin1String(what), QDir::toNativeSeparators(page),
                                qt_error_string(error)));
}

// Closes the page also when reading it fails.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : FFd(fd) {}
    ~FileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return FFd; }

private:
    int FFd;
};

} // namespace

QStringList ListPages(const QString &programFolder)
{
    QStringList pages;
    FindFiles(ResolveInBase(programFolder, QStringLiteral("Articles/")), QStringLiteral("*.html"),
              true, pages);
    return pages;
}

PageScanner::PageScanner(const QByteArray &phrase)
    : FPhrase(phrase),
      FCanMatch(!phrase.contains('\r') && !phrase.contains('\n') && !phrase.contains('\0')),
      FBuffer(size_t(kInitialBuffer))
{
}

PageScanner::~PageScanner()
{
    if (FFolderFd >= 0)
        ::close(FFolderFd);
}

bool PageScanner::pageHolds(const QString &page)
{
    readPage(page);
    return textHolds(FBuffer.data(), FSize);
}

// One open and, for a file that does not change while it is read, one read: the whole search
// is a read of every page, so the calls per page are what it costs.
void PageScanner::readPage(const QString &page)
{
    FSize = 0;
    const FileDescriptor file(openPage(page));
    if (file.get() < 0)
        ThrowPageError("Cannot open file", page, errno);
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        ThrowPageError("Cannot read file", page, errno);
    const qsizetype expected = S_ISREG(status.st_mode) ? qsizetype(status.st_size) : -1;
    if (expected >= qsizetype(FBuffer.size()))
        FBuffer.resize(size_t(expected) + 1);

    for (;;) {
        if (FSize == qsizetype(FBuffer.size()))
            FBuffer.resize(FBuffer.size() * 2);
        const ssize_t got = ::read(file.get(), FBuffer.data() + FSize, FBuffer.size() - size_t(FSize));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowPageError("Cannot read file", page, errno);
        }
        if (got == 0)
            break;
        FSize += got;
        if (FSize == expected)
            break;
    }
}

int PageScanner::openPage(const QString &page)
{
    if (!inFolder(page)) {
        const qsizetype slash = page.lastIndexOf(QLatin1Char('/'));
        if (FFolderFd >= 0)
            ::close(FFolderFd);
        FFolder = slash > 0 ? page.left(slash) : QString();
        FFolderFd = FFolder.isEmpty() ? -1 : ::open(EncodePath(FFolder).constData(),
                                                     O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (FFolderFd >= 0)
        return ::openat(FFolderFd, EncodePath(page.mid(FFolder.size() + 1)).constData(),
                        O_RDONLY | O_CLOEXEC);
    // A folder that cannot be opened leaves the page to tell why it cannot be read.
    return ::open(EncodePath(page).constData(), O_RDONLY | O_CLOEXEC);
}

// Whether page lies under the folder kept open ("Cat/a.html" and "Cat/sub/b.html" do,
// "Cat2/c.html" does not).
bool PageScanner::inFolder(const QString &page) const
{
    const qsizetype length = FFolder.size();
    return length > 0 && page.size() > length + 1 && page.at(length) == QLatin1Char('/')
           && page.startsWith(FFolder);
}

// "Зарядка от USB" in Russian pages: 'B' stands on about one byte in a thousand, the letters and
// the space on one in ten or more; looking for the 'B' and comparing there is the fastest way.
void PageScanner::chooseGuard(const char *data, qsizetype size)
{
    FGuardChosen = true;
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

const char *PageScanner::find(const char *begin, const char *end) const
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

// Most pages do not hold the phrase at all, and for them one pass of the substring search is
// the whole cost; the end of the text (its first NUL) and the lines are looked at only when the
// phrase turns up somewhere in the page.
bool PageScanner::textHolds(const char *data, qsizetype size)
{
    if (!FCanMatch)
        return false;
    if (!FGuardChosen && size > 0)
        chooseGuard(data, size);
    const char *first = find(data, data + size);
    if (!first || std::memchr(data, '\0', size_t(first - data)))
        return false;
    const void *nul = std::memchr(first, '\0', size_t(data + size - first));
    const char *end = nul ? static_cast<const char *>(nul) : data + size;

    FLineStarts.clear();
    LineScanner scanner(data, end - data);
    LineSpan line;
    while (scanner.next(line))
        FLineStarts.push_back(line.start);
    const qsizetype lines = qsizetype(FLineStarts.size());
    if (lines < kMinimumLines)
        return false;

    // The phrase holds no line end, so any occurrence inside the body lies within one body line.
    const char *bodyBegin = data + FLineStarts[kFirstBodyLine];
    const char *bodyEnd = data + FLineStarts[size_t(lines - kFooterLines)];
    const char *from = qMax(first, bodyBegin);
    return from < bodyEnd && find(from, bodyEnd) != nullptr;
}

int ScanPages(const QStringList &pages, const QByteArray &phrase,
              const std::function<void(int done)> &progress, QStringList &found)
{
    PageScanner scanner(phrase);
    int count = 0;
    int done = 0;
    for (const QString &page : pages) {
        if (scanner.pageHolds(page)) {
            found.prepend(page);
            ++count;
        }
        ++done;
        if (progress)
            progress(done);
    }
    return count;
}
