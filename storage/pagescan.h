#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The base search: which pages hold a phrase in their article body.
//
// The body of a page of n lines is lines 17 to n - 23 (counted from 0): the template's header
// rows come before it and its footer after it. A page of fewer than 40 lines has no body.
// Lines are those of a line list: CR LF, a lone CR and a lone LF each end a line, the text
// stops at the first NUL, and a final line end adds no empty line. The tail after "</html>"
// (hand-edited pages have one: PageRowCount in linescan.h) is not counted in n.

// The page set of a base: every "*.html" at any depth under programFolder + "Articles/" (as
// spelled on disk), as full native paths, in listing order.
QStringList ListPages(const QString &programFolder);

// programFolder + "Articles/": the folder of the page set.
QString PagesFolder(const QString &programFolder);

// Looks for one phrase, byte for byte (letter case counts), in page after page. Keeps one
// buffer for all pages, so memory stays at the size of the largest page. Only regular files are
// read, never more than their size: a folder, a FIFO or a device named like a page is not a page.
class PageScanner
{
public:
    explicit PageScanner(const QByteArray &phrase);
    ~PageScanner();
    PageScanner(const PageScanner &) = delete;
    PageScanner &operator=(const PageScanner &) = delete;

    // A page that is a symbolic link is read only when the link ends at a file inside folder;
    // without this no link is followed.
    void followLinksWithin(const QString &folder);

    enum class Outcome { Lacks, Holds, Unreadable };
    // Whether the body of the page holds the phrase within one line; for a page that cannot be
    // read, why says why, naming it.
    Outcome check(const QString &page, QString &why);

    // Asks the system to start reading the page from disk, without waiting for it; nothing is
    // asked for a page that could not be read.
    void prefetch(const QString &page);

    // The same, throwing StorageError with the reason when the page cannot be read.
    bool pageHolds(const QString &page);

    // The same test for text in memory.
    bool textHolds(const char *data, qsizetype size);

private:
    bool readPage(const QString &page, QString &why);
    int openPage(const QString &page, QString &why);
    int openLinkedPage(const QString &page, QString &why);
    bool inFolder(const QString &page) const;
    void chooseGuard(const char *data, qsizetype size);
    const char *find(const char *begin, const char *end) const;

    QByteArray FPhrase;
    // A phrase holding a line end can never stand within one line.
    bool FCanMatch;
    // Position in the phrase of the byte looked for first: of the phrase's bytes, the one
    // rarest in the first page read (the pages of a base share their template and language).
    // -1 while not chosen, and when even that byte is common: then the general substring search.
    qsizetype FGuard = -1;
    bool FGuardChosen = false;
    std::vector<char> FBuffer;
    qsizetype FSize = 0;
    std::vector<qsizetype> FLineStarts;
    // The folder of the last page read, kept open: pages of one folder come one after another,
    // and opening a page by its bare name inside it spares walking the whole path again.
    QString FFolder;
    int FFolderFd = -1;
    // The resolved folder links may lead into, with a trailing '/'; empty: no link is followed.
    QByteArray FLinkRoot;
};
