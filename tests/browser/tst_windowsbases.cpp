// Bases made on Windows and brought over by a copy or an archive: names on disk in code page
// 1251, 866 or KOI8-R, paths, links and pictures in another letter case than the files, top
// folders in capitals, pages with a tail after "</html>", a category remembered in another
// case. Each row is a small base, written byte for byte and checked through the real windows:
// the drop-down, the tree, a page with its stylesheet, the search, filing, and conf.ini.

#include "authoring/editor.h"
#include "browser/checkdialog.h"
#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/rawfiles.h"
#include "common/windows.h"
#include "basefs/basefile.h"
#include "format/inifile.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QBuffer>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTreeView>
#include <QWebEnginePage>

#include <memory>

using namespace Fixture;

namespace {

constexpr int kLoadTimeout = 30000;
// BODY { FONT-SIZE: 8pt } as the engine computes it: the page took the stylesheet.
const QString kStyledFontSize = QStringLiteral("10.6667px");
const QString kPhrase = QStringLiteral("Ёмкость 2000 мАч");

struct RawFile
{
    QByteArray path; // below the program folder, '/' separators, bytes as on disk
    QByteArray bytes;
};

struct WindowsBase
{
    QList<RawFile> files;
    QByteArray confName = "conf.ini";
    QString picture; // id of an <img> in the first page that must show, if any
    QString link;    // id of a link in the first page to follow, if any
};

} // namespace

Q_DECLARE_METATYPE(WindowsBase)

namespace {

QByteArray In(const char *codePage, const char *utf8)
{
    QStringEncoder encoder(codePage);
    return encoder.encode(QString::fromUtf8(utf8));
}

QByteArray Lines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return cp1251(text);
}

QByteArray Page(const QString &title, const QStringList &text, const QByteArray &tail = {})
{
    return Lines(templatePage(title, text)) + tail;
}

QByteArray Conf(const char *last)
{
    return Lines({QStringLiteral("[DB]"), QStringLiteral("last=") + QString::fromUtf8(last)});
}

QByteArray Png()
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Two categories, their names on disk in codePage, one article each; the first one's page holds
// the phrase. folderNames: the article folders too get Russian names in that code page, and
// the category files name them so.
WindowsBase TwoCategories(const char *codePage, bool folderNames = false)
{
    const QByteArray charge = folderNames ? In(codePage, "Аккумуляторы") + '/' + In(codePage, "Зарядка.html")
                                          : QByteArray("Akkumulyatory/Zaryadka.html");
    const QByteArray chargeStored = folderNames ? cp1251(QStringLiteral("Articles\\Аккумуляторы\\Зарядка.html"))
                                                : QByteArray("Articles\\Akkumulyatory\\Zaryadka.html");
    WindowsBase base;
    base.files = {
        {"Category/" + In(codePage, "Аккумуляторы"),
         Lines({QStringLiteral("[Зарядка]"), QStringLiteral("path=") + unicode(chargeStored)})},
        {"Category/" + In(codePage, "Ремонт и уход"),
         Lines({QStringLiteral("[Чистка]"), QStringLiteral("path=Articles\\Remont_i_uhod\\Chistka.html")})},
        {"Articles/" + charge, Page(QStringLiteral("Зарядка"), {kPhrase})},
        {"Articles/Remont_i_uhod/Chistka.html", Page(QStringLiteral("Чистка"), {QStringLiteral("Тряпочкой.")})},
        {"conf.ini", Conf("Аккумуляторы")},
    };
    return base;
}

// The same base with the first category named news on disk (its bytes), its page in the folder
// folder on disk, which the entry stores as "Novosti_№_1": a ZIP of Windows' own packer
// unpacked here.
WindowsBase NewsFromArchive(const QByteArray &news, const QByteArray &folder)
{
    WindowsBase base = TwoCategories("UTF-8");
    base.files[0] = {"Category/" + news,
                     Lines({QStringLiteral("[Зарядка]"), QStringLiteral("path=Articles\\Novosti_№_1\\Zaryadka.html")})};
    base.files[2].path = "Articles/" + folder + "/Zaryadka.html";
    base.files.last().bytes = Conf("Новости № 1");
    return base;
}

