/*
 * Turns articles of a base into web pages that work outside the program's normal page display: one
 * book of a whole category, or a single saved page with its pictures beside it. Both ways start
 * from PreparedPageBytes and rewrite the relative src and href values through WithAddresses, which
 * takes the rule for a new address as a function. The book keeps pointing at files in their own
 * folders by full address, while the saved page gets copies in a folder of its own. Text stays in
 * windows-1251 bytes throughout.
 */
#include "filing/pageexport.h"

#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "format/categoryfile.h"
#include "basefs/errors.h"
#include "format/inifile.h"
#include "filing/pageprep.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <functional>

namespace {

// Text as HTML; a numeric character reference (a character outside 1251) stays one.
QByteArray Escaped(const QByteArray &text)
{
    // The ampersand goes first, or it would escape the ampersands that the next replacements bring
    // in. "A & B &#1123;" becomes "A &amp; B &#1123;", while a named entity in the text is escaped
    // and shows literally.
    static const QRegularExpression ampersand(QStringLiteral("&(?!#[0-9]+;)"));
    QString escaped = QString::fromLatin1(text);
    escaped.replace(ampersand, QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;")).replace(QLatin1Char('>'), QStringLiteral("&gt;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return escaped.toLatin1();
}

// What stands between <body …> and </body>; the whole page when it has no body.
QByteArray BodyOf(const QByteArray &page)
{
    static const QRegularExpression open(QStringLiteral("<body[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QString latin = QString::fromLatin1(page); // one character a byte: positions stay
    const QRegularExpressionMatch start = open.match(latin);
    const qsizetype from = start.hasMatch() ? start.capturedEnd() : 0;
    qsizetype to = latin.lastIndexOf(QStringLiteral("</body"), -1, Qt::CaseInsensitive);
    // Without a closing tag the search gives -1, which is below any start, so the rest of the page
    // is taken.
    if (to < from)
        to = page.size();
    return page.mid(from, to - from);
}

// Relative addresses of src and href ("foto.jpg", "../Uhod/b.html") as changed by into; an empty
// result leaves the address as it is.
QByteArray WithAddresses(const QByteArray &body, const std::function<QByteArray(const QByteArray &)> &into)
{
    static const QRegularExpression attribute(
        QStringLiteral("(\\b(?:src|href)\\s*=\\s*)(\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression absolute(QStringLiteral("^(?:[a-zA-Z][a-zA-Z0-9+.-]*:|/|#|\\\\)"));
    const QString latin = QString::fromLatin1(body); // one character a byte: positions stay
    QString result;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = attribute.globalMatch(latin); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Groups 3, 4 and 5 hold the double-quoted, single-quoted and bare forms of the value.
        // Only one takes part in a match, and the others report a start of -1.
        int group = 3;
        while (group < 5 && match.capturedStart(group) < 0)
            ++group;
        // The page template puts the addresses it points at the working folder on lines of their
        // own: the line ends around them are no part of the address.
        const QString value = match.captured(group).trimmed();
        // Addresses with a scheme, from the root, or within the page ("#part") do not depend on
        // the page's folder. Skipping leaves the position alone, so the untouched text is copied
        // along with the next piece.
        if (value.isEmpty() || absolute.match(value).hasMatch())
            continue;
        const QByteArray changed = into(value.toLatin1());
        if (changed.isEmpty())
            continue;
        result += latin.mid(at, match.capturedStart(0) - at);
        // The new value is always put in double quotes, whatever it had: src=foto.jpg with the
        // folder address "X/" becomes src="X/foto.jpg".
        result += match.captured(1) + QLatin1Char('"') + QString::fromLatin1(changed) + QLatin1Char('"');
        at = match.capturedEnd(0);
    }
    result += latin.mid(at);
    return result.toLatin1();
}

// In the book the articles' folders differ: their addresses become full paths, which the page
// view serves as it serves the folder.
QByteArray WithFullAddresses(const QByteArray &body, const QByteArray &folderAddress)
{
    return WithAddresses(body, [&folderAddress](const QByteArray &value) { return folderAddress + value; });
}

// The bytes are windows-1251 and a saved page has no program around it to say so. The tag goes
// right after the opening head tag, ahead of the title and any other text, or before everything
// when the page has no head.
QByteArray WithCodePageNamed(const QByteArray &page)
{
    static const QByteArray meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
    static const QRegularExpression head(QStringLiteral("<head[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(QString::fromLatin1(page));
    if (!match.hasMatch())
        return meta + "\r\n" + page;
    return page.left(match.capturedEnd()) + "\r\n" + meta + page.mid(match.capturedEnd());
}

} // namespace

// Keeps the order ReadCategoryTitles gives. An entry without a path still gets its place, with an
// empty page, and MakeBook then prints a notice under its title.
QVector<BookArticle> CategoryArticles(const QString &baseFolder, const QByteArray &category)
{
    const QString file = ResolveCategoryFile(baseFolder, category);
    const IniReader entries(file);
    QVector<BookArticle> articles;
    for (const QByteArray &title : ReadCategoryTitles(file)) {
        const QByteArray stored = entries.readString(title, "path", QByteArray());
        const QString page = stored.isEmpty() ? QString() : ResolveStoredPath(baseFolder, stored);
        articles.append({title, page});
    }
    return articles;
}

QByteArray MakeBook(const QByteArray &caption, const QVector<BookArticle> &articles, const QString &baseFolder,
                    const QString &workDir)
{
    // BodyOf drops each article's own head, so the book links the stylesheet itself, once for all
    // articles.
    const QByteArray resources = WorkDirAddress(workDir);
    QByteArray book = "<html><head><title>" + Escaped(caption) + "</title>\r\n"
                      "<link rel=\"stylesheet\" href=\"" + resources + "css.css\">\r\n"
                      "<style>.book-article { break-before: page; } .book-contents li { margin: 0.3em 0; }"
                      " .book-missing { color: #a00; }</style></head>\r\n<body>\r\n"
                      "<div class=\"book-contents\"><h1>" + Escaped(caption) + "</h1>\r\n"
                      "<p>\xD1\xEE\xE4\xE5\xF0\xE6\xE0\xED\xE8\xE5</p>\r\n<ol>\r\n"; // «Содержание»
    // The anchor number is the index plus one, here and in the loop below; the two must agree or
    // the contents lead nowhere.
    for (int i = 0; i < articles.size(); ++i)
        book += "<li><a href=\"#article-" + QByteArray::number(i + 1) + "\">" + Escaped(articles.at(i).title) + "</a></li>\r\n";
    book += "</ol></div>\r\n";
    for (int i = 0; i < articles.size(); ++i) {
        const BookArticle &article = articles.at(i);
        book += "<div class=\"book-article\" id=\"article-" + QByteArray::number(i + 1) + "\">\r\n";
        QByteArray body;
        try {
            // A page that cannot be read costs the book only that article: the error ends as an
            // empty body, handled like an entry without a page.
            if (!article.page.isEmpty())
                body = PreparedPageBytes(article.page, workDir, baseFolder);
        } catch (const StorageError &) {
            body.clear();
        }
        if (body.isEmpty()) {
            book += "<h2>" + Escaped(article.title) + "</h2><p class=\"book-missing\">"
                    "\xD1\xF2\xF0\xE0\xED\xE8\xF6\xE0 \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xE0.</p>"; // «Страница не найдена.»
        } else {
            // The last slash is kept, since addresses are simply appended: "../Uhod/b.html" on a
            // page in Articles/Sad/ becomes ".../Articles/Sad/../Uhod/b.html".
            const QString folder = article.page.left(article.page.lastIndexOf(QLatin1Char('/')) + 1);
            book += WithFullAddresses(BodyOf(body), WorkDirAddress(folder));
        }
        book += "\r\n</div>\r\n";
    }
    book += "</body></html>\r\n";
    return book;
}

void SaveArticleAsWebPage(const QString &baseFolder, const QString &pageFile, const QString &target,
                          const QString &workDir)
{
    // Prepared before anything is created, so a page that cannot be read leaves no folder behind.
    QByteArray page = PreparedPageBytes(pageFile, workDir, baseFolder);
    const QFileInfo saved(target);
    // Only the last suffix is dropped: "Uhod.v2.html" gets the folder "Uhod.v2_files".
    const QString filesName = saved.completeBaseName() + QStringLiteral("_files");
    const QString files = saved.absolutePath() + QLatin1Char('/') + filesName + QLatin1Char('/');
    const QByteArray filesAddress = QUrl::toPercentEncoding(filesName) + '/';
    if (!QDir().mkpath(files))
        throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(files)));
    // The stylesheet and the header pictures, from the working folder.
    const QByteArray resources = WorkDirAddress(workDir);
    // Copies only files whose full address occurs in the page. File names are appended directly to
    // workDir, so it must end with a slash.
    for (const QString &name : QDir(workDir).entryList(QDir::Files)) {
        if (page.contains(resources + name.toUtf8()))
            CopyFileAtomic(workDir + name, files + name);
    }
    // Must follow the loop above, which finds the files by the old address. The new addresses
    // contain a slash, so the picture step below leaves them alone.
    page.replace(resources, filesAddress);
    // The pictures beside the page that it shows by their bare names.
    BasePathResolver base(WithTrailingSlash(baseFolder));
    const QString folder = pageFile.left(pageFile.lastIndexOf(QLatin1Char('/')) + 1);
    page = WithAddresses(page, [&](const QByteArray &value) -> QByteArray {
        const QString name = FromCp1251(QByteArray::fromPercentEncoding(value));
        // Only bare names are handled: an address leading into another folder stays as written,
        // and an empty result tells WithAddresses so.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.')))
            return QByteArray();
        const QString picture = base.resolve(folder + FileNameFromCp1251(ToCp1251(name)));
        // Links to other articles are not followed, so saving one page never pulls in its
        // neighbours.
        if (!IsRegularFile(picture) || picture.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive))
            return QByteArray();
        CopyFileAtomic(picture, files + name);
        // The file keeps its plain name on disk and only the address is encoded: "foto 1.jpg" is
        // referred to as "Uhod_files/foto%201.jpg".
        return filesAddress + QUrl::toPercentEncoding(name);
    });
    // The page is written last, so when a copy throws, the target is not touched, though files
    // already copied remain.
    WriteFileAtomic(target, WithCodePageNamed(page));
}
