#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The base search: which pages hold a phrase in their article body.
//
// The body of a page of n lines is lines 17 to n - 23 (counted from 0): the template's header
// rows come before it and its footer after it. A page of fewer than 40 lines has no body.
// Lines are those of a line list: CR LF, a lone CR and a lone LF each end a line, the text
// stops at the first NUL, and a final line end adds no empty line.

// The page set of a base: every "*.html" at any depth under programFolder + "Articles/" (as
// spelled on disk), as full native paths, in listing order.
QStringList ListPages(const QString &programFolder);

// Looks for one phrase, byte for byte (letter case counts), in page after page. Keeps one
// buffer for all pages, so memory stays at the size of the largest page.
class PageScanner
{
public:
    explicit PageScanner(const QByteArray &phrase);
    ~PageScanner();
    PageScanner(const PageScanner &) = delete;
    PageScanner &operator=(const PageScanner &) = delete;

    // Whether the body of the page holds the phrase within one line.
    // Throws StorageError naming the page when it cannot be read.
    bool pageHolds(const QString &page);

    // The same test for text in memory.
    bool textHolds(const char *data, qsizetype size);

private:
    void readPage(const QString &page);
    int openPage(const QString &page);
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
};

// Scans pages in order. Every page found is inserted at position 0 of found, so the page found
// last comes first. progress (when given) hears the number of pages done after each page.
// Returns the number of pages found. Throws StorageError naming the first page that cannot be
// read; found then holds the pages found before it.
int ScanPages(const QStringList &pages, const QByteArray &phrase,
              const std::function<void(int done)> &progress, QStringList &found);