// The same base with the first page ending in a tail.
WindowsBase WithTail(const QByteArray &tail)
{
    WindowsBase base = TwoCategories("UTF-8");
    base.files[2].bytes = Page(QStringLiteral("Зарядка"), {kPhrase}, tail);
    return base;
}

QStringList ComboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QVariant Evaluate(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kLoadTimeout))
        qWarning("script did not finish: %s", qPrintable(script));
    return result;
}

// Opens the first child of the tree as a click does and waits for the page.
bool OpenFirstChild(TfMain &window)
{
    if (TreeRoots(window) == 0 || TreeArticleCount(window) == 0)
        return false;
    SelectInTree(window, 0);
    QSignalSpy loaded(Child<PageView>(window, "text"), &QWebEngineView::loadFinished);
    window.treeClick();
    return loaded.wait(kLoadTimeout) && loaded.last().at(0).toBool();
}

QString FontSize(TfMain &window)
{
    return Evaluate(Child<PageView>(window, "text"), QStringLiteral("getComputedStyle(document.body).fontSize")).toString();
}

// The bottom row's background address, as the page holds it after its preparation.
QString BottomRowBackground(TfMain &window)
{
    return Evaluate(Child<PageView>(window, "text"), QStringLiteral("[...document.querySelectorAll('td[background]')]"
                                                ".map(td => td.getAttribute('background').trim()).pop()"))
        .toString();
}

// Every name under folder, relative, sorted: what a run may add or rename.
QByteArrayList AllNames(const QByteArray &folder, const QByteArray &prefix = {})
{
    QByteArrayList all;
    for (const QByteArray &name : Raw::names(folder + prefix)) {
        all << prefix + name;
        all << AllNames(folder, prefix + name + '/');
    }
    return all;
}

} // namespace

class TestWindowsBases : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        failures.clear();
        CollectMessages(failures);
    }
    void cleanup()
    {
        SetMessageSink({});
    }

    void base_worksThroughTheWindows_data();
    void base_worksThroughTheWindows();
    void filing_intoCategoryNamedInAnotherCodePage_data();
    void filing_intoCategoryNamedInAnotherCodePage();
    void generatedBase_namesIn1251_workLikeUtf8();
    void checkWindow_listsRepairsWithOneConfirmation();
    void checkWindow_guessedNameRenamedOnlyWithAYes();
    void windowsCopy_savedFromTheMenu();
    void namesOutside1251_shownAsTheyAreEverywhere();

private:
    QStringList failures;
};

