// The reader's tools over the page view: the context menu, find in the page, zoom, print and
// PDF.

#include "app/program.h"
#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/windows.h"
#include "pages/pageviewtest.h"
#include "format/inifile.h"
#include "widgets/findbar.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWheelEvent>

#include <utility>

using namespace Fixture;

class TestReaderTools : public PageViewTest
{
    Q_OBJECT

private slots:
    void view_contextMenu_isTheProgramsOwn();
    void findBar_countsHighlightsAndWalksTheOccurrences();
    void zoom_keysAndWheel_rememberedAcrossARestart();
    void printAndPdf_writeTheStyledPage();
};

// The program's own small menu: Назад, Копировать, Выделить всё, Найти на странице, Печать,
// Править статью.
void TestReaderTools::view_contextMenu_isTheProgramsOwn()
{
    makeWindow();
    clickTitle(QStringLiteral("a"));
    QWidget *surface = Child<PageView>(*FWindow, "text")->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(Child<QMenu>(*FWindow, "tmenu")->isVisible(), kLoadTimeout);
    QStringList items;
    for (const QAction *action : Child<QMenu>(*FWindow, "tmenu")->actions()) {
        if (!action->isSeparator() && action->isVisible()) // «Открыть в новой вкладке» is for links
            items << action->text().remove(QLatin1Char('&'));
    }
    QCOMPARE(items, (QStringList{QStringLiteral("Назад"), QStringLiteral("Вперёд"), QStringLiteral("Копировать"),
                                 QStringLiteral("Выделить всё"), QStringLiteral("Найти на странице..."),
                                 QStringLiteral("Печать..."), QStringLiteral("Править статью…")}));
    QVERIFY(!Child<QAction>(*FWindow, "actBack")->isEnabled());
    QVERIFY(!Child<QAction>(*FWindow, "actCopy")->isEnabled()); // nothing selected yet

    Child<QAction>(*FWindow, "actSelectAll")->trigger();
    Child<QMenu>(*FWindow, "tmenu")->close();
    QTRY_VERIFY(Child<PageView>(*FWindow, "text")->hasSelection());
    QApplication::clipboard()->clear();
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(Child<QMenu>(*FWindow, "tmenu")->isVisible(), kLoadTimeout);
    QVERIFY(Child<QAction>(*FWindow, "actCopy")->isEnabled());
    Child<QAction>(*FWindow, "actCopy")->trigger();
    Child<QMenu>(*FWindow, "tmenu")->close();
    QTRY_VERIFY(QApplication::clipboard()->text().contains(QStringLiteral("Дальше: страница Б")));
}

// Three occurrences ignoring case, two of them when case counts; Escape takes the highlight away.
void TestReaderTools::findBar_countsHighlightsAndWalksTheOccurrences()
{
    makeWindow();
    clickTitle(QStringLiteral("long"));
    QVERIFY(!Child<FindBar>(*FWindow, "findBar")->isVisible());
    Child<QAction>(*FWindow, "actFind")->trigger();
    QVERIFY(Child<FindBar>(*FWindow, "findBar")->isVisible());
    QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(*FWindow, "eFind"));

    Child<QLineEdit>(*FWindow, "eFind")->insert(QStringLiteral("аккумулятор")); // typed: QTest knows only ASCII keys
    waitForFind(QStringLiteral("1 из 6"));
    QTest::keyClick(Child<QLineEdit>(*FWindow, "eFind"), Qt::Key_Return);
    waitForFind(QStringLiteral("2 из 6"));
    Child<QAction>(*FWindow, "actFindNext")->trigger();
    waitForFind(QStringLiteral("3 из 6"));
    Child<QAction>(*FWindow, "actFindPrevious")->trigger();
    waitForFind(QStringLiteral("2 из 6"));
    QTest::keyClick(Child<QLineEdit>(*FWindow, "eFind"), Qt::Key_Return, Qt::ShiftModifier);
    waitForFind(QStringLiteral("1 из 6"));
    Child<QAction>(*FWindow, "actFindPrevious")->trigger(); // round to the last
    waitForFind(QStringLiteral("6 из 6"));
    QTRY_VERIFY(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.scrollY")).toInt() > 0);

    Child<QCheckBox>(*FWindow, "cbCase")->setChecked(true);
    waitForFind(QStringLiteral("1 из 3"));
    Child<QLineEdit>(*FWindow, "eFind")->setText(QStringLiteral("нет такого слова"));
    waitForFind(QStringLiteral("Не найдено"));
    Child<QLineEdit>(*FWindow, "eFind")->setText(QStringLiteral("Аккумулятор"));
    waitForFind(QStringLiteral("1 из 3"));

    const auto scrollY = [this] {
        return Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.scrollY")).toInt();
    };
    // The find's own scrolling has ended: it has brought the first occurrence (paragraph 9) up
    // from the last one, and the page has come to rest there.
    QTRY_VERIFY_WITH_TIMEOUT(Evaluate(Child<PageView>(*FWindow, "text"),
                                      QStringLiteral("(() => { const r = [...document.querySelectorAll('p')]"
                                                     ".find(p => p.textContent.startsWith('Абзац 9:')).getBoundingClientRect();"
                                                     " return r.top >= 0 && r.bottom <= innerHeight; })()"))
                                 .toBool(),
                             kLoadTimeout);
    int scrolled = scrollY();
    QTRY_VERIFY_WITH_TIMEOUT(std::exchange(scrolled, scrollY()) == scrolled, kLoadTimeout);
    QTest::keyClick(Child<QLineEdit>(*FWindow, "eFind"), Qt::Key_Escape);
    QVERIFY(!Child<FindBar>(*FWindow, "findBar")->isVisible());
    QVERIFY(!QTest::qWaitFor([&] { return scrollY() != scrolled; }, 200)); // the reader stays put
    // The engine hands the occurrence it stood on to the page's selection when the find ends.
    QTRY_COMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.getSelection().toString()")).toString(),
                 QStringLiteral("Аккумулятор"));
}

