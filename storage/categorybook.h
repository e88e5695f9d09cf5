#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// A whole category as one page to print or to save as a PDF: a contents page with the titles in
// the category's order, then each article from a new page, as the page view shows it (its own
// stylesheet, header and pictures). The page is code page 1251, like the base's pages.

struct BookArticle
{
    QByteArray title;
    QString page; // the page file as found on disk; empty when the entry's page is not there
};

// The articles of the category, in its order. Throws StorageError when its file cannot be read.
QVector<BookArticle> CategoryArticles(const QString &baseFolder, const QByteArray &category);

// The book of the articles under caption. Each article's pictures and links are addressed by
// their full paths, since the articles' folders differ; its header pictures and stylesheet point
// at workDir. A page that cannot be read is named in the book as missing.
QByteArray MakeBook(const QByteArray &caption, const QVector<BookArticle> &articles, const QString &baseFolder,
                    const QString &workDir);