void TestWindowsBases::base_worksThroughTheWindows_data()
{
    QTest::addColumn<WindowsBase>("base");
    QTest::addColumn<QStringList>("dropDown");
    QTest::addColumn<QString>("shown"); // the category shown at start
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QByteArray>("last"); // conf.ini's [DB] last after the close

    const QStringList both = {QStringLiteral("Аккумуляторы"), QStringLiteral("Ремонт и уход")};
    const QString charge = QStringLiteral("Аккумуляторы");
    const QStringList chargeTitles = {QStringLiteral("Зарядка")};
    const QByteArray chargeLast = cp1251(charge);

    QTest::newRow("names in UTF-8") << TwoCategories("UTF-8") << both << charge << chargeTitles << chargeLast;
    QTest::newRow("category names in code page 1251")
        << TwoCategories("windows-1251") << both << charge << chargeTitles << chargeLast;
    QTest::newRow("category names in code page 866")
        << TwoCategories("IBM866") << both << charge << chargeTitles << chargeLast;
    QTest::newRow("category names in KOI8-R") << TwoCategories("KOI8-R") << both << charge << chargeTitles << chargeLast;
    QTest::newRow("folder and page named in code page 1251")
        << TwoCategories("windows-1251", true) << both << charge << chargeTitles << chargeLast;
    QTest::newRow("folder and page named in code page 866")
        << TwoCategories("IBM866", true) << both << charge << chargeTitles << chargeLast;

    {
        WindowsBase base = TwoCategories("UTF-8");
        base.files[0].bytes = Lines({QStringLiteral("[Зарядка]"),
                                     QStringLiteral("path=articles\\AKKUMULYATORY\\zaryadka.HTML")});
        base.files[2].path = "Articles/akkumulyatory/Zaryadka.html";
        base.files[2].bytes = Page(QStringLiteral("Зарядка"),
                                   {kPhrase, QStringLiteral("<img id=\"foto\" src=\"Foto.PNG\">"),
                                    QStringLiteral("<a id=\"next\" href=\"../REMONT_I_UHOD/chistka.html\">Дальше</a>")});
        base.files.append({"Articles/akkumulyatory/foto.png", Png()});
        base.picture = QStringLiteral("foto");
        base.link = QStringLiteral("next");
        QTest::newRow("paths, links and pictures in another letter case")
            << base << both << charge << chargeTitles << chargeLast;
    }
    {
        WindowsBase base = TwoCategories("windows-1251");
        for (RawFile &file : base.files) {
            file.path.replace("Category/", "CATEGORY/");
            file.path.replace("Articles/", "ARTICLES/");
        }
        base.files.last().path = "CONF.INI";
        base.confName = "CONF.INI";
        QTest::newRow("top folders and settings in capitals") << base << both << charge << chargeTitles << chargeLast;
    }
    QTest::newRow("page ending in a blank line") << WithTail("\r\n") << both << charge << chargeTitles << chargeLast;
    QTest::newRow("page ending in Ctrl-Z") << WithTail("\x1A") << both << charge << chargeTitles << chargeLast;
    {
        // Code page 1251 has no place for the phone: the lists keep it as '?', as Windows does, and
        // list it after the Russian names (its UTF-16 units come after theirs); the windows show it.
        WindowsBase base = TwoCategories("UTF-8");
        base.files[0].path = "Category/📱 Смартфоны";
        base.files[0].bytes = Lines({QStringLiteral("[Зарядка]"), QStringLiteral("path=Articles\\Akkumulyatory\\?.html")});
        base.files[2].path = "Articles/Akkumulyatory/📱.html";
        base.files.last().bytes = Conf("? Смартфоны");
        const QString phones = QStringLiteral("📱 Смартфоны");
        QTest::newRow("category and page named with a character outside the BMP")
            << base << QStringList{QStringLiteral("Ремонт и уход"), phones} << phones << chargeTitles
            << cp1251(QStringLiteral("? Смартфоны"));
    }
    {
        WindowsBase base = TwoCategories("UTF-8");
        base.files.last().bytes = Conf("аККУМУЛЯТОРЫ");
        QTest::newRow("category remembered in another letter case")
            << base << both << charge << chargeTitles << chargeLast;
    }

    // The roads of archives made by Windows' own packer (names in 866, no UTF-8 flag), with the
    // bytes each unpacker writes for "Новости № 1" and "Novosti_№_1".
    const QString news = QStringLiteral("Новости № 1");
    const QStringList newsAndCare = {news, QStringLiteral("Ремонт и уход")};
    QTest::newRow("archive unpacked by 7-Zip or bsdtar: 866 with «№»")
        << NewsFromArchive(In("IBM866", "Новости № 1"), "Novosti_\xFC_1") << newsAndCare << news << chargeTitles
        << cp1251(news);
    QTest::newRow("archive unpacked by Debian's unzip")
        << NewsFromArchive("\xEC\xAB\xF3\xAB\xDF\xD4\xBF \xB3 1", "Novosti_\xB3_1") << newsAndCare << news
        << chargeTitles << cp1251(news);
    QTest::newRow("archive unpacked by Python's zipfile")
        << NewsFromArchive("\xC3\xAC\xC2\xAB\xC3\xB3\xC2\xAB\xC3\x9F\xCE\x93\xC2\xBF \xE2\x81\xBF 1",
                           "Novosti_\xE2\x81\xBF_1")
        << newsAndCare << news << chargeTitles << cp1251(news);
    for (const char *name : {"аккумуляторы", "АККУМУЛЯТОРЫ"}) {
        WindowsBase base = TwoCategories("KOI8-R");
        base.files[0].path = "Category/" + In("KOI8-R", name);
        base.files[1].path = "Category/" + In("KOI8-R", "ремонт и уход");
        base.files.last().bytes = Conf(name);
        const QString shownName = QString::fromUtf8(name);
        QTest::addRow("KOI8-R stick, %s", name)
            << base << QStringList{shownName, QStringLiteral("ремонт и уход")} << shownName << chargeTitles
            << cp1251(shownName);
    }
    {
        WindowsBase base = TwoCategories("UTF-8");
        base.files[0].bytes = Lines({QStringLiteral("[Зарядка]"), QStringLiteral("path=Articles\\AKKUMU~1\\ZARYAD~1.HTM")});
        QTest::newRow("entries by 8.3 aliases") << base << both << charge << chargeTitles << chargeLast;
    }
    {
        // The program's own filing names pages with «—» and «…», which a copy from Windows
        // leaves as raw 1251 bytes: 866's «Ч» and «Е», and no evidence of 866.
        WindowsBase base = TwoCategories("UTF-8");
        base.files[0].bytes = Lines({QStringLiteral("[Зарядка]"), QStringLiteral("path=Articles\\Akkumulyatory\\Zaryadka_—_kak….html")});
        base.files[2].path = "Articles/Akkumulyatory/" + In("windows-1251", "Zaryadka_—_kak….html");
        QTest::newRow("page named in raw 1251 with «—» and «…» only") << base << both << charge << chargeTitles << chargeLast;
    }
    QTest::newRow("an editor's note after </html>")
        << WithTail("<!-- saved by editor -->\r\n") << both << charge << chargeTitles << chargeLast;
    {
        WindowsBase base = TwoCategories("UTF-8");
        base.files[0].bytes = "\xEF\xBB\xBF" + unicode(base.files[0].bytes).toUtf8();
        base.files[1].bytes = unicode(base.files[1].bytes).toUtf8();
        QTest::newRow("category files in UTF-8, with and without a BOM")
            << base << both << charge << chargeTitles << chargeLast;
    }
}

