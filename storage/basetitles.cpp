/*
 * Finds which articles a page file belongs to. ReadBaseArticles gathers the entries of the
 * category files; the BaseTitles constructor puts them into a title index and into lists keyed by
 * page path, which add() keeps up to date. Stored paths and paths found on disk both end in
 * pageKey, since a lookup matches only when both sides are normalised alike.
 */
#include "storage/basetitles.h"

#include "storage/basefile.h"
#include "storage/categoryfile.h"
#include "storage/codepage.h"
#include "storage/listing.h"

#include <QDir>
#include <QSet>

namespace {

QVector<TitleEntry> TitlesOf(const QVector<BaseArticle> &articles)
{
    QVector<TitleEntry> titles;
    titles.reserve(articles.size());
    for (const BaseArticle &article : articles)
        titles.append({article.title, article.category});
    return titles;
}

// A name on disk may be code page 1251 or 866 bytes rather than UTF-8: it is compared as the
// text it stands for, as the category files spell it.
QString TextOfPathOnDisk(const QString &page)
{
    QStringList names = page.split(QLatin1Char('/'));
    // Each name is decoded by itself, as a folder and the file in it may be in different
    // encodings.
    for (QString &name : names)
        name = TextOfFileName(EncodePath(name));
    return names.join(QLatin1Char('/'));
}

// An entry listed twice, in one category, names its page once; the first listed stays first.
void RemoveRepeats(QVector<BaseArticle> &articles)
{
    QSet<std::pair<QByteArray, QByteArray>> seen;
    seen.reserve(articles.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < articles.size(); ++i) {
        if (!seen.contains({articles.at(i).title, articles.at(i).category})) {
            seen.insert({articles.at(i).title, articles.at(i).category});
            // With A, B, A, C the second A is skipped and C moves from 3 to slot 2; the resize
            // then leaves three.
            if (kept != i)
                articles[kept] = std::move(articles[i]);
            ++kept;
        }
    }
    articles.resize(kept);
}

} // namespace

QVector<BaseArticle> ReadBaseArticles(const QString &programFolder, const std::function<bool()> &cancelled)
{
    QVector<BaseArticle> articles;
    // A cancelled walk returns the entries gathered so far. CategoryEntries finishes before the
    // first append, so a file that throws adds nothing.
    VisitCategoryFiles(programFolder, cancelled, [&articles](const QByteArray &category, const QString &file) {
        for (const CategoryEntry &entry : CategoryEntries(file))
            articles.append({entry.title, category, entry.storedPage});
    });
    return articles;
}

BaseTitles::BaseTitles(const QVector<BaseArticle> &articles) : FIndex(TitlesOf(articles))
{
    FByPage.reserve(articles.size());
    for (const BaseArticle &article : articles)
        FByPage[pageKey(FromCp1251(article.storedPage))].append(article);
    // Repeats go in one pass per page, where addPage would scan the list again for each article.
    for (QVector<BaseArticle> &named : FByPage) {
        if (named.size() > 1)
            RemoveRepeats(named);
    }
}

std::optional<BaseArticle> BaseTitles::articleOfPage(const QString &page) const
{
    const QVector<BaseArticle> articles = articlesOfPage(page);
    if (articles.isEmpty())
        return std::nullopt;
    return articles.first();
}

QVector<BaseArticle> BaseTitles::articlesOfPage(const QString &page) const
{
    // An empty page would otherwise be looked up like any other and could match entries stored
    // with an empty path.
    if (page.isEmpty())
        return {};
    return FByPage.value(pageKeyOnDisk(page));
}

void BaseTitles::add(const BaseArticle &article)
{
    FIndex.add({article.title, article.category});
    addPage(article);
}

// A filed article that replaced its own page is listed once.
void BaseTitles::addPage(const BaseArticle &article)
{
    QVector<BaseArticle> &articles = FByPage[pageKey(FromCp1251(article.storedPage))];
    for (const BaseArticle &known : std::as_const(articles)) {
        if (known.title == article.title && known.category == article.category)
            return;
    }
    articles.append(article);
}

QString BaseTitles::pageKey(const QString &page)
{
    QString path = page;
    // Must come before cleanPath, which on Unix takes no backslash for a separator:
    // "Articles\.\a.html" and "Articles/a.html" get one key.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return UpperCaseName(QDir::cleanPath(path));
}

QString BaseTitles::pageKeyOnDisk(const QString &page)
{
    return pageKey(TextOfPathOnDisk(page));
}
