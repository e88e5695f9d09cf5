// The three rules a phrase is compared by (storage/bodymatch.h): each against a plain reference
// of the rule over the same body lines, on a table of pages, on random pages, and through the
// scan and the body store.

#include "basefs/codepage.h"
#include "common/fixturebase.h"
#include "format/linelist.h"
#include "format/pagetemplate.h"
#include "index/bodymatch.h"
#include "index/bodystore.h"
#include "index/pagepool.h"
#include "index/pagescan.h"
#include "index/pagesearch.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixture;

namespace {

// Each entry is matchCase, then pageTextOnly. The order is tied to the four digits of
// TableRow::expected and to the found counters of the random test, where entries 0 and 1 search
// the source and 2 and 3 the shown text.
const SearchMode kModes[] = {{true, false}, {false, false}, {true, true}, {false, true}};

QString ModeName(const SearchMode &mode)
{
    return QStringLiteral("%1, %2").arg(mode.matchCase ? QStringLiteral("case counts") : QStringLiteral("case aside"),
                                        mode.pageTextOnly ? QStringLiteral("shown text") : QStringLiteral("source"));
}

// ---- the reference: each rule written out the plain way, over the body lines ---------------

QByteArrayList BodyLines(const QByteArray &page)
{
    // The range of lines is taken from the program's own layout functions. The reference is
    // therefore independent in how it compares, but not in where the body starts and ends.
    LineList lines;
    lines.setText(page);
    const PageLines body = SearchedBodyLines(PageLayoutLineCount(lines));
    QByteArrayList found;
    // Both ends belong to the body; a range whose last line is before its first gives an empty
    // list.
    for (int j = body.first; j <= body.last; ++j)
        found << lines.at(j);
    return found;
}

QString Folded(const QString &text)
{
    // Lower case comes first, so that the capital Ё has become ё and one replacement covers both:
    // "ЁМКОСТЬ" and "емкость" both end as "емкость".
    return text.toLower().replace(QChar(0x0451), QChar(0x0435));
}

QString DecodedReferences(const QString &run)
{
    // The groups are the decimal number, the hexadecimal number and the name. A number may lack
    // its semicolon but a name may not, so "&copy 2026" stays as written.
    static const QRegularExpression reference(
        QStringLiteral("&(?:#([0-9]+);?|#[xX]([0-9A-Fa-f]+);?|([A-Za-z][A-Za-z0-9]*);)"));
    QString text;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = reference.globalMatch(run); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        text += run.mid(from, m.capturedStart() - from);
        // Moved on before the name is looked up, so an unknown name copied below is not copied a
        // second time with the text after it.
        from = m.capturedEnd();
        char32_t c = 0;
        if (m.capturedLength(3) > 0) {
            c = CharacterOfEntity(m.captured(3).toLatin1());
            if (c == 0) {
                // A name the program does not know is shown as written: "&foo;" stays "&foo;".
                text += m.captured();
                continue;
            }
        } else {
            bool ok = false;
            const bool hex = m.capturedLength(2) > 0;
            const quint64 value = (hex ? m.captured(2) : m.captured(1)).toULongLong(&ok, hex ? 16 : 10);
            // A number too long for 64 bits fails to convert and is replaced by 0x110000, one past
            // the last Unicode code point, so it is handled as out of range like other numbers
            // that large.
            c = CharacterOfReference(ok ? value : 0x110000);
        }
        text += QString::fromUcs4(&c, 1);
    }
    // The output is not read again, so "&amp;lt;" ends as "&lt;" and not as "<".
    return text + run.mid(from);
}

