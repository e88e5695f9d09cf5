#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Pages of the base made to leave the program: a whole category as one book to print, one
// article as a web page to read anywhere.
//
// A whole category as one page to print or to save as a PDF: a contents page with the titles in
// the category's order, then each article from a new page, as the page view shows it (its own
// stylesheet, header and pictures). The page is code page 1251, like the base's pages.

struct BookArticle
{
    QByteArray title; // code page 1251; characters outside it as numeric character references
    QString page; // the page file as found on disk; empty when the entry's page is not there
};

// The articles of the category, in its order. Throws StorageError when its file cannot be read.
QVector<BookArticle> CategoryArticles(const QString &baseFolder, const QByteArray &category);

// The book of the articles under caption. Each article's pictures and links are addressed by
// their full paths, since the articles' folders differ; its header pictures and stylesheet point
// at workDir. A page that cannot be read is named in the book as missing.
QByteArray MakeBook(const QByteArray &caption, const QVector<BookArticle> &articles, const QString &baseFolder,
                    const QString &workDir);

// The article whose page is pageFile as a web page of its own at target: its code page named in
// it, and what it shows (its pictures, the stylesheet and the header pictures of workDir) copied
// into the folder "<target's name>_files" beside it, to which it points. Throws StorageError when
// the page cannot be read or a file cannot be written.
void SaveArticleAsWebPage(const QString &baseFolder, const QString &pageFile, const QString &target,
                          const QString &workDir);
