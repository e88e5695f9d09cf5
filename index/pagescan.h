#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include <sys/stat.h>

// The base search: which pages hold a phrase in their article body.
//
// The body of a page is the lines the page template gives it (SearchedBodyLines in
// format/pagetemplate.h: 17 to n - 23, n without the tail after "</html>"). Lines are those of a
// line list: CR LF, a lone CR and a lone LF each end a line, the text stops at the first NUL,
// and a final line end adds no empty line.

// The page set of a base: every "*.html" at any depth under programFolder + "Articles/" (as
// spelled on disk), as full native paths, in listing order.
QStringList ListPages(const QString &programFolder);

// programFolder + "Articles/": the folder of the page set.
QString PagesFolder(const QString &programFolder);

// Where the body of a page lies in its bytes: from the first byte of line 17 to the first byte
// of the first footer line, so the body's last line keeps its line end. Empty (begin == end)
// for a page without a body. The text ends at the first NUL, so a body never holds one, and a
// phrase without line ends occurs in the body exactly when it occurs within one body line.
struct PageBody
{
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype size() const { return end - begin; }
};
PageBody PageBodyRange(const char *data, qsizetype size);

// Finds one phrase, byte for byte (letter case counts).
class PhraseFinder
{
public:
    explicit PhraseFinder(const QByteArray &phrase);

    const QByteArray &phrase() const { return FPhrase; }
    // A phrase holding a line end or a NUL can never stand within one line of a page's text.
    bool canMatchALine() const { return FCanMatch; }
    // Chooses which byte to look for first from the first text given; later calls do nothing.
    void learnFrom(const char *data, qsizetype size);
    // The first occurrence in [begin, end), or nullptr.
    const char *find(const char *begin, const char *end) const;

private:
    QByteArray FPhrase;
    bool FCanMatch;
    // Position in the phrase of the byte looked for first: of the phrase's bytes, the one
    // rarest in the first text seen (the pages of a base share their template and language).
    // -1 while not chosen, and when even that byte is common: then the general substring search.
    qsizetype FGuard = -1;
    bool FLearnt = false;
};

// Reads page after page into one buffer, so memory stays at the size of the largest page. Only
// regular files are read, never more than their size: a folder, a FIFO or a device named like a
// page is not a page.
class PageReader
{
public:
    PageReader();
    ~PageReader();
    PageReader(const PageReader &) = delete;
    PageReader &operator=(const PageReader &) = delete;

    // A page that is a symbolic link is read only when the link ends at a file inside folder;
    // without this no link is followed.
    void followLinksWithin(const QString &folder);

    // Reads the page whole; for a page that cannot be read, why says why, naming it.
    bool read(const QString &page, QString &why);
    const char *data() const { return FBuffer.data(); }
    qsizetype size() const { return FSize; }
    // The file read, as it was when it was opened; and whether the page was a link to it.
    const struct stat &status() const { return FStatus; }
    bool readThroughLink() const { return FThroughLink; }

    // Asks the system to start reading the page from disk, without waiting for it; nothing is
    // asked for a page that could not be read.
    void prefetch(const QString &page);

private:
    int openPage(const QString &page, QString &why);
    int openLinkedPage(const QString &page, QString &why);
    bool inFolder(const QString &page) const;

    std::vector<char> FBuffer;
    qsizetype FSize = 0;
    struct stat FStatus = {};
    bool FThroughLink = false;
    // The folder of the last page read, kept open: pages of one folder come one after another,
    // and opening a page by its bare name inside it spares walking the whole path again.
    QString FFolder;
    int FFolderFd = -1;
    // The resolved folder links may lead into, with a trailing '/'; empty: no link is followed.
    QByteArray FLinkRoot;
};

// Looks for one phrase in the body of page after page.
class PageScanner
{
public:
    explicit PageScanner(const QByteArray &phrase);

    void followLinksWithin(const QString &folder) { FReader.followLinksWithin(folder); }

    enum class Outcome { Lacks, Holds, Unreadable };
    // Whether the body of the page holds the phrase within one line; for a page that cannot be
    // read, why says why, naming it.
    Outcome check(const QString &page, QString &why);

    void prefetch(const QString &page) { FReader.prefetch(page); }

    // The same, throwing StorageError with the reason when the page cannot be read.
    bool pageHolds(const QString &page);

    // The same test for text in memory.
    bool textHolds(const char *data, qsizetype size);

private:
    PhraseFinder FFinder;
    PageReader FReader;
};

// What checking some pages one after another came to: the pages that hold the phrase, in the
// order they were checked, and those that could not be read, the first of them and why.
struct PagesChecked
{
    QStringList found;
    int unreadable = 0;
    QString firstUnreadable;
    QString whyUnreadable;

    void take(PageScanner::Outcome outcome, const QString &page, const QString &why)
    {
        if (outcome == PageScanner::Outcome::Holds)
            found.append(page);
        if (outcome == PageScanner::Outcome::Unreadable && unreadable++ == 0) {
            firstUnreadable = page;
            whyUnreadable = why;
        }
    }
    bool worthKeeping() const { return !found.isEmpty() || unreadable > 0; }
};