// Walks the source once, collecting plain characters in run and decoding them when markup or the
// end is reached. Each piece is decoded by itself, so a reference split by a tag is not put
// together: "&<b>amp;</b>" shows as "&amp;".
QString ReferenceShownText(const QString &source)
{
    // Groups 1 and 2 are comments and declarations, 3 the slash of a closing tag, 4 the tag name.
    // Comments are tried first, or one holding ">" would end there. Quoted attribute values are
    // taken whole, so the ">" in a title does not close the tag. Markup left open runs to the end
    // of the source.
    static const QRegularExpression markup(
        QStringLiteral("(<!--.*?(?:-->|\\z))|(<[!?][^>]*(?:>|\\z))"
                       "|<(/?)([A-Za-z][^ \\t\\n\\r\\f/>]*)(?:[ \\t\\n\\r\\f]*=[ \\t\\n\\r\\f]*(?:\"[^\"]*\"|'[^']*')|[^>])*(?:>|\\z)"),
        QRegularExpression::DotMatchesEverythingOption);
    // The text starts and ends with one space, so a phrase with a space at its edge can match at
    // the edge of the body too.
    QString shown = QStringLiteral(" ");
    QString run;
    qsizetype at = 0;
    while (at < source.size()) {
        const QRegularExpressionMatch m = source.at(at) == QLatin1Char('<')
                                              ? markup.match(source, at, QRegularExpression::NormalMatch,
                                                             QRegularExpression::AnchorAtOffsetMatchOption)
                                              : QRegularExpressionMatch();
        // A "<" that opens no markup is ordinary text, as in "a < b", where a space follows it.
        if (!m.hasMatch()) {
            run += source.at(at++);
            continue;
        }
        shown += DecodedReferences(run);
        run.clear();
        at = m.capturedEnd();
        // Empty for comments and declarations, which therefore join what stands around them:
        // "Скры<!-- тайна -->тое" reads "Скрытое".
        const QString name = m.captured(4).toLower();
        if (!name.isEmpty() && BreaksText(name.toLatin1()))
            shown += QLatin1Char(' ');
        // What a script or style element holds is not shown. The position moves to the closing
        // tag, which the next turn reads as markup; without a closing tag the rest of the source
        // is dropped.
        if (m.captured(3).isEmpty() && (name == QLatin1String("script") || name == QLatin1String("style"))) {
            // The name must be followed by a space, a slash, ">" or the end, so "</scripts>" does
            // not close a script.
            const QRegularExpression end(QStringLiteral("</%1(?:[ \\t\\n\\r\\f/>]|\\z)").arg(name),
                                         QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch e = end.match(source, at);
            at = e.hasMatch() ? e.capturedStart() : source.size();
        }
    }
    shown += DecodedReferences(run) + QLatin1Char(' ');
    // The no-break space is listed because "&nbsp;" has been decoded to it by now; a run of mixed
    // spaces becomes a single plain one.
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\n\\r\\f\\x{00A0}]+"));
    return shown.replace(spaces, QStringLiteral(" "));
}

// Brings the phrase to the same spacing as the shown text. Spaces at its ends are kept, shortened
// to one, and still have to match.
QString Spaced(QString phrase)
{
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\n\\r\\f\\x{00A0}]+"));
    return phrase.replace(spaces, QStringLiteral(" "));
}

bool ReferenceHolds(const QByteArray &page, const QString &phrase, const SearchMode &mode)
{
    const QByteArrayList lines = BodyLines(page);
    if (mode.pageTextOnly) {
        // Lines are joined with a line feed, which counts as a space, so a phrase can be found
        // across lines: "Настройки" and "&gt; Экран" on two lines hold "Настройки > Экран".
        const QString shown = ReferenceShownText(FromCp1251(lines.join('\n')));
        const QString wanted = Spaced(phrase);
        if (wanted.isEmpty())
            return false;
        return mode.matchCase ? shown.contains(wanted) : Folded(shown).contains(Folded(wanted));
    }
    bool fits = false;
    const QByteArray bytes = ToCp1251(phrase, &fits);
    // The source is cp1251, so a phrase with a character outside it, such as "→", cannot be there.
    // Lines are compared one at a time, so a phrase with a line break cannot match either.
    if (!fits || bytes.isEmpty() || bytes.contains('\n') || bytes.contains('\r'))
        return false;
    for (const QByteArray &line : lines) {
        if (mode.matchCase ? line.contains(bytes) : Folded(FromCp1251(line)).contains(Folded(phrase)))
            return true;
    }
    return false;
}

// ---- what the program does ------------------------------------------------------------------

