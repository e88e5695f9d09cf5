// The compiled-in files: pages in the base depend on the template's exact lines, and the page view
// and the windows depend on the pictures' formats and sizes.

#include "resources/resources.h"
#include "resources/tools/jpegscan.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QtEndian>
#include <QTest>

namespace {

// Gives an empty array when the resource cannot be opened, so a wrong path shows up in the callers
// as a failed check on the content.
QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The template's lines without their CR LF, read up to the NUL as the program reads pages.
QList<QByteArray> templateLines(const QByteArray &page)
{
    // Splitting text that ends in a line end leaves an empty piece after it: the template's 55
    // line ends give 56 pieces, and dropping the last leaves 55, numbered 0 to 54.
    QList<QByteArray> lines = page.left(page.indexOf('\0')).split('\n');
    lines.removeLast();  // after the final line end
    // The last byte is cut without a look at it. This relies on each LF having a CR before it,
    // which pageTemplate_isFixedSizeWithNulAndCrLfLines checks.
    for (QByteArray &line : lines)
        line.chop(1);
    return lines;
}

} // namespace

// Each picture or text is read through the same Res paths the program uses. The _data slots fill
// the rows, and the slot of the same name without _data runs once for each row.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void pageTemplate_isFixedSizeWithNulAndCrLfLines();
    void pageTemplate_addressAndContentLines_data();
    void pageTemplate_addressAndContentLines();
    void stylesheet_hasFixedSizeAndRuleLayout();
    void pagePictures_areProgressiveJpegsOfTheirSize_data();
    void pagePictures_areProgressiveJpegsOfTheirSize();
    void backGlyph_is24BitBitmapOfTwoGlyphsOnMagenta();
    void windowPictures_loadAtTheirSize_data();
    void windowPictures_loadAtTheirSize();
};

void TestResources::pageTemplate_isFixedSizeWithNulAndCrLfLines()
{
    const QByteArray page = readResource(Res::Page);
    // The size comes first because back() must not be called on an empty array; a failed QCOMPARE
    // leaves the function here.
    QCOMPARE(page.size(), 1250);
    QCOMPARE(page.back(), '\0');
    // With the last byte already known to be NUL, a count of one means that no NUL cuts the text
    // short earlier.
    QCOMPARE(page.count('\0'), 1);
    QVERIFY(page.endsWith(QByteArrayLiteral("</html>\r\n").append('\0')));
    // Three equal counts together prove the line ends: 55 pairs use up all 55 LF and all 55 CR, so
    // none stands by itself.
    QCOMPARE(page.count("\r\n"), 55);
    QCOMPARE(page.count('\n'), 55);  // no lone LF
    QCOMPARE(page.count('\r'), 55);  // no lone CR
}

void TestResources::pageTemplate_addressAndContentLines_data()
{
    // Line numbers count from 0, as lines.at() does, so 54 is the last of the 55 lines and 41 is
    // 13 before it.
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("3: stylesheet link opens its href") << 3 << QByteArrayLiteral("<link rel=\"stylesheet\" href=\"");
    QTest::newRow("4: stylesheet address alone") << 4 << QByteArrayLiteral("../css.css");
    QTest::newRow("5: stylesheet link closes") << 5 << QByteArrayLiteral("\" type=\"text/css\">");
    QTest::newRow("10: title row background opens") << 10 << QByteArrayLiteral("    <td width=\"100%\" background=\"");
    QTest::newRow("11: title background address alone") << 11 << QByteArrayLiteral("../images/bg_title.jpg");
    QTest::newRow("12: title picture src opens") << 12 << QByteArrayLiteral("\"><img border=\"0\" alt=\"Mobirum\" src=\"");
    QTest::newRow("13: title picture address alone") << 13 << QByteArrayLiteral("../images/title.jpg");
    QTest::newRow("14: title picture closes") << 14 << QByteArrayLiteral("\" width=\"354\" height=\"136\"></td>");
    // The Cyrillic is given as cp1251 bytes, since the template is compared byte for byte and not
    // as decoded text.
    QTest::newRow("24: article title (cp1251)") << 24 << QByteArrayLiteral("\xc7\xe0\xe3\xee\xeb\xee\xe2\xee\xea \xf1\xf2\xe0\xf2\xfc\xe8");
    QTest::newRow("30: article text (cp1251)") << 30 << QByteArrayLiteral("\xcf\xf0\xee\xe2\xe5\xf0\xea\xe0 \xf2\xe5\xea\xf1\xf2\xe0");
    QTest::newRow("40: bottom row background opens") << 40 << QByteArrayLiteral("    <td width=\"100%\" background=\"");
    QTest::newRow("41: bottom line address alone, 13 lines before the end") << 41 << QByteArrayLiteral("../images/bottom_line.jpg");
    QTest::newRow("42: bottom row closes") << 42 << QByteArrayLiteral("\"></td>");
    QTest::newRow("44: four trailing spaces") << 44 << QByteArrayLiteral("  <tr>    ");
    QTest::newRow("51: one trailing space") << 51 << QByteArrayLiteral("<br> ");
    QTest::newRow("54: last line") << 54 << QByteArrayLiteral("</html>");
}

