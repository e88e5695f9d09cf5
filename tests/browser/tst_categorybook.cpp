/*
 * Prints a four-article category into a PDF through CategoryPrinting and reads the file back with
 * poppler's pdftotext and pdfimages, which have to be on the PATH. The test builds a temporary
 * base in which one listed article has no page, starts the printing and waits for the finished
 * signal. The text then comes back split at form feeds, one piece for a page, and PageOf turns a
 * phrase of an article into a page index. The order of the articles is thus checked as a rising
 * row of numbers.
 */
#include "browser/categoryprint.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "storage/basecontroller.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace Fixture;

// «Печать категории…» into a PDF, read back with poppler's tools.
class TestCategoryBook : public QObject
{
    Q_OBJECT

private slots:
    void pdf_contentsThenEachArticleFromANewPage_inTheCategorysOrder();
};

namespace {

// A tool that cannot start or runs past a minute gives a text in brackets instead of output; the
// checks print what they were given, so the reason shows up in the test's log.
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
    // The last "-" sends the text to standard output, where PdfTool picks it up.
    return PdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
}

// The first page (from 0) whose text holds what.
int PageOf(const QStringList &pages, const QString &what)
{
    for (int i = 0; i < pages.size(); ++i) {
        // pdftotext breaks lines where the page wraps, so a phrase may be split by a newline; with
        // newlines turned into spaces it is found again.
        if (QString(pages.at(i)).replace(QLatin1Char('\n'), QLatin1Char(' ')).contains(what))
            return i;
    }
    return -1;
}

} // namespace

void TestCategoryBook::pdf_contentsThenEachArticleFromANewPage_inTheCategorysOrder()
{
    TemporaryBase base;
    // The titles are not in alphabetical order, so a book that sorted them would fail below.
    // Net.html is listed here but gets no page.
    base.category(QStringLiteral("Уход"), {QStringLiteral("[Как почистить экран]"), QStringLiteral("path=Articles\\Uhod\\Ekran.html"),
                                           QStringLiteral("[Зарядка ночью]"), QStringLiteral("path=Articles\\Uhod\\Noch.html"),
                                           QStringLiteral("[Пропавшая статья]"), QStringLiteral("path=Articles\\Uhod\\Net.html"),
                                           QStringLiteral("[Батарея зимой]"), QStringLiteral("path=Articles\\Akb\\Zima.html")});
    base.page(QStringLiteral("Articles/Uhod/Ekran.html"), QStringLiteral("Как почистить экран"),
              {QStringLiteral("Мягкой тряпочкой <img src=\"foto.png\"> и без спирта.")});
    base.page(QStringLiteral("Articles/Uhod/Noch.html"), QStringLiteral("Зарядка ночью"), {QStringLiteral("Можно, если зарядник родной.")});
    base.page(QStringLiteral("Articles/Akb/Zima.html"), QStringLiteral("Батарея зимой"), {QStringLiteral("Держите телефон в тепле.")});
    // The odd size is what the picture is recognised by in the pdfimages table.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(base.path(QStringLiteral("Articles/Uhod/foto.png")), "PNG"));

    BaseController controller(base.folder());
    QWidget owner;
    CategoryPrinting printing(&controller, &owner);
    QStringList told;
    printing.tell = [&told](const QString &message) { told << message; };
    QSignalSpy finished(&printing, &CategoryPrinting::finished);
    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/Уход.pdf");
    printing.SaveCategoryAsPdf(cp1251(QStringLiteral("Уход")), pdf,
                               QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    // QSignalSpy::wait waits for a new signal, so finished has to come from the event loop, after
    // the call above has returned.
    QVERIFY(finished.wait(60000));
    QVERIFY(finished.last().at(1).toBool());
    QCOMPARE(told.size(), 1);
    QVERIFY(told.first().contains(pdf));
    // The article's own picture came along from its folder (40 x 30), beside the header's.
    const QString images = PdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // pdfimages counts pages from 1: the row sought is page 2, the first article, with width 40
    // and height 30.
    QVERIFY2(QRegularExpression(QStringLiteral("\\n\\s*2\\s+\\d+\\s+image\\s+40\\s+30\\s")).match(images).hasMatch(), qPrintable(images));

    const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'));
    // The contents page names the articles in the category's order.
    const QString contents = QString(pages.value(0)).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QVERIFY2(contents.contains(QStringLiteral("Содержание")), qPrintable(contents));
    const QStringList titles = {QStringLiteral("Как почистить экран"), QStringLiteral("Зарядка ночью"),
                                QStringLiteral("Пропавшая статья"), QStringLiteral("Батарея зимой")};
    // Each search begins where the last title ended, so a title standing earlier than its turn is
    // not found and fails the check.
    qsizetype at = 0;
    for (const QString &title : titles) {
        const qsizetype found = contents.indexOf(title, at);
        QVERIFY2(found >= 0, qPrintable(title + QStringLiteral(" | ") + contents));
        at = found + title.size();
    }
    // Then each article from a page of its own, in that order; the missing one said so.
    const QList<int> starts = {PageOf(pages, QStringLiteral("Мягкой тряпочкой")), PageOf(pages, QStringLiteral("Можно, если зарядник родной.")),
                               PageOf(pages, QStringLiteral("Страница не найдена.")), PageOf(pages, QStringLiteral("Держите телефон в тепле."))};
    // Page 0 is the contents, so the first article must start at 1 or later. Two articles on one
    // page give equal numbers and fail, and so does the -1 of a phrase not found.
    int previous = 0;
    for (const int start : starts) {
        QVERIFY2(start > previous, qPrintable(PdfText(pdf)));
        previous = start;
    }
}

MOBIRUM_GUI_TEST_MAIN(TestCategoryBook)

#include "tst_categorybook.moc"
