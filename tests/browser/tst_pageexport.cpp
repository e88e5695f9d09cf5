/*
 * Builds small article bases on disk, exports them and inspects the files that come out. The two
 * PDF tests hand CategoryPrinting a fixed A5 layout, wait for its finished signal and only then
 * run pdftotext and pdfimages on the result, so both tools must be found by name on the machine
 * running the tests. The web page test calls SaveArticleAsWebPage and reads the output as soon as
 * it returns. Each test makes its own base and output directory, so the tests share no state.
 */
#include "browser/categoryprint.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "core/basecontroller.h"
#include "filing/pageexport.h"
#include "filing/pageprep.h"
#include "core/readerstate.h"
#include "format/workdir.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

using namespace Fixture;

// Pages leaving the program: «Печать категории…» into a PDF, read back with poppler's tools,
// and «Сохранить статью как…» a web page with its pictures.
class TestPageExport : public QObject
{
    Q_OBJECT

private slots:
    void categoryPdf_contentsThenEachArticleFromANewPage_inTheCategorysOrder();
    void bookmarksPdf_theBookmarksInTheirOrder();
    void webPage_readsAnywhere_withItsPicturesAndStylesheet();
};

namespace {

// A tool that can't start or overruns the minute gives a bracketed message instead of output. No
// page or image pattern matches it, so the calling check fails, and where that check prints the
// text the cause is shown.
QString PdfTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("(%1 failed: %2)").arg(tool, process.errorString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString &pdf)
{
    // The final "-" sends the text to standard output, and the forced UTF-8 matches the decoding
    // in PdfTool. pdftotext ends each page with a form feed, which is what the callers split on.
    return PdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
}

// The first page (from 0) whose text holds what.
int PageOf(const QStringList &pages, const QString &what)
{
    for (int i = 0; i < pages.size(); ++i) {
        // A phrase may wrap on the narrow page, so line breaks count as spaces. The replacement
        // works on a copy because replace() changes the string in place.
        if (QString(pages.at(i)).replace(QLatin1Char('\n'), QLatin1Char(' ')).contains(what))
            return i;
    }
    // Callers need no separate test for absent text: -1 fails their "greater than the previous
    // page" comparisons.
    return -1;
}

} // namespace