void TestResources::pageTemplate_addressAndContentLines()
{
    QFETCH(int, line);
    QFETCH(QByteArray, text);
    const QList<QByteArray> lines = templateLines(readResource(Res::Page));
    // Checked before at(), which must not be given an index past the end of the list.
    QCOMPARE(lines.size(), 55);
    QCOMPARE(lines.at(line), text);
}

void TestResources::stylesheet_hasFixedSizeAndRuleLayout()
{
    const QByteArray css = readResource(Res::Css);
    QCOMPARE(css.size(), 940);
    QVERIFY(css.startsWith("BODY {\r\n\tFONT-SIZE: 8pt; FONT-FAMILY: Verdana, Arial, Tahoma, sans-serif;"));
    QVERIFY(css.endsWith("A:hover {\r\n\tCOLOR: #689CF0; TEXT-DECORATION: underline\r\n}\r\n"));
    // One opening and one closing pattern for each rule: equal counts of 15 show that all rules
    // share the same layout, with the first declaration after a tab and the brace on its own line.
    QCOMPARE(css.count(" {\r\n\t"), 15);
    QCOMPARE(css.count("\r\n}\r\n"), 15);
}

void TestResources::pagePictures_areProgressiveJpegsOfTheirSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // The strips are one pixel wide and serve as row backgrounds. This one has the height of the
    // title picture beside it, 136, which the template also writes into the picture's tag.
    QTest::newRow("title row strip") << Res::BgTitle << QSize(1, 136);
    QTest::newRow("title picture") << Res::Title << QSize(354, 136);
    QTest::newRow("bottom row strip") << Res::BottomLine << QSize(1, 11);
}

void TestResources::pagePictures_areProgressiveJpegsOfTheirSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // Progressive coding is looked for in the raw bytes, because the decoded image no longer tells
    // how it was stored.
    QVERIFY(isProgressiveJpeg(readResource(path)));
    QImageReader reader(path);
    // The format is asked before read(), since the reader may have none to report once the image
    // has been taken.
    QCOMPARE(reader.format(), QByteArrayLiteral("jpeg"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
}

void TestResources::backGlyph_is24BitBitmapOfTwoGlyphsOnMagenta()
{
    const QByteArray bmp = readResource(Res::BtnBack);
    QVERIFY(bmp.startsWith("BM"));
    // The bits per pixel stand at offset 28 of a bitmap file: 14 bytes of file header, then 14
    // bytes into the info header.
    QCOMPARE(qFromLittleEndian<quint16>(bmp.constData() + 28), quint16(24));
    const QImage image = QImageReader(Res::BtnBack).read();
    QCOMPARE(image.size(), QSize(32, 16));
    const QRgb magenta = qRgb(255, 0, 255);
    // The picture is two cells of 16 by 16, x from 0 to 15 and from 16 to 31. Two opposite corners
    // of each must be background, and the middles at x 8 and 24 must be glyph.
    for (const QPoint corner : {QPoint(0, 0), QPoint(15, 15), QPoint(16, 0), QPoint(31, 15)})
        QCOMPARE(image.pixel(corner), magenta);
    QVERIFY(image.pixel(8, 8) != magenta);
    QVERIFY(image.pixel(24, 8) != magenta);
}

void TestResources::windowPictures_loadAtTheirSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("program icon") << Res::MainIcon << QSize(32, 32);
    for (const QString &path : Res::programIconPaths()) {
        // The size is read from the file name, between the last hyphen and the next dot: a name
        // ending in "-48.png" gives 48. A name without a number gives 0, and the row then fails.
        const int size = path == Res::MainIcon ? 32 : path.section(QLatin1Char('-'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        QTest::addRow("program icon %d", size) << path << QSize(size, size);
    }
    for (int i = 0; i < Res::ImgCount; ++i)
        QTest::addRow("image list %d", i) << Res::imgPath(i) << QSize(16, 16);
    for (int n = 1; n <= 6; ++n)
        QTest::addRow("markup button %d", n) << Res::speedButtonPath(n) << QSize(16, 16);
}

void TestResources::windowPictures_loadAtTheirSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QImageReader reader(path);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);  // corners show the control behind the picture
}

// Images can be decoded without a GUI application, so the test needs no display; pixmaps would
// need one.
QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