void TestWindowsBases::base_worksThroughTheWindows()
{
    QFETCH(WindowsBase, base);
    QFETCH(QStringList, dropDown);
    QFETCH(QString, shown);
    QFETCH(QStringList, titles);
    QFETCH(QByteArray, last);
    Raw::TemporaryFolder dir;
    for (const RawFile &file : std::as_const(base.files))
        Raw::writeFile(dir.bytes() + file.path, file.bytes);
    const QByteArrayList namesBefore = AllNames(dir.bytes());

    {
        MainWindowOn windowOn(dir.path());
        TfMain &window = windowOn.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(ComboItems(Child<QComboBox>(window, "cbSec")), dropDown);
        QCOMPARE(Child<QComboBox>(window, "cbSec")->currentIndex(), dropDown.indexOf(shown));
        QCOMPARE(Child<QComboBox>(window, "cbSec")->currentText(), shown);
        QCOMPARE(TreeRoot(window), shown);
        QCOMPARE(TreeArticles(window), titles);
        QCOMPARE(window.statusText(), QStringLiteral("Категорий: 2; Статей в категории: 1; Всего статей: 2."));

        QVERIFY(OpenFirstChild(window));
        QCOMPARE(FontSize(window), kStyledFontSize);
        QCOMPARE(BottomRowBackground(window), window.GetWorkDir() + QStringLiteral("bottom_line.jpg"));
        if (!base.picture.isEmpty()) {
            QCOMPARE(Evaluate(Child<PageView>(window, "text"), QStringLiteral("document.getElementById('%1').naturalWidth")
                                               .arg(base.picture)).toInt(), 7);
        }
        if (!base.link.isEmpty()) {
            QSignalSpy loaded(Child<PageView>(window, "text"), &QWebEngineView::loadFinished);
            Evaluate(Child<PageView>(window, "text"), QStringLiteral("document.getElementById('%1').click()").arg(base.link));
            QVERIFY(loaded.wait(kLoadTimeout));
            QVERIFY(loaded.last().at(0).toBool());
            QCOMPARE(FontSize(window), kStyledFontSize);
            QCOMPARE(window.history().size(), 2);
        }

        SearchAndWait(window, kPhrase);
        QCOMPARE(window.foundFiles().size(), 1);
        QVERIFY(OpenFirstChild(window));
        QCOMPARE(FontSize(window), kStyledFontSize);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        window.close();
    }

    QCOMPARE(IniFile(dir.path() + QString::fromLatin1(base.confName)).readString("DB", "last", "(none)"), last);
    QCOMPARE(AllNames(dir.bytes()), namesBefore); // nothing renamed, nothing made beside
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// "Создать новую" with the name of a category whose file is named in another code page: the
// entry goes into that file, and no second one is made beside it.
// "Выбрать готовую" lists the base's categories by their names, whatever their files' names.
void TestWindowsBases::filing_intoCategoryNamedInAnotherCodePage_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<bool>("chosen"); // from the list of "Выбрать готовую", else typed
    for (const char *codePage : {"windows-1251", "IBM866", "KOI8-R"}) {
        QTest::addRow("%s, typed", codePage) << QByteArray(codePage) << false;
        QTest::addRow("%s, chosen from the list", codePage) << QByteArray(codePage) << true;
    }
}