bool MatcherHolds(const QByteArray &page, const QString &phrase, const SearchMode &mode)
{
    // The matcher is handed the body's bytes alone, while the scanner below gets the whole page
    // and has to find the body itself; both must give the same answer.
    const PageBody body = PageBodyRange(page.constData(), page.size());
    BodyMatcher matcher(SearchQuery{phrase, mode});
    const bool holds = matcher.holds(page.constData() + body.begin, body.size());
    PageScanner scanner(SearchQuery{phrase, mode});
    if (scanner.textHolds(page.constData(), page.size()) != holds)
        qFatal("the scanner and the matcher differ");
    return holds;
}

QByteArray Page(const QStringList &text)
{
    // The text is placed into the real page template and given CR LF ends, then turned into
    // cp1251, so the body has to be found as in a page on disk. Its title line counts as body.
    QString joined;
    for (const QString &line : templatePage(QStringLiteral("Заголовок"), text))
        joined += line + QStringLiteral("\r\n");
    return cp1251(joined);
}

// The name is the key by which TableRow::page picks the page.
struct TablePage
{
    const char *name;
    QStringList text;
};

// Pages of the table and of the bases below.
QList<TablePage> TablePages()
{
    return {
        {"arrow", {QStringLiteral("<p>Фильтры &rarr; Размывание</p>")}},
        {"across a tag", {QStringLiteral("<p>Нажмите Ctrl+<b>Z</b>, чтобы отменить.</p>")}},
        {"across lines", {QStringLiteral("<p>Меню Настройки"), QStringLiteral("  &gt; Экран</p>")}},
        {"no-break space", {QStringLiteral("<td>10&nbsp;МБ</td><td>&#171;Мобирум&#187; v1.07</td>")}},
        {"yo and case", {QStringLiteral("<p>ЁМКОСТЬ аккумулятора. Ёлка и елка.</p>")}},
        {"attribute", {QStringLiteral("<a href=\"x.html\" title=\"Скрытая подсказка > тут\">ссылка</a>")}},
        {"cells", {QStringLiteral("<table><tr><td>Правый</td><td>Левый</td></tr></table>")}},
        {"comment and script", {QStringLiteral("Скры<!-- тайна -->тое <script>var тайна2 = 1;</script>видно")}},
        {"references", {QStringLiteral("&#150; &#x2014; &amp;lt; &foo; &#0; a < b &copy 2026")}},
        {"line break", {QStringLiteral("Первая<br>Вторая строка")}},
    };
}

struct TableRow
{
    const char *page;
    QString phrase;
    // Exact, case aside in the source, shown text with case, shown text without: '1' found.
    const char *expected;
};

QList<TableRow> TableRows()
{
    // "ёлка и ёлка" against "Ёлка и елка" gets "0101": both fold to "елка и елка", so it is found
    // with case aside in the source and in the shown text, while the two exact rules miss it.
    // "ПравыйЛевый" gets "0000" because the cells are kept apart by a space.
    return {
        {"arrow", QStringLiteral("Фильтры → Размывание"), "0011"},
        {"arrow", QStringLiteral("Фильтры &rarr; Размывание"), "1100"},
        {"arrow", QStringLiteral("фильтры → размывание"), "0001"},
        {"across a tag", QStringLiteral("Ctrl+Z"), "0011"},
        {"across a tag", QStringLiteral("ctrl+z,"), "0001"},
        {"across lines", QStringLiteral("Настройки > Экран"), "0011"},
        {"no-break space", QStringLiteral("10 МБ"), "0011"},
        {"no-break space", QStringLiteral("«Мобирум» v1.07"), "0011"},
        {"yo and case", QStringLiteral("емкость"), "0101"},
        {"yo and case", QStringLiteral("ЁМКОСТЬ"), "1111"},
        {"yo and case", QStringLiteral("ёлка и ёлка"), "0101"},
        {"yo and case", QStringLiteral("Ёлка и елка"), "1111"},
        {"attribute", QStringLiteral("Скрытая подсказка"), "1100"},
        {"attribute", QStringLiteral("ссылка"), "1111"},
        {"cells", QStringLiteral("ПравыйЛевый"), "0000"},
        {"cells", QStringLiteral("Правый Левый"), "0011"},
        {"comment and script", QStringLiteral("Скрытое видно"), "0011"},
        {"comment and script", QStringLiteral("тайна"), "1100"},
        {"references", QStringLiteral("– —"), "0011"},
        {"references", QStringLiteral("&lt;"), "0011"},
        {"references", QStringLiteral("&foo;"), "1111"},
        {"references", QStringLiteral("\uFFFD a < b &copy"), "0011"},
        {"line break", QStringLiteral("ПерваяВторая"), "0000"},
        {"line break", QStringLiteral("Первая Вторая"), "0011"},
        {"line break", QStringLiteral("Заголовок"), "1111"}, // the title's line is body too
    };
}