void TestReaderTools::zoom_keysAndWheel_rememberedAcrossARestart()
{
    makeWindow();
    clickTitle(QStringLiteral("a"));
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 100);
    Child<QAction>(*FWindow, "actZoomIn")->trigger();
    Child<QAction>(*FWindow, "actZoomIn")->trigger();
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 125);
    // Beside the count line, which stays.
    QCOMPARE(Child<QLabel>(*FWindow, "StatusZoom")->text(), QStringLiteral("Масштаб: 125 %"));
    QVERIFY(Child<QLabel>(*FWindow, "StatusZoom")->isVisible());
    QVERIFY(FWindow->statusText().startsWith(QStringLiteral("Категорий: ")));
    QWidget *surface = Child<PageView>(*FWindow, "text")->focusProxy();
    const QPoint at(100, 100);
    QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &wheel);
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 150);
    // The zoom stays with the view from page to page.
    clickTitle(QStringLiteral("b"));
    QTRY_COMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.devicePixelRatio")).toDouble(), 1.5);
    FWindow->close();
    QCOMPARE(IniFile(FBase + QStringLiteral("conf.ini")).readString("TfMain", "Zoom", ""), QByteArray("150"));

    makeWindow();
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 150);
    clickTitle(QStringLiteral("a"));
    QTRY_COMPARE(Evaluate(Child<PageView>(*FWindow, "text"), QStringLiteral("window.devicePixelRatio")).toDouble(), 1.5);
    Child<QAction>(*FWindow, "actZoomReset")->trigger();
    QCOMPARE(Child<PageView>(*FWindow, "text")->zoomPercent(), 100);
}

// The PDF and the printed page both hold the page with its header picture: far more than an
// empty page's PDF.
namespace {

// What poppler's tools (scripts/setup.sh installs them) make of a PDF: its text, its page size.
QString PdfTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("(%1 failed: %2)").arg(tool, process.errorString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString &pdf)
{
    return PdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
}

QString PdfInfo(const QString &pdf)
{
    return PdfTool(QStringLiteral("pdfinfo"), {pdf});
}

} // namespace

void TestReaderTools::printAndPdf_writeTheStyledPage()
{
    makeWindow();
    QVERIFY(!Child<QAction>(*FWindow, "actPrint")->isEnabled());
    clickTitle(QStringLiteral("a"));
    QVERIFY(Child<QAction>(*FWindow, "actPrint")->isEnabled() && Child<QAction>(*FWindow, "actSavePdf")->isEnabled());
    QCOMPARE(Child<QAction>(*FWindow, "actPrint")->shortcut(), QKeySequence(QKeySequence::Print));
    QTemporaryDir out;

    const QString pdf = out.path() + QStringLiteral("/Страница А.pdf");
    QSignalSpy saved(Child<PageView>(*FWindow, "text")->page(), &QWebEnginePage::pdfPrintingFinished);
    FWindow->reader()->SavePageAsPdf(pdf);
    QVERIFY(saved.wait(kLoadTimeout));
    QVERIFY(saved.last().at(1).toBool());
    const QByteArray bytes = readBytes(pdf);
    QVERIFY(bytes.startsWith("%PDF"));
    QVERIFY(bytes.contains("/Image")); // the header pictures came along
    // The user's usual mode, not the engine's private one.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(pdf).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 0777), int(0666 & ~mask));
    QVERIFY2(bytes.size() > 10000, qPrintable(QString::number(bytes.size())));
    QVERIFY2(Child<QStatusBar>(*FWindow, "Status")->currentMessage().contains(pdf), qPrintable(Child<QStatusBar>(*FWindow, "Status")->currentMessage()));

    QCOMPARE(PdfText(pdf).count(QStringLiteral("Дальше: страница Б")), 1);

    // Printed to a file, in the printer's page layout: a PDF with the page's text too.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A5));
    const QString printed = out.path() + QStringLiteral("/printed.pdf");
    printer.setOutputFileName(printed);
    saved.clear();
    FWindow->reader()->PrintPage(&printer);
    QVERIFY(saved.wait(kLoadTimeout));
    QVERIFY(saved.last().at(1).toBool());
    QVERIFY(readBytes(printed).size() > 10000);
    QCOMPARE(PdfText(printed).count(QStringLiteral("Дальше: страница Б")), 1);
    const QString info = PdfInfo(printed);
    // A5 is 419.53 x 595.28 points; the engine rounds it to its own pixels.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+419\\.\\d+ x 59[45]\\.\\d+ pts"))), qPrintable(info));
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
}

MOBIRUM_GUI_TEST_MAIN(TestReaderTools)
#include "tst_pageview_tools.moc"