void TestWindowsBases::filing_intoCategoryNamedInAnotherCodePage()
{
    QFETCH(QByteArray, codePage);
    QFETCH(bool, chosen);
    Raw::TemporaryFolder dir;
    const WindowsBase base = TwoCategories(codePage.constData());
    for (const RawFile &file : base.files)
        Raw::writeFile(dir.bytes() + file.path, file.bytes);
    const QByteArray categoryFile = dir.bytes() + base.files.at(0).path;
    const QByteArrayList categoriesBefore = Raw::names(dir.bytes() + "Category");

    MainWindowOn windowOn(dir.path());
    TfMain &window = windowOn.window;
    TfAdd editor(&windowOn.controller, &window);
    window.setDialogs(nullptr, nullptr, &editor);
    editor.askText = [](const QString &, const QString &, const QString &, bool &ok) {
        ok = true;
        return QStringLiteral("Аккумуляторы");
    };
    QStringList listed;
    editor.chooseCategory = [&listed](const QStringList &categories) {
        listed = categories;
        return int(categories.indexOf(QStringLiteral("Аккумуляторы")));
    };
    Child<QLineEdit>(editor, "eTitle")->setText(QStringLiteral("Хранение зимой"));
    Child<QPlainTextEdit>(editor, "text")->setPlainText(QStringLiteral("В тепле."));
    if (chosen) {
        editor.btlChooseClick();
        QCOMPARE(listed, (QStringList{QStringLiteral("Аккумуляторы"), QStringLiteral("Ремонт и уход")}));
    } else {
        editor.btnCreateClick();
    }
    Guarded(&editor, [&] { editor.btnWriteClick(); });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

    QCOMPARE(Raw::names(dir.bytes() + "Category"), categoriesBefore);
    const IniReader entries(DecodePath(categoryFile));
    QCOMPARE(entries.readString(cp1251(QStringLiteral("Зарядка")), "path", "(none)"),
             QByteArray("Articles\\Akkumulyatory\\Zaryadka.html"));
    QCOMPARE(entries.readString(cp1251(QStringLiteral("Хранение зимой")), "path", "(none)"),
             QByteArray("Articles\\Akkumulyatory\\Hranenie_zimoi.html"));
    QVERIFY(Raw::exists(dir.bytes() + "Articles/Akkumulyatory/Hranenie_zimoi.html"));

    editor.reject();
    QCOMPARE(TreeArticles(window), (QStringList{QStringLiteral("Зарядка"), QStringLiteral("Хранение зимой")}));
}

// What a user sees of a base: the drop-down, the category shown with its titles and counts, the
// first page with its stylesheet, and the pages a search finds (below the program folder).
QStringList WhatTheWindowsShow(const QString &folder, const QString &phrase)
{
    MainWindowOn windowOn(folder);
    TfMain &window = windowOn.window;
    window.show();
    QStringList seen = ComboItems(Child<QComboBox>(window, "cbSec"));
    seen << Child<QComboBox>(window, "cbSec")->currentText() << TreeArticles(window) << window.statusText();
    seen << (OpenFirstChild(window) ? FontSize(window) : QStringLiteral("no page"));
    SearchAndWait(window, phrase);
    for (const QString &found : window.foundFiles())
        seen << found.mid(folder.size());
    window.close();
    return seen;
}

