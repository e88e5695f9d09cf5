/*
 * Describes one found page for display: the category entry that leads to it and the body line that
 * holds the phrase. The two lookups fill separate fields of a FoundPage and neither needs the
 * other, so a page without a category can still show its line. Titles and lines are compared as
 * stored Windows-1251 bytes and become QString only for display. FirstHitOfPage takes a path of
 * its own, matching a parsed query against the page's raw bytes and returning a HitContext.
 */
#include "index/foundpage.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "basefs/listing.h"
#include "format/categoryfile.h"
#include "format/inifile.h"
#include "format/linelist.h"
#include "format/pagetemplate.h"
#include "index/pagescan.h"
#include "format/categoryfile.h"
#include "basefs/logging.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const QByteArray kDefaultPagePath = QByteArray(BaseLayout::StoredTemplatePage);
// Characters kept on each side of the phrase, counted in plain text after the markup is gone.
constexpr int kLineContext = 70;

// Compares the text of the paths without asking the disk: "a//b/../c" equals "a/c", but a link and
// its target differ.
bool SamePath(const QString &a, const QString &b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Walks the categories in listing order and stops at the first entry whose path leads to the page,
// so a page listed twice shows one title only. Without a match, found stays as it was.
void FindTitle(const QString &programFolder, const QString &pagePath, FoundPage &found)
{
    // Category entries name their pages the way Windows finds them: in any letter case.
    BasePathResolver resolver(programFolder);
    QByteArrayList categories;
    ListFiles(resolver.inBase(BaseLayout::Categories), QStringLiteral("*.*"), categories);
    for (const QByteArray &category : std::as_const(categories)) {
        try {
            const QString file = resolver.categoryFile(category);
            if (!IsRegularFile(file))
                continue;
            LineList lines;
            lines.loadTextFromFile(file);
            const IniReader ini(file);
            QByteArray title;
            for (const QByteArray &line : lines.lines()) {
                if (!TitleOfLine(line, title))
                    continue;
                // An entry without a "path" key stands for the stored template page, so it matches
                // when that page is the one found.
                const QByteArray stored = ini.readString(title, QByteArrayLiteral("path"), kDefaultPagePath);
                if (SamePath(resolver.stored(stored), pagePath)) {
                    found.title = title;
                    found.category = category;
                    return;
                }
            }
        } catch (const StorageError &error) {
            // A category that cannot be read lists nothing here; its own display reports it.
            LogFallback(lcSearch(), "a category passed over for the found page", error);
        }
    }
}

// "<p>Быстрая <b>зарядка</b>&nbsp;телефона.</p>" -> "Быстрая зарядка телефона."
QString PlainText(const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString text = html;
    // Tags go before the entities are decoded; otherwise a written "&lt;b&gt;" would turn into a
    // tag and vanish. "&amp;" is decoded last, so that "&amp;lt;" ends as "&lt;" and not as "<".
    text.remove(tag);
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text.replace(spaces, QStringLiteral(" ")).trimmed();
}

// Looks for the phrase in the line with its markup, so a hit inside a tag counts too, and the
// plain text kept may then lack the phrase.
void FindLine(const QString &pagePath, const QString &phrase, FoundPage &found)
{
    const QByteArray bytes = ToCp1251(phrase);
    LineList page;
    try {
        page.loadFromFile(pagePath);
    } catch (const StorageError &error) {
        LogFallback(lcSearch(), "no line shown for the found page", error);
        return;
    }
    // The body as the search reads it, so that the line shown is one the search found.
    const PageLines body = SearchedBodyLines(PageLayoutLineCount(page));
    for (int j = body.first; j <= body.last; ++j) {
        if (page.at(j).contains(bytes)) {
            found.line = PlainText(FromCp1251(page.at(j)));
            return;
        }
    }
}

// The part of a long line around the phrase, the phrase in bold.
QString LineWithPhrase(const QString &line, const QString &phrase)
{
    qsizetype at = line.indexOf(phrase);
    QString shown = line;
    QString before, after;
    if (at < 0)
        at = 0;
    // With a phrase of 6 characters at 100 in a line of 300, from is 30 and to is 176, and both
    // ends get an ellipsis. A phrase not found counts as standing at 0, which shows the line's
    // beginning.
    const qsizetype from = qMax<qsizetype>(0, at - kLineContext);
    const qsizetype to = qMin(line.size(), at + phrase.size() + kLineContext);
    if (from > 0)
        before = QStringLiteral("…");
    if (to < line.size())
        after = QStringLiteral("…");
    shown = line.mid(from, to - from);
    const qsizetype inShown = shown.indexOf(phrase);
    if (inShown < 0)
        return before + shown.toHtmlEscaped() + after;
    // The pieces are escaped only after the cut, so no entity is split and the phrase is sought in
    // unescaped text.
    return before + shown.left(inShown).toHtmlEscaped() + QStringLiteral("<b>") + phrase.toHtmlEscaped()
           + QStringLiteral("</b>") + shown.mid(inShown + phrase.size()).toHtmlEscaped() + after;
}

} // namespace

FoundPage DescribeFoundPage(const QString &programFolder, const QString &pagePath, const QString &phrase)
{
    FoundPage found;
    FindTitle(programFolder, pagePath, found);
    FindLine(pagePath, phrase, found);
    return found;
}

QString FoundPageToolTip(const QString &programFolder, const QString &pagePath, const QString &phrase)
{
    const FoundPage found = DescribeFoundPage(programFolder, pagePath, phrase);
    QString tip;
    if (found.title.isEmpty()) {
        const QString relative = QDir(programFolder).relativeFilePath(pagePath);
        tip = QStringLiteral("<b>%1</b><br>Ни одна категория не содержит эту страницу")
                  .arg(ShownPath(relative).toHtmlEscaped());
    } else {
        // Both values go into one arg() call: a "%2" inside a title is then left as it is.
        tip = QStringLiteral("<b>%1</b><br>Категория: %2")
                  .arg(FromCp1251(found.title).toHtmlEscaped(), ShownCategoryName(programFolder, found.category).toHtmlEscaped());
    }
    // LineWithPhrase returns finished HTML; escaping it again would show its bold tags as text.
    if (!found.line.isEmpty())
        tip += QStringLiteral("<br>") + LineWithPhrase(found.line, phrase);
    return tip;
}

HitContext FirstHitOfPage(const QString &pagePath, const SearchQuery &query, const QString &linkFolder)
{
    PageReader reader;
    // Must come before read(): without a link folder the reader refuses every page that is a
    // symbolic link.
    reader.followLinksWithin(linkFolder);
    QString why;
    HitContext hit;
    // An unreadable page gives the same default HitContext as a page without a hit; the reason is
    // dropped.
    if (!reader.read(pagePath, why))
        return hit;
    const PageBody body = PageBodyRange(reader.data(), reader.size());
    BodyMatcher matcher(query);
    if (!matcher.firstHit(reader.data() + body.begin, body.size(), hit))
        hit = HitContext();
    return hit;
}