// Random pages made of pieces that stand for what real pages hold.
QString RandomText(QRandomGenerator &random)
{
    static const QStringList pieces = {
        QStringLiteral("Ёмкость"), QStringLiteral("емкость"), QStringLiteral("ЗАРЯДКА"), QStringLiteral("зарядка"),
        QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral("Ctrl+"), QStringLiteral("Z"),
        QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("<p>"), QStringLiteral("</p>"),
        QStringLiteral("<br>"), QStringLiteral("<span class=\"x\">"), QStringLiteral("</span>"),
        QStringLiteral("<a title=\"зарядка > ёмкость\" href='a.html'>"), QStringLiteral("</a>"),
        QStringLiteral("&nbsp;"), QStringLiteral("&rarr;"), QStringLiteral("&amp;"), QStringLiteral("&lt;"),
        QStringLiteral("&#1025;"), QStringLiteral("&#x451;"), QStringLiteral("&#150;"), QStringLiteral("&bogus;"),
        QStringLiteral("<!-- заметка -->"), QStringLiteral("<td>"), QStringLiteral("a < b"), QStringLiteral("&"),
        QStringLiteral("<script>x = \"<b>\";</script>"), QStringLiteral("<img src=\"p.png\" alt=\"Z\">"),
        QStringLiteral("Е"), QStringLiteral("ё"), QStringLiteral("\u00A0"),
    };
    QString text;
    // The upper bound is left out, so a line has 1 to 13 pieces. They are joined with nothing
    // between, so words, tags and references meet in unplanned ways.
    const int count = int(random.bounded(1, 14));
    for (int i = 0; i < count; ++i)
        text += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
    return text;
}

QString RandomPhrase(QRandomGenerator &random, const QString &from)
{
    static const QStringList phrases = {
        QStringLiteral("ёмкость"), QStringLiteral("Ctrl+Z"), QStringLiteral("зарядка ёмкость"),
        QStringLiteral("→"), QStringLiteral("&amp;"), QStringLiteral("<b>"), QStringLiteral("Е ё"),
        QStringLiteral("– "), QStringLiteral("ЕМКОСТЬ ЗАРЯДКА"), QStringLiteral("a < b"),
    };
    // About half the phrases come from the fixed list, and all of them when the text is shorter
    // than three characters, as the bound taken below would not be positive.
    if (random.bounded(2) == 0 || from.size() < 3)
        return phrases.at(int(random.bounded(qsizetype(phrases.size()))));
    const qsizetype at = random.bounded(from.size() - 2);
    // With 20 characters the start is at most 17, which leaves 3, and the length is then 2 or 3;
    // elsewhere it is up to 12. The cut may fall inside a tag or reference, or across a line end.
    return from.mid(at, random.bounded(2, int(qMin<qsizetype>(12, from.size() - at)) + 1));
}

// A base of the table's pages, each several times, so that the store has segments to search.
QString MakeBase(const QTemporaryDir &dir)
{
    const QString base = dir.path() + QStringLiteral("/base/");
    // The number runs on through the copies, so the 30 pages, ten in each of C0, C1 and C2, all
    // have different names.
    int n = 0;
    for (int copy = 0; copy < 3; ++copy) {
        for (const TablePage &page : TablePages())
            writeBytes(base + QStringLiteral("Articles/C%1/p%2.html").arg(copy).arg(n++), Page(page.text));
    }
    return base;
}