void TestPageExport::categoryPdf_contentsThenEachArticleFromANewPage_inTheCategorysOrder()
{
    TemporaryBase base;
    // Net.html is listed but never written, to exercise a missing article in the middle of the
    // run. The last entry lives in another folder, so the order can't come from a folder listing.
    base.category(QStringLiteral("Уход"), {QStringLiteral("[Как почистить экран]"), QStringLiteral("path=Articles\\Uhod\\Ekran.html"),
                                           QStringLiteral("[Зарядка ночью]"), QStringLiteral("path=Articles\\Uhod\\Noch.html"),
                                           QStringLiteral("[Пропавшая статья]"), QStringLiteral("path=Articles\\Uhod\\Net.html"),
                                           QStringLiteral("[Батарея зимой]"), QStringLiteral("path=Articles\\Akb\\Zima.html")});
    base.page(QStringLiteral("Articles/Uhod/Ekran.html"), QStringLiteral("Как почистить экран"),
              {QStringLiteral("Мягкой тряпочкой <img src=\"foto.png\"> и без спирта.")});
    base.page(QStringLiteral("Articles/Uhod/Noch.html"), QStringLiteral("Зарядка ночью"), {QStringLiteral("Можно, если зарядник родной.")});
    base.page(QStringLiteral("Articles/Akb/Zima.html"), QStringLiteral("Батарея зимой"), {QStringLiteral("Держите телефон в тепле.")});
    // The odd size is the picture's fingerprint: pdfimages reports width and height, and 40 x 30
    // is searched for below.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(base.path(QStringLiteral("Articles/Uhod/foto.png")), "PNG"));

    BaseController controller(base.folder());
    QWidget owner;
    CategoryPrinting printing(&controller, &owner);
    QStringList told;
    printing.tell = [&told](const QString &message) { told << message; };
    // The spy has to be connected before the export starts. Its wait() counts only signals emitted
    // while waiting, so the test also relies on finished arriving through the event loop.
    QSignalSpy finished(&printing, &CategoryPrinting::finished);
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/Уход.pdf");
    printing.SaveCategoryAsPdf(cp1251(QStringLiteral("Уход")), pdf,
                               QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    QVERIFY(finished.wait(60000));
    QVERIFY(finished.last().at(1).toBool());
    QCOMPARE(told.size(), 1);
    QVERIFY(told.first().contains(pdf));
    // The article's own picture came along from its folder (40 x 30), and the header picture the
    // template addresses on a line of its own (354 x 136), on every article's page.
    const QString images = PdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // pdfimages numbers pages from 1: the contents take page 1 and the four articles pages 2 to 5.
    // Page 4 is left out because it stands for the missing article. The pattern reads a row as
    // page, image number, type, width, height.
    for (const int page : {2, 3, 5})
        QVERIFY2(QRegularExpression(QStringLiteral("\\n\\s*%1\\s+\\d+\\s+image\\s+354\\s+136\\s").arg(page)).match(images).hasMatch(), qPrintable(images));
    QVERIFY2(QRegularExpression(QStringLiteral("\\n\\s*2\\s+\\d+\\s+image\\s+40\\s+30\\s")).match(images).hasMatch(), qPrintable(images));

    const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'));
    // The contents page names the articles in the category's order.
    const QString contents = QString(pages.value(0)).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QVERIFY2(contents.contains(QStringLiteral("Содержание")), qPrintable(contents));
    const QStringList titles = {QStringLiteral("Как почистить экран"), QStringLiteral("Зарядка ночью"),
                                QStringLiteral("Пропавшая статья"), QStringLiteral("Батарея зимой")};
    // Each search starts where the previous title ended, so a title that is present but out of
    // order gives -1 and fails.
    qsizetype at = 0;
    for (const QString &title : titles) {
        const qsizetype found = contents.indexOf(title, at);
        QVERIFY2(found >= 0, qPrintable(title + QStringLiteral(" | ") + contents));
        at = found + title.size();
    }
    // Then each article from a page of its own, in that order; the missing one said so.
    const QList<int> starts = {PageOf(pages, QStringLiteral("Мягкой тряпочкой")), PageOf(pages, QStringLiteral("Можно, если зарядник родной.")),
                               PageOf(pages, QStringLiteral("Страница не найдена.")), PageOf(pages, QStringLiteral("Держите телефон в тепле."))};
    // Page 0 holds the contents, so the first article must start later, and the strict comparison
    // keeps two articles off one page. The searches use body text because the titles also stand in
    // the contents and would be found on page 0.
    int previous = 0;
    for (const int start : starts) {
        QVERIFY2(start > previous, qPrintable(PdfText(pdf)));
        previous = start;
    }
}

// «Печать закладок…»: the bookmarks as the user arranged them, each from a new page.
void TestPageExport::bookmarksPdf_theBookmarksInTheirOrder()
{
    TemporaryBase base;
    base.category(QStringLiteral("Уход"), {QStringLiteral("[Зарядка ночью]"), QStringLiteral("path=Articles\\Uhod\\Noch.html")});
    base.page(QStringLiteral("Articles/Uhod/Noch.html"), QStringLiteral("Зарядка ночью"), {QStringLiteral("Можно, если зарядник родной.")});
    base.page(QStringLiteral("Articles/Akb/Zima.html"), QStringLiteral("Батарея зимой"), {QStringLiteral("Держите телефон в тепле.")});
    BaseController controller(base.folder());
    controller.settings().load();
    // The first bookmark's title differs from its page's heading and has an arrow that
    // windows-1251 lacks, so finding it shows that the bookmark's own title is printed intact. Its
    // article belongs to no category here.
    controller.readerState().setBookmarks({{QStringLiteral("Articles/Akb/Zima.html"), QStringLiteral("Зимой → в тепле"), 0},
                                           {QStringLiteral("Articles/Uhod/Noch.html"), QStringLiteral("Зарядка ночью"), 0}});
    QWidget owner;
    CategoryPrinting printing(&controller, &owner);
    QSignalSpy finished(&printing, &CategoryPrinting::finished);
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/Закладки.pdf");
    printing.SaveBookmarksAsPdf(pdf, QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    QVERIFY(finished.wait(60000));
    QVERIFY(finished.last().at(1).toBool());
    const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'));
    const QString contents = QString(pages.value(0)).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QVERIFY2(contents.contains(QStringLiteral("Закладки")), qPrintable(contents));
    // This also proves the second title is present: if it were absent, indexOf would give -1,
    // which can't be greater than the first position.
    QVERIFY2(contents.indexOf(QStringLiteral("Зимой → в тепле")) >= 0
                 && contents.indexOf(QStringLiteral("Зимой → в тепле")) < contents.indexOf(QStringLiteral("Зарядка ночью")),
             qPrintable(contents));
    const int winter = PageOf(pages, QStringLiteral("Держите телефон в тепле."));
    QVERIFY(winter > 0);
    QVERIFY(PageOf(pages, QStringLiteral("Можно, если зарядник родной.")) > winter);
}

// Saved, the page names its code page, and what it shows stands in a folder beside it: the
// picture by its Russian name, the stylesheet and the header pictures; nothing else changes.
void TestPageExport::webPage_readsAnywhere_withItsPicturesAndStylesheet()
{
    TemporaryBase base;
    QByteArray page = cp1251(templatePage(QStringLiteral("Экран"), {QStringLiteral("TEXT")}).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // The text is put in as windows-1251 bytes. It mixes a picture with a Russian name, a no-break
    // space and a link to another page, each checked separately below.
    page.replace("TEXT", cp1251(QStringLiteral("Тряпочкой <img src=\"фото.png\"> и\xA0водой, <a href=\"Next.html\">дальше</a>.")));
    writeBytes(base.path(QStringLiteral("Articles/Uhod/Ekran.html")), page);
    // These bytes are no real image, so the export must copy the file without decoding it.
    writeBytes(base.path(QStringLiteral("Articles/Uhod/фото.png")), "PNG picture");
    QTemporaryDir out;
    const QString target = out.path() + QStringLiteral("/Экран.html");
    SaveArticleAsWebPage(base.folder(), base.path(QStringLiteral("Articles/Uhod/Ekran.html")), target, WorkDirWithResources());

    const QByteArray saved = readBytes(target);
    QVERIFY(saved.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"));
    // Percent-encoding works on UTF-8 bytes, so «Э» becomes %D0%AD and the address stays plain
    // ASCII inside a windows-1251 page. The slash is added separately below because encoding would
    // turn it into %2F.
    const QByteArray files = QUrl::toPercentEncoding(QStringLiteral("Экран_files"));
    QVERIFY2(saved.contains("src=\"" + files + "/" + QUrl::toPercentEncoding(QStringLiteral("фото.png")) + "\""), saved.constData());
    QVERIFY(saved.contains(files + "/css.css"));
    // An address into the local work folder would break once the page is moved to another machine.
    QVERIFY(!saved.contains(WorkDirAddress(WorkDirWithResources())));
    QVERIFY(saved.contains(cp1251(QStringLiteral(" и\xA0водой, <a href=\"Next.html\">дальше</a>."))));
    QCOMPARE(readBytes(out.path() + QStringLiteral("/Экран_files/фото.png")), QByteArray("PNG picture"));
    // The size limit tells a stylesheet with real content from an empty or stub file.
    QVERIFY(readBytes(out.path() + QStringLiteral("/Экран_files/css.css")).size() > 100);
    // A linked page is not part of what the article shows, so it gets no copy and its link keeps
    // the original address.
    QVERIFY(!QFileInfo::exists(out.path() + QStringLiteral("/Экран_files/Next.html")));
}

MOBIRUM_GUI_TEST_MAIN(TestPageExport)

#include "tst_pageexport.moc"
