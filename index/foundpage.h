#pragma once

#include "format/categoryfile.h"

#include <QByteArray>
#include <QString>


// What tells one page found by the base search from another before it is opened: its title
// and category from the category files (when a category lists the page), and the line of its
// body that holds the phrase, as text.
struct FoundPage
{
    QByteArray title;    // empty when no category lists the page
    QByteArray category;
    QString line;        // the body line's text without markup; empty when none holds it
};

// pagePath is the page's full native path. Files that cannot be read are passed over.
FoundPage DescribeFoundPage(const QString &programFolder, const QString &pagePath, const QString &phrase);

// The tooltip of a search result: title, category and the line, with the phrase in bold.
QString FoundPageToolTip(const QString &programFolder, const QString &pagePath, const QString &phrase);