// Reads each page back from the disk and tries it alone, with no index or store, so the order and
// content of the result depend only on the page list and the reference.
QStringList ReferencePages(const QString &base, const QString &phrase, const SearchMode &mode)
{
    QStringList found;
    for (const QString &page : ListPages(base)) {
        if (ReferenceHolds(readBytes(page), phrase, mode))
            found.prepend(page); // the one found last first, as the search lists them
    }
    return found;
}

} // namespace

// The table holds the reference and the matcher to answers written by hand. The random pages then
// lean on the reference where no answer is written, and the last test does the same for whole
// searches over a base.
class TestBodyMatch : public QObject
{
    Q_OBJECT

private slots:
    void everyRuleIsItsReference_data();
    void everyRuleIsItsReference();
    void randomPagesMatchTheReference();
    void shownTextReadsMarkup();
    void firstHitGivesItsContext_data();
    void firstHitGivesItsContext();
    void scanAndStoreFindWhatTheReferenceFinds();
};

void TestBodyMatch::everyRuleIsItsReference_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("expected");
    for (const TableRow &row : TableRows())
        QTest::addRow("%s: %s", row.page, qPrintable(row.phrase))
            << QString::fromLatin1(row.page) << row.phrase << QString::fromLatin1(row.expected);
}

void TestBodyMatch::everyRuleIsItsReference()
{
    QFETCH(QString, page);
    QFETCH(QString, phrase);
    QFETCH(QString, expected);
    QByteArray bytes;
    for (const TablePage &p : TablePages()) {
        if (page == QLatin1String(p.name))
            bytes = Page(p.text);
    }
    // m picks both the rule and its digit. The reference is checked first, so a failure tells a
    // wrong reference or table row from a wrong matcher.
    for (int m = 0; m < 4; ++m) {
        const bool wanted = expected.at(m) == QLatin1Char('1');
        QVERIFY2(ReferenceHolds(bytes, phrase, kModes[m]) == wanted, qPrintable(QStringLiteral("reference, ") + ModeName(kModes[m])));
        QVERIFY2(MatcherHolds(bytes, phrase, kModes[m]) == wanted, qPrintable(ModeName(kModes[m])));
    }
}

void TestBodyMatch::randomPagesMatchTheReference()
{
    // The fixed seed gives the same pages and phrases on each run, so a failure can be repeated.
    QRandomGenerator random(28);
    int found[4] = {};
    for (int i = 0; i < 3000; ++i) {
        QStringList text;
        const int lines = int(random.bounded(1, 4));
        for (int l = 0; l < lines; ++l)
            text << RandomText(random);
        const QByteArray page = Page(text);
        // Cut from the source before the page is made, line feeds included. Such a phrase is never
        // found by the source rules, but the shown text may hold it with a space in that place.
        const QString phrase = RandomPhrase(random, text.join(QLatin1Char('\n')));
        for (int m = 0; m < 4; ++m) {
            const SearchMode &mode = kModes[m];
            const bool holds = MatcherHolds(page, phrase, mode);
            found[m] += holds;
            if (holds != ReferenceHolds(page, phrase, mode))
                QFAIL(qPrintable(QStringLiteral("%1 in «%2», %3").arg(phrase, text.join(QStringLiteral("⏎")), ModeName(mode))));
        }
    }
    // Every rule found some and missed some, and they differ: the pages try what they tell apart.
    for (int m = 0; m < 4; ++m)
        QVERIFY2(found[m] > 300 && found[m] < 2700, qPrintable(QString::number(found[m])));
    // Setting case aside must find more than exact comparison, in the source (0 and 1) and in the
    // shown text (2 and 3).
    QVERIFY(found[0] < found[1] && found[2] < found[3]);
}