// The base generator's two ways of naming categories on disk give one base to the user. Runs
// when MOBIRUM_MAKE_BASE names the generator (make-base.py).
void TestWindowsBases::generatedBase_namesIn1251_workLikeUtf8()
{
    const QString generator = qEnvironmentVariable("MOBIRUM_MAKE_BASE");
    if (generator.isEmpty())
        QSKIP("MOBIRUM_MAKE_BASE does not name the base generator");
    Raw::TemporaryFolder dir;
    QStringList seen[2];
    const char *const encodings[] = {"utf8", "cp1251"};
    for (int i = 0; i < 2; ++i) {
        const QString base = dir.path() + QString::fromLatin1(encodings[i]) + QLatin1Char('/');
        QCOMPARE(QProcess::execute(QStringLiteral("python3"),
                                   {generator, QStringLiteral("--out"), base, QStringLiteral("--categories"),
                                    QStringLiteral("6"), QStringLiteral("--pages"), QStringLiteral("80"),
                                    QStringLiteral("--plant"), kPhrase + QStringLiteral(":4"),
                                    QStringLiteral("--names"), QString::fromLatin1(encodings[i])}),
                 0);
        Raw::writeFile(base.toUtf8() + "conf.ini", Conf("Аккумуляторы"));
        seen[i] = WhatTheWindowsShow(base, kPhrase);
    }
    QVERIFY(seen[0].contains(QStringLiteral("Аккумуляторы")));
    QVERIFY(seen[0].contains(kStyledFontSize));
    QCOMPARE(seen[0].filter(QRegularExpression(QStringLiteral("^Articles/.*\\.html$"))).size(), 4);
    QCOMPARE(seen[1], seen[0]);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// "Проверка базы…" on a base a Linux copy left: a category in 866 beside one made later in small
// letters. The window lists both, repairs after one question, lists what it did, and the main
// window asks for the base anew.
void TestWindowsBases::checkWindow_listsRepairsWithOneConfirmation()
{
    Raw::TemporaryFolder dir;
    WindowsBase base = TwoCategories("IBM866");
    base.files.append({"Category/" + QByteArray("аккумуляторы"),
                       Lines({QStringLiteral("[Новая]"), QStringLiteral("path=Articles\\Akkumulyatory\\Zaryadka.html")})});
    for (const RawFile &file : std::as_const(base.files))
        Raw::writeFile(dir.bytes() + file.path, file.bytes);

    MainWindowOn windowOn(dir.path());
    TfMain &window = windowOn.window;
    QSignalSpy reopened(&windowOn.controller, &BaseController::baseRequested);
    QStringList listed;
    QStringList questions;
    QTimer::singleShot(0, &window, [&] {
        auto &check = *Child<TfCheck>(window, "fCheck");
        for (int i = 0; i < Child<QListWidget>(check, "lstFindings")->count(); ++i)
            listed << Child<QListWidget>(check, "lstFindings")->item(i)->text();
        check.confirm = [&questions](const QString &question) {
            questions << question;
            return true;
        };
        Child<QPushButton>(check, "btnRepair")->click();
        for (int i = 0; i < Child<QListWidget>(check, "lstFindings")->count(); ++i)
            listed << Child<QListWidget>(check, "lstFindings")->item(i)->text();
        listed << Child<QLabel>(check, "lblSummary")->text();
        Child<QPushButton>(check, "btnClose")->click();
    });
    window.actCheckBaseExecute();

    QCOMPARE(questions.size(), 1);
    QCOMPARE(listed.mid(0, 4),
             (QStringList{QStringLiteral("«Category/Аккумуляторы»: имя записано не в UTF-8, и Windows и флешка покажут его "
                                         "искажённым, а пути категорий не найдут этот файл"),
                          QStringLiteral("«Category/Ремонт и уход»: имя записано не в UTF-8, и Windows и флешка покажут его "
                                         "искажённым, а пути категорий не найдут этот файл"),
                          QStringLiteral("«Category/Аккумуляторы» и «Category/аккумуляторы»: для Windows это одно имя (они "
                                         "различаются только регистром букв или кодировкой), и на флешке останется "
                                         "одно из них"),
                          QStringLiteral("Исправлено: Категория «Category/аккумуляторы» объединена с "
                                         "«Category/Аккумуляторы» (перенесено записей: 1)")}));
    QCOMPARE(listed.last(), QStringLiteral("Ничего не найдено: база перенесётся в Windows и на флешку без потерь."));
    QCOMPARE(reopened.size(), 1);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(Raw::names(dir.bytes() + "Category"), (QByteArrayList{"Аккумуляторы", "Ремонт и уход"}));
}

// A category unzip named «СМС», which reads «жож», and a path too long for Windows: the window
// proposes the reading, renames nothing on a no, renames on a yes, and its list wraps the long
// path instead of scrolling sideways.
void TestWindowsBases::checkWindow_guessedNameRenamedOnlyWithAYes()
{
    Raw::TemporaryFolder dir;
    WindowsBase base = TwoCategories("UTF-8");
    base.files.append({"Category/\xE6\xEE\xE6", QByteArray()});
    base.files.append({"Articles/Remont_i_uhod/" + QByteArray(240, 'a') + ".jpg", "jpeg"});
    for (const RawFile &file : std::as_const(base.files))
        Raw::writeFile(dir.bytes() + file.path, file.bytes);

    MainWindowOn windowOn(dir.path());
    TfMain &window = windowOn.window;
    QStringList questions;
    QStringList summaries;
    QList<QByteArrayList> categories;
    int sideways = -1;
    QTimer::singleShot(0, &window, [&] {
        auto &check = *Child<TfCheck>(window, "fCheck");
        auto *list = Child<QListWidget>(check, "lstFindings");
        QTest::qWait(50); // laid out
        sideways = list->horizontalScrollBar()->maximum();
        summaries << Child<QLabel>(check, "lblSummary")->text();
        for (const bool yes : {false, true}) {
            check.confirm = [&questions, yes](const QString &question) {
                questions << question;
                return yes;
            };
            Child<QPushButton>(check, "btnRepair")->click();
            categories << Raw::names(dir.bytes() + "Category");
            summaries << Child<QLabel>(check, "lblSummary")->text();
        }
        Child<QPushButton>(check, "btnClose")->click();
    });
    window.actCheckBaseExecute();

    QCOMPARE(sideways, 0);
    QCOMPARE(summaries.at(0), QStringLiteral("Найдено: 2. Имён, прочтение которых надо подтвердить: 1. Остальное исправьте сами."));
    QCOMPARE(questions.size(), 2);
    QVERIFY2(questions.at(0).contains(QStringLiteral("«Category/жож» → «жож»")), qPrintable(questions.at(0)));
    QVERIFY(categories.at(0).contains("\xE6\xEE\xE6")); // no: nothing renamed
    QVERIFY(categories.at(1).contains(QByteArray("жож")));
    QVERIFY(!categories.at(1).contains("\xE6\xEE\xE6"));
    QCOMPARE(summaries.at(2), QStringLiteral("Найдено: 1. Без потерь этого не исправить: исправьте сами."));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// "Сохранить копию для Windows…": the archive where the user chose, its names in UTF-8.
void TestWindowsBases::windowsCopy_savedFromTheMenu()
{
    Raw::TemporaryFolder dir;
    const WindowsBase base = TwoCategories("windows-1251");
    for (const RawFile &file : base.files)
        Raw::writeFile(dir.bytes() + "base/" + file.path, file.bytes);
    MainWindowOn windowOn(dir.path() + QStringLiteral("base"));
    TfMain &window = windowOn.window;
    QString suggested;
    window.chooseCopyFile = [&](const QString &offered) {
        suggested = offered;
        return dir.path() + QStringLiteral("copy");
    };
    Child<QAction>(window, "actWindowsCopy")->trigger();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(suggested, dir.path() + QStringLiteral("base для Windows.zip"));
    QCOMPARE(window.statusText(), QStringLiteral("Копия базы для Windows сохранена: файлов 5, папок 4."));
    const QByteArray archive = Raw::readFile(dir.bytes() + "copy.zip");
    QVERIFY(archive.startsWith("PK\x03\x04"));
    QVERIFY(archive.contains(QByteArray("Category/Аккумуляторы")));
}

// Names code page 1251 cannot hold showed as «?» in the drop-down, the tree, the editor's list and
// its category, and a page named in raw 1251 that no category lists as «???ன.html» in the
// search results: every place shows a name by one rule, the text it reads as.
void TestWindowsBases::namesOutside1251_shownAsTheyAreEverywhere()
{
    const QString phones = QStringLiteral("📱 Смартфоны");
    const QString ohms = QStringLiteral("Измерения Ω");
    Raw::TemporaryFolder dir;
    Raw::writeFile(dir.bytes() + "Category/" + phones.toUtf8(),
                   Lines({QStringLiteral("[Зарядка]"), QStringLiteral("path=Articles\\Smartfony\\Zaryadka.html")}));
    Raw::writeFile(dir.bytes() + "Category/" + ohms.toUtf8(),
                   Lines({QStringLiteral("[Омметр]"), QStringLiteral("path=Articles\\Izmereniya\\Ommetr.html")}));
    Raw::writeFile(dir.bytes() + "Articles/Smartfony/Zaryadka.html", Page(QStringLiteral("Зарядка"), {kPhrase}));
    Raw::writeFile(dir.bytes() + "Articles/Izmereniya/Ommetr.html", Page(QStringLiteral("Омметр"), {}));
    Raw::writeFile(dir.bytes() + "Articles/Smartfony/" + In("windows-1251", "Второй.html"),
                   Page(QStringLiteral("Второй"), {kPhrase}));

    MainWindowOn windowOn(dir.path());
    TfMain &window = windowOn.window;
    auto *dropDown = Child<QComboBox>(window, "cbSec");
    QCOMPARE(ComboItems(dropDown), (QStringList{ohms, phones}));
    dropDown->setCurrentIndex(1);
    window.cbSecClick();
    QCOMPARE(dropDown->currentText(), phones);
    QCOMPARE(TreeRoot(window), phones);
    QCOMPARE(TreeArticles(window), QStringList{QStringLiteral("Зарядка")});

    QVERIFY(SearchAndWait(window, kPhrase));
    QCOMPARE(window.foundFiles().size(), 2);
    const QString unlisted = QStringLiteral("Второй.html — "); // the title first
    QTRY_VERIFY_WITH_TIMEOUT(TreeArticles(window).filter(unlisted).size() == 1, kLoadTimeout);

    TfAdd editor(&windowOn.controller, &window);
    QStringList listed;
    editor.chooseCategory = [&listed, &phones](const QStringList &categories) {
        listed = categories;
        return int(categories.indexOf(phones));
    };
    Child<QLineEdit>(editor, "eTitle")->setText(QStringLiteral("Хранение"));
    editor.btlChooseClick();
    QCOMPARE(listed, (QStringList{ohms, phones}));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(Child<QGroupBox>(editor, "gbArtTitle")->toolTip(), QStringLiteral("Категория: ") + phones);
    // The category typed as it is shown is that category.
    editor.askText = [&phones](const QString &, const QString &, const QString &initial, bool &ok) {
        ok = initial == phones;
        return initial;
    };
    editor.btnCreateClick();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    Child<QPlainTextEdit>(editor, "text")->setPlainText(QStringLiteral("В тепле."));
    Guarded(&editor, [&] { editor.btnWriteClick(); });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY2(Child<QLabel>(editor, "lblStatus")->text().startsWith(
                 QStringLiteral("Статья «Хранение» добавлена в категорию «%1».").arg(phones)),
             qPrintable(Child<QLabel>(editor, "lblStatus")->text()));
    QCOMPARE(Raw::names(dir.bytes() + "Category"), (QByteArrayList{ohms.toUtf8(), phones.toUtf8()}));
    QCOMPARE(IniReader(dir.path() + QStringLiteral("Category/") + phones)
                 .readString(cp1251(QStringLiteral("Хранение")), "path", "(none)"),
             QByteArray("Articles\\__Smartfony\\Hranenie.html")); // the folder as the lists name the category
}

MOBIRUM_GUI_TEST_MAIN(TestWindowsBases)
#include "tst_windowsbases.moc"