void TestBodyMatch::shownTextReadsMarkup()
{
    // The no-break space comes out plain, <b> leaves nothing, <br> leaves a space, and <p> with
    // the end of the text gives the spaces at both ends.
    const QByteArray source = cp1251(QStringLiteral("<p>Нажмите&nbsp;Ctrl+<b>Z</b>,<br>затем &laquo;OK&raquo;"));
    const std::u16string shown = ShownText(source.constData(), source.size());
    QCOMPARE(QString::fromStdU16String(shown), QStringLiteral(" Нажмите Ctrl+Z, затем «OK» "));
    QCOMPARE(CharacterOfEntity("rarr"), char32_t(0x2192));
    // 150 is not taken as the control character of that number but as the dash it is in
    // windows-1252, as browsers do; half of a surrogate pair becomes the replacement character.
    QCOMPARE(CharacterOfReference(150), char32_t(0x2013));
    QCOMPARE(CharacterOfReference(0xD800), char32_t(0xFFFD));
    QVERIFY(BreaksText("td") && BreaksText("br") && !BreaksText("b") && !BreaksText("span"));
}

void TestBodyMatch::firstHitGivesItsContext_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("pageTextOnly");
    QTest::addColumn<QString>("hit");
    QTest::addColumn<QString>("context");
    // The hit is expected in the page's spelling, with its Ё and capital letter, and not in the
    // spelling of the phrase.
    QTest::newRow("source: the line as written")
        << QStringLiteral("<p>Ёмкость <b>батареи</b></p>") << QStringLiteral("емкость") << false
        << QStringLiteral("Ёмкость") << QStringLiteral("<p>Ёмкость <b>батареи</b></p>");
    QTest::newRow("shown text: markup gone")
        << QStringLiteral("<p>Фильтры &rarr; <i>Размывание</i></p>") << QStringLiteral("фильтры → размывание") << true
        << QStringLiteral("Фильтры → Размывание") << QStringLiteral("Фильтры → Размывание");
}

void TestBodyMatch::firstHitGivesItsContext()
{
    QFETCH(QString, line);
    QFETCH(QString, phrase);
    QFETCH(bool, pageTextOnly);
    QFETCH(QString, hit);
    QFETCH(QString, context);
    // A line without the phrase stands before the one that has it, so a context taken simply from
    // the start of the text would not do.
    const QByteArray page = Page({QStringLiteral("<p>Нет здесь</p>"), line});
    const PageBody body = PageBodyRange(page.constData(), page.size());
    BodyMatcher matcher(SearchQuery{phrase, {false, pageTextOnly}});
    HitContext found;
    QVERIFY(matcher.firstHit(page.constData() + body.begin, body.size(), found));
    // The position and length count within found.text, not within the page.
    QCOMPARE(found.text.mid(found.at, found.length), hit);
    QVERIFY2(found.text.contains(context), qPrintable(found.text));
}

// The scan and the store, the store with its trigram index, find for every rule what the
// reference finds, in the same order.
void TestBodyMatch::scanAndStoreFindWhatTheReferenceFinds()
{
    QTemporaryDir dir;
    const QString base = MakeBase(dir);
    // The cache lies beside the base and not in it, so the store's own files cannot turn up among
    // the pages searched.
    BodyStore store(base, dir.path() + QStringLiteral("/cache"), 2);
    store.open({}, 0, 0);
    // The store is filled in the background; searching before it has settled would not try the
    // complete index.
    store.waitUntilSettled();
    QCOMPARE(store.state(), BodyStore::State::Current);
    for (const TableRow &row : TableRows()) {
        for (const SearchMode &mode : kModes) {
            const SearchQuery query{row.phrase, mode};
            // The lists are compared as they are, without sorting, so the order of the pages is
            // part of the test.
            const QStringList expected = ReferencePages(base, row.phrase, mode);
            const QString what = row.phrase + QStringLiteral(", ") + ModeName(mode);
            QVERIFY2(SearchPages(nullptr, BasePages(base), query, PagesFolder(base), 2).found == expected,
                     qPrintable(QStringLiteral("scan: ") + what));
            PageSearch search(&store, BasePages(base), query, PagesFolder(base), 2);
            search.start();
            QVERIFY2(search.wait().found == expected, qPrintable(QStringLiteral("store: ") + what));
            // Makes sure the answer came from the store; a search that had scanned the files
            // instead would give the same list and prove nothing about the index.
            QVERIFY(search.searchedStore());
        }
    }
}

QTEST_GUILESS_MAIN(TestBodyMatch)
#include "tst_bodymatch.moc"
