// Filing articles without a window: the names of the page and the category, the title's length,
// the pictures that go with the text, the question before a title of the category is replaced
// and the way back, and editing an article that is in the base.

#include "common/fixturebase.h"
#include "common/fusedisk.h"
#include "common/rawfiles.h"
#include "basefs/basefile.h"
#include "format/categoryfile.h"
#include "basefs/codepage.h"
#include "filing/filing.h"
#include "format/inifile.h"
#include "format/linelist.h"
#include "filing/replacedarticles.h"
#include "filing/unfiledarticle.h"
#include "basefs/basefilecalls.h"
#include "basefs/baseidentity.h"
#include "basefs/errors.h"

#include <QDirIterator>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <cerrno>
#include <sys/stat.h>

using namespace Fixture;

namespace {

const QString kCare = QStringLiteral("Уход");
const QString kOldTitle = QStringLiteral("Как почистить экран");
const QString kOldPage = QStringLiteral("Articles/Uhod/Kak_pochistit'_ekran.html");
// A category whose file name is code page 1251 bytes, as bases copied from Windows have them.
const QByteArray kRawCategory = cp1251(QStringLiteral("Разное"));

// One category with one article and its picture, and a second category named in raw 1251.
class SmallBase
{
public:
    SmallBase()
    {
        QVERIFY(dir.isValid());
        writeLines(path(QStringLiteral("Category/") + kCare),
                   {QLatin1Char('[') + kOldTitle + QLatin1Char(']'),
                    QStringLiteral("path=Articles\\Uhod\\Kak_pochistit'_ekran.html")});
        writeLines(path(kOldPage), templatePage(kOldTitle, {QStringLiteral("Тряпочкой: <img src=\"foto.jpg\">"),
                                                            QStringLiteral("И водой.")}));
        writeBytes(path(QStringLiteral("Articles/Uhod/foto.jpg")), "old picture");
        Raw::writeFile(QFile::encodeName(folder() + QStringLiteral("Category/")) + kRawCategory, "");
    }

    QString folder() const { return dir.path(); }
    QString path(const QString &relative) const { return folder() + relative; }
    QString categoryFile(const QString &name) const { return path(QStringLiteral("Category/") + name); }

    // Relative path -> content of every file, the program's own lock aside.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString relative = QDir(folder()).relativeFilePath(file);
            if (!relative.startsWith(QStringLiteral(".~mobirum-filing")))
                files.insert(relative, readBytes(file));
        }
        return files;
    }

    Raw::TemporaryFolder dir;
};

// What the author does in the editor, without the editor.
struct Author
{
    explicit Author(const SmallBase &base) : base(base), draft(base.folder()) {}

    QString picture(const QString &name, const QByteArray &bytes)
    {
        const QString file = pictures.filePath(name);
        writeBytes(file, bytes);
        QString refusal;
        const QString staged = draft.addPicture(file, refusal);
        if (!refusal.isEmpty())
            qWarning("%s", qPrintable(refusal));
        return staged;
    }
    // The category by its name (typed, or picked from the list); the refusal or "".
    QString category(const QByteArray &name, const QString &title, const QString &chosenFile = QString())
    {
        bool isNew = false;
        QString refusal;
        draft.chooseCategory(name, cp1251(title), chosenFile, isNew, refusal);
        return refusal;
    }
    FilingResult file(const QString &title, const QString &text, bool replace = false)
    {
        FilingRequest request = draft.request(title, text);
        request.replaceStanding = replace;
        return FileArticle(base.folder(), request);
    }

    const SmallBase &base;
    QTemporaryDir pictures;
    ArticleDraft draft;
};

QStringList Changed(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key(), QByteArray("\0missing", 8)) != it.value())
            changed << it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changed << it.key();
    }
    changed.sort();
    return changed;
}

int SectionCount(const QString &categoryFile)
{
    LineList lines;
    lines.loadFromFile(categoryFile);
    int sections = 0;
    for (const QByteArray &line : lines.lines())
        sections += line.startsWith('[') ? 1 : 0;
    return sections;
}

} // namespace

class TestArticleFiling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pageName_comesFromTheTitleAlone_whateverTheCurrentFolderHolds();
    void titleLength_oneRule_toldBeforeAnythingIsWritten_data();
    void titleLength_oneRule_toldBeforeAnythingIsWritten();
    void pictures_onlyThoseTheTextShowsAreFiled();
    void categoryChoices_areTheBasesCategoryFiles_rawNamesIncluded();
    void chosenFile_outsideCategory_neverBecomesACategory_data();
    void chosenFile_outsideCategory_neverBecomesACategory();
    void sameTitle_askedFirst_replacedOnlyWhenAgreed_andBroughtBack_data();
    void sameTitle_askedFirst_replacedOnlyWhenAgreed_andBroughtBack();
    void edit_readsTheArticleBack_asFilingWroteIt_data();
    void edit_readsTheArticleBack_asFilingWroteIt();
    void edit_filesOverItsOwnPage_oneEntry_oldOneBroughtBack();
    void edit_refused_data();
    void edit_refused();
    void unfiledArticle_keptAtTheEnd_filedInTheNextRun();
    void categoryInUtf8_writtenOnceIn1251_orRefused_data();
    void categoryInUtf8_writtenOnceIn1251_orRefused();
    void fatStick_filesAndStamps_pulledStickRefused_data();
    void fatStick_filesAndStamps_pulledStickRefused();

private:
    QTemporaryDir FUserArea; // the working folder, the staging folders, the kept articles
    QString FStartFolder;
};

void TestArticleFiling::initTestCase()
{
    QVERIFY(FUserArea.isValid());
    QFile::setPermissions(FUserArea.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FUserArea.path()));
    qputenv("TMPDIR", QFile::encodeName(FUserArea.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(FUserArea.filePath(QStringLiteral("data"))));
    FStartFolder = QDir::currentPath();
}

void TestArticleFiling::init()
{
    QDir::setCurrent(FStartFolder);
    QDir(FUserArea.filePath(QStringLiteral("data"))).removeRecursively();
}

// A file named like the Latin name in the folder the program was started from made the page
// keep its Russian name.
void TestArticleFiling::pageName_comesFromTheTitleAlone_whateverTheCurrentFolderHolds()
{
    SmallBase base;
    QTemporaryDir start;
    writeBytes(start.filePath(QStringLiteral("Proverka")), "a file of the start folder");
    QVERIFY(QDir::setCurrent(start.path()));

    Author author(base);
    QCOMPARE(author.category(cp1251(kCare), QStringLiteral("Проверка")), QString());
    const FilingResult result = author.file(QStringLiteral("Проверка"), QStringLiteral("Текст"));
    QVERIFY2(result.filed(), qPrintable(result.refusal));
    QCOMPARE(result.storedPage, QByteArray("Articles\\Uhod\\Proverka.html"));
    QVERIFY(QFileInfo::exists(base.path(QStringLiteral("Articles/Uhod/Proverka.html"))));
}

void TestArticleFiling::titleLength_oneRule_toldBeforeAnythingIsWritten_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page"); // under Articles/Uhod/, or "" when refused

    QTest::newRow("100 characters") << QString(100, QChar(0x044F)) << QStringLiteral("ya").repeated(100) + QStringLiteral(".html");
    QTest::newRow("101 characters") << QString(101, QChar(0x044F)) << QString();
    QTest::newRow("300 characters") << QString(300, QChar(0x044F)) << QString();
    // "Chsh" a letter: the name is cut where C:\Mobirum\Articles\Uhod\…html reaches 259 characters.
    QTest::newRow("100 characters of a long Latin spelling")
        << QString(100, QChar(0x0429)) << QStringLiteral("Chsh").repeated(57) + QStringLiteral("C.html");
}

// One rule, the same when the category is chosen and when the article is filed; the page of a
// title within it is named from the whole title as far as a name can go.
void TestArticleFiling::titleLength_oneRule_toldBeforeAnythingIsWritten()
{
    QFETCH(QString, title);
    QFETCH(QString, page);

    SmallBase base;
    const auto before = base.snapshot();
    Author author(base);
    const QString choiceRefusal = author.category(cp1251(kCare), title);
    if (page.isEmpty()) {
        const QString rule = QStringLiteral("Заголовок длиннее 100 знаков: в нём %1.").arg(title.size());
        QVERIFY2(choiceRefusal.startsWith(rule), qPrintable(choiceRefusal));
        QVERIFY(author.category(cp1251(kCare), QStringLiteral("Коротко")).isEmpty());
        const FilingResult result = author.file(title, QStringLiteral("Текст"));
        QVERIFY2(result.refusal.startsWith(rule), qPrintable(result.refusal));
        QCOMPARE(Changed(before, base.snapshot()), QStringList());
        return;
    }
    QCOMPARE(choiceRefusal, QString());
    const FilingResult result = author.file(title, QStringLiteral("Текст"));
    QVERIFY2(result.filed(), qPrintable(result.refusal));
    QCOMPARE(result.storedPage, QByteArray("Articles\\Uhod\\") + page.toLatin1());
    LineList filed;
    filed.loadFromFile(base.path(QStringLiteral("Articles/Uhod/") + page));
    QCOMPARE(filed.at(24), cp1251(title));
}

// A picture inserted and then taken out of the text stays out of the base; one shown twice, or
// in other letter case, goes once.
void TestArticleFiling::pictures_onlyThoseTheTextShowsAreFiled()
{
    SmallBase base;
    Author author(base);
    const QString kept = author.picture(QStringLiteral("schema.jpg"), "schema");
    author.picture(QStringLiteral("lishnee.jpg"), "taken out of the text");
    const QString single = author.picture(QStringLiteral("odinarnye.jpg"), "in single quotes");
    QCOMPARE(author.category(cp1251(kCare), QStringLiteral("Схема")), QString());
    const auto before = base.snapshot();
    const FilingResult result = author.file(
        QStringLiteral("Схема"), QStringLiteral("<img src=\"%1\"> и снова <IMG SRC=\"SCHEMA.JPG\">\n<img src='%2'>")
                                     .arg(kept, single));
    QVERIFY2(result.filed(), qPrintable(result.refusal));
    QCOMPARE(Changed(before, base.snapshot()),
             QStringList({QStringLiteral("Articles/Uhod/Shema.html"), QStringLiteral("Articles/Uhod/odinarnye.jpg"),
                          QStringLiteral("Articles/Uhod/schema.jpg"), QStringLiteral("Category/") + kCare}));
}

// The list a category is chosen from: every category file, the one named in raw 1251 too (a
// file dialog shows none of those), and no folder that stands in Category/.
void TestArticleFiling::categoryChoices_areTheBasesCategoryFiles_rawNamesIncluded()
{
    SmallBase base;
    QVERIFY(QDir().mkpath(base.path(QStringLiteral("Category/Папка"))));
    QCOMPARE(CategoryChoices(base.folder()), QByteArrayList({kRawCategory, cp1251(kCare)}));

    Author author(base);
    QCOMPARE(author.category(kRawCategory, QStringLiteral("Заметка")), QString());
    const FilingResult result = author.file(QStringLiteral("Заметка"), QStringLiteral("Текст"));
    QVERIFY2(result.filed(), qPrintable(result.refusal));
    QCOMPARE(result.category, kRawCategory);
    QCOMPARE(Raw::names(QFile::encodeName(base.path(QStringLiteral("Category")))).size(), 3); // and Папка
    const QString rawFile = DecodePath(EncodePath(base.path(QStringLiteral("Category/"))) + kRawCategory);
    QCOMPARE(IniFile(rawFile).readString(cp1251(QStringLiteral("Заметка")), "path", ""),
             QByteArray("Articles\\Raznoe\\Zametka.html"));
}

void TestArticleFiling::chosenFile_outsideCategory_neverBecomesACategory_data()
{
    QTest::addColumn<QString>("chosen"); // relative to the base; "/…" outside it
    QTest::addColumn<QString>("refusal");

    QTest::newRow("a picture of the base, the dialog's last") << "Articles/Uhod/foto.jpg" << "не категория";
    QTest::newRow("a page of the base") << kOldPage << "не категория";
    QTest::newRow("the settings") << "conf.ini" << "не категория";
    QTest::newRow("a file outside the base") << "/outside.txt" << "не категория";
    QTest::newRow("a folder of Category/") << "Category/Папка" << "не категория";
    QTest::newRow("a category file") << QStringLiteral("Category/") + kCare << "";
}

// Only a file of the base's Category/ is a category; whatever else was chosen, no file of the
// base is written into and no category is made.
void TestArticleFiling::chosenFile_outsideCategory_neverBecomesACategory()
{
    QFETCH(QString, chosen);
    QFETCH(QString, refusal);

    SmallBase base;
    QTemporaryDir outside;
    writeBytes(outside.filePath(QStringLiteral("outside.txt")), "[Чужая]\r\npath=x\r\n");
    QVERIFY(QDir().mkpath(base.path(QStringLiteral("Category/Папка"))));
    const QString file = chosen.startsWith(QLatin1Char('/')) ? outside.path() + chosen : base.path(chosen);
    const auto before = base.snapshot();

    Author author(base);
    const QString choiceRefusal = author.category(QByteArray("start.jpg"), QStringLiteral("Заметка"), file);
    if (refusal.isEmpty()) {
        QCOMPARE(choiceRefusal, QString());
        QCOMPARE(author.draft.category(), cp1251(kCare));
        QVERIFY(author.file(QStringLiteral("Заметка"), QStringLiteral("Текст")).filed());
        QCOMPARE(Changed(before, base.snapshot()),
                 QStringList({QStringLiteral("Articles/Uhod/Zametka.html"), QStringLiteral("Category/") + kCare}));
        return;
    }
    QVERIFY2(choiceRefusal.contains(refusal), qPrintable(choiceRefusal));
    QCOMPARE(author.draft.category(), QByteArray());
    QCOMPARE(Changed(before, base.snapshot()), QStringList());
}

void TestArticleFiling::sameTitle_askedFirst_replacedOnlyWhenAgreed_andBroughtBack_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<bool>("fromTheList"); // brought back through the list of kept articles, else by its id

    for (const bool agreed : {true, false}) {
        const char *answer = agreed ? "yes" : "no";
        QTest::addRow("same spelling, %s", answer) << kOldTitle << agreed << false;
        QTest::addRow("other letter case, %s", answer) << kOldTitle.toUpper() << agreed << true;
    }
}

// A title is one entry of its category whatever its letter case: filing it again replaces that
// article, so the author is asked first, and the replaced page and pictures are kept outside the
// base to be brought back byte for byte.
void TestArticleFiling::sameTitle_askedFirst_replacedOnlyWhenAgreed_andBroughtBack()
{
    QFETCH(QString, title);
    QFETCH(bool, agreed);
    QFETCH(bool, fromTheList);

    SmallBase base;
    const auto before = base.snapshot();
    Author author(base);
    const QString picture = author.picture(QStringLiteral("foto.jpg"), "new picture");
    QCOMPARE(author.category(cp1251(QStringLiteral("уход")), title), QString());
    const QString text = QStringLiteral("Новый текст <img src=\"%1\">").arg(picture);

    const StandingArticle standing = FindStandingArticle(base.folder(), author.draft.request(title, text));
    QCOMPARE(standing.title, cp1251(kOldTitle));
    QCOMPARE(ReplaceQuestion(standing),
             QStringLiteral("В категории «Уход» уже есть статья «Как почистить экран». Заменить её?"));
    const FilingResult unasked = author.file(title, text);
    QVERIFY(!unasked.filed());
    QCOMPARE(unasked.standing.title, cp1251(kOldTitle));
    QCOMPARE(Changed(before, base.snapshot()), QStringList());
    if (!agreed)
        return;

    const FilingResult result = author.file(title, text, true);
    QVERIFY2(result.filed(), qPrintable(result.refusal));
    QVERIFY(result.replacedOwnPage);
    QCOMPARE(result.storedPage, QByteArray("Articles\\Uhod\\Kak_pochistit'_ekran.html"));
    QCOMPARE(SectionCount(base.categoryFile(kCare)), 1);
    QCOMPARE(IniFile(base.categoryFile(kCare)).sectionName(cp1251(kOldTitle)), cp1251(title));
    LineList page;
    page.loadFromFile(base.path(kOldPage));
    QCOMPARE(page.at(30), cp1251(QStringLiteral("Новый текст <img src=\"foto_2.jpg\">")));
    QCOMPARE(readBytes(base.path(QStringLiteral("Articles/Uhod/foto.jpg"))), QByteArray("old picture"));

    const QVector<ReplacedArticle> kept = ReplacedArticles::forBase(base.folder()).list();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().id, result.replacedId);
    QCOMPARE(kept.first().title, cp1251(kOldTitle));
    RestoreReplacedArticle(base.folder(), fromTheList ? kept.first().id : result.replacedId);
    const auto restored = base.snapshot();
    // What the new article brought that no other one had stays, and nothing else differs.
    QCOMPARE(Changed(before, restored), QStringList{QStringLiteral("Articles/Uhod/foto_2.jpg")});
}

void TestArticleFiling::edit_readsTheArticleBack_asFilingWroteIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one line") << QStringLiteral("Строка.");
    QTest::newRow("lines, an empty one and an empty last one")
        << QStringLiteral("<B>Первая</B>\n\n<PRE>  отступ</PRE>\n");
    QTest::newRow("no text") << QString();
    QTest::newRow("a line like the template's own") << QStringLiteral("</p>\n<p>");
}

// Whatever text filing wrote, editing reads it back as it was typed.
void TestArticleFiling::edit_readsTheArticleBack_asFilingWroteIt()
{
    QFETCH(QString, text);

    SmallBase base;
    Author author(base);
    QCOMPARE(author.category(cp1251(kCare), QStringLiteral("Заметка")), QString());
    const FilingResult result = author.file(QStringLiteral("Заметка"), text);
    QVERIFY2(result.filed(), qPrintable(result.refusal));

    const ArticleForEditing article =
        ReadArticleForEditing(base.folder(), base.path(QStringLiteral("Articles/Uhod/Zametka.html")));
    QCOMPARE(article.refusal, QString());
    QCOMPARE(article.text, text);
    QCOMPARE(article.title, cp1251(QStringLiteral("Заметка")));
    QCOMPARE(article.category, cp1251(kCare));
}

// A typo corrected in the title and the text: the page is written over where it is, its entry
// keeps its place under the corrected title, the picture it still shows is used as it is, and
// the article as it was comes back whole.
void TestArticleFiling::edit_filesOverItsOwnPage_oneEntry_oldOneBroughtBack()
{
    SmallBase base;
    writeLines(base.categoryFile(kCare), {QLatin1Char('[') + kOldTitle + QLatin1Char(']'),
                                          QStringLiteral("path=Articles\\Uhod\\Kak_pochistit'_ekran.html"),
                                          QStringLiteral("[Следующая]"), QStringLiteral("path=Articles\\Uhod\\Next.html")});
    const auto before = base.snapshot();

    const ArticleForEditing article = ReadArticleForEditing(base.folder(), base.path(kOldPage));
    QCOMPARE(article.refusal, QString());
    QCOMPARE(article.title, cp1251(kOldTitle));
    QCOMPARE(article.text, QStringLiteral("Тряпочкой: <img src=\"foto.jpg\">\nИ водой."));
    QCOMPARE(article.pictures, QStringList{base.path(QStringLiteral("Articles/Uhod/foto.jpg"))});
    Author author(base);
    QCOMPARE(author.draft.edit(article), QString());
    QCOMPARE(author.draft.category(), cp1251(kCare));

    const QString corrected = QStringLiteral("Как почистить экран телефона");
    const FilingResult result = author.file(corrected, QStringLiteral("Тряпочкой: <img src=\"foto.jpg\">\nИ водой!"));
    QVERIFY2(result.filed(), qPrintable(result.refusal));
    QVERIFY(result.edited);
    QCOMPARE(result.storedPage, QByteArray("Articles\\Uhod\\Kak_pochistit'_ekran.html"));
    QCOMPARE(Changed(before, base.snapshot()), QStringList({kOldPage, QStringLiteral("Category/") + kCare}));
    LineList page;
    page.loadFromFile(base.path(kOldPage));
    QCOMPARE(page.at(24), cp1251(corrected));
    QCOMPARE(page.at(31), cp1251(QStringLiteral("И водой!")));
    QCOMPARE(ReadCategoryTitles(base.categoryFile(kCare)), QByteArrayList({cp1251(corrected), cp1251(QStringLiteral("Следующая"))}));

    RestoreReplacedArticle(base.folder(), result.replacedId);
    QCOMPARE(Changed(before, base.snapshot()), QStringList());
}

void TestArticleFiling::edit_refused_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a page no category names") << "Articles/Uhod/Sirota.html" << "ни в одну категорию";
    QTest::newRow("a page not made by the editor") << "Articles/Uhod/Ruchnaya.html" << "устроена не так";
    QTest::newRow("its entry changed meanwhile") << kOldPage << "за это время";
}

// Nothing is written when the article cannot be edited or was changed since it was opened.
void TestArticleFiling::edit_refused()
{
    QFETCH(QString, page);
    QFETCH(QString, refusal);

    SmallBase base;
    writeLines(base.path(QStringLiteral("Articles/Uhod/Sirota.html")), templatePage(QStringLiteral("Сирота"), {}));
    writeBytes(base.path(QStringLiteral("Articles/Uhod/Ruchnaya.html")), "<html><body>Руками</body></html>\r\n");
    IniFile(base.categoryFile(kCare)).writeString("Ruchnaya", "path", "Articles\\Uhod\\Ruchnaya.html");
    const ArticleForEditing article = ReadArticleForEditing(base.folder(), base.path(page), cp1251(kCare));
    Author author(base);
    QString why = author.draft.edit(article);
    if (why.isEmpty()) {
        IniFile(base.categoryFile(kCare)).writeString(cp1251(kOldTitle), "path", "Articles\\Uhod\\Drugaya.html");
        const auto before = base.snapshot();
        why = author.file(FromCp1251(article.title), article.text).refusal;
        QCOMPARE(Changed(before, base.snapshot()), QStringList());
    }
    QVERIFY2(why.contains(refusal), qPrintable(why));
}

// The program ended by a signal with an article in the editor: title, text, category and the
// pictures (two of one name among them) come back in the next run, and file as they would have.
void TestArticleFiling::unfiledArticle_keptAtTheEnd_filedInTheNextRun()
{
    SmallBase base;
    const QString title = QStringLiteral("Черновик");
    QString text;
    {
        Author author(base);
        const QString first = author.picture(QStringLiteral("1.jpg"), "first");
        QTemporaryDir other;
        writeBytes(other.filePath(QStringLiteral("1.jpg")), "second");
        QString refusal;
        const QString second = author.draft.addPicture(other.filePath(QStringLiteral("1.jpg")), refusal);
        QCOMPARE(second, QStringLiteral("1_2.jpg"));
        QCOMPARE(author.category(cp1251(QStringLiteral("Новая")), title), QString());
        text = QStringLiteral("<img src=\"%1\"><img src=\"%2\">").arg(first, second);
        UnfiledArticleStore::forBase(base.folder()).keep(author.draft.unfiled(QStringLiteral("Старый"), QString()));
        UnfiledArticleStore::forBase(base.folder()).keep(author.draft.unfiled(title, text));
        author.draft.removeWorkingCopies();
    } // the pictures chosen are gone with the run

    const UnfiledArticleStore store = UnfiledArticleStore::forBase(base.folder());
    QVERIFY(store.holds());
    const UnfiledArticle kept = store.read();
    QCOMPARE(kept.title, title);
    QCOMPARE(kept.text, text);
    QCOMPARE(kept.category, cp1251(QStringLiteral("Новая")));
    Author author(base);
    author.draft.resume(kept);
    const FilingResult result = author.file(kept.title, kept.text);
    QVERIFY2(result.filed(), qPrintable(result.refusal));
    QCOMPARE(result.storedPage, QByteArray("Articles\\Novaya\\Chernovik.html"));
    QCOMPARE(readBytes(base.path(QStringLiteral("Articles/Novaya/1.jpg"))), QByteArray("first"));
    QCOMPARE(readBytes(base.path(QStringLiteral("Articles/Novaya/1_2.jpg"))), QByteArray("second"));
    store.forget();
    QVERIFY(!store.holds());
}

void TestArticleFiling::categoryInUtf8_writtenOnceIn1251_orRefused_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after"); // empty: refused, the file as it was
    const QString old = QStringLiteral("[Статья — первая]\r\npath=Articles\\Uhod\\Statya.html\r\n");
    const QByteArray filed = cp1251(old + QStringLiteral("[Новая]\r\npath=Articles\\Uhod\\Novaya.html\r\n"));
    QTest::newRow("UTF-8 with a BOM") << QByteArray("\xEF\xBB\xBF") + old.toUtf8() << filed;
    QTest::newRow("UTF-8 without a BOM") << old.toUtf8() << filed;
    QTest::newRow("UTF-8 with a sign 1251 lacks")
        << (old + QStringLiteral("[Звонок 📱]\r\npath=x\r\n")).toUtf8() << QByteArray();
}

// Filing into a category saved in UTF-8 rewrote it in 1251 and then appended its old UTF-8
// lines again: every old title came back twice, the second time garbled.
void TestArticleFiling::categoryInUtf8_writtenOnceIn1251_orRefused()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    SmallBase base;
    writeBytes(base.categoryFile(kCare), before);
    Author author(base);
    QCOMPARE(author.category(cp1251(kCare), QStringLiteral("Новая")), QString());
    const auto files = base.snapshot();
    const FilingResult result = author.file(QStringLiteral("Новая"), QStringLiteral("Текст"));
    if (after.isEmpty()) {
        QVERIFY2(result.refusal.contains(QStringLiteral("«📱»")), qPrintable(result.refusal));
        QCOMPARE(Changed(files, base.snapshot()), QStringList());
        return;
    }
    QVERIFY2(result.filed(), qPrintable(result.refusal));
    QCOMPARE(readBytes(base.categoryFile(kCare)), after);
}

void TestArticleFiling::fatStick_filesAndStamps_pulledStickRefused_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("refusal"); // part of the message; empty: filed and stamped
    QTest::newRow("FAT through FUSE, its folders numbered anew") << "renumbered" << "";
    QTest::newRow("FAT through FUSE, the stick pulled") << "pulled" << "диск извлечён или на его место подключён другой";
    // FAT through FUSE refuses every ftruncate that does not shrink a file and knows no fchmod.
    QTest::newRow("ftruncate and fchmod refused") << "refused calls" << "";
}

// On a stick every filing and stamp failed: the folders' new numbers made the base "another
// folder", and the lock's note was "no rights" for the refused ftruncate.
void TestArticleFiling::fatStick_filesAndStamps_pulledStickRefused()
{
    QFETCH(QString, road);
    QFETCH(QString, refusal);

    Raw::TemporaryFolder area;
    std::unique_ptr<FuseDisk> disk;
    QString base = area.path();
    if (road != QLatin1String("refused calls")) {
        disk = std::make_unique<FuseDisk>(area.filePath(QStringLiteral("stick")), FuseDisk::Fat);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->why()));
        base = disk->folder() + QLatin1Char('/');
    }
    // The FUSE FAT driver makes no names outside ASCII: the titles are Russian, the names not.
    const QByteArray entry = cp1251(QStringLiteral("[Как почистить]\r\npath=Articles\\Uhod\\Kak.html\r\n"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("Articles/Uhod")) && QDir().mkpath(base + QStringLiteral("Category")));
    writeBytes(base + QStringLiteral("Category/Uhod"), entry);
    writeLines(base + QStringLiteral("Articles/Uhod/Kak.html"), templatePage(QStringLiteral("Как почистить"), {}));
    const OpenedBase opened(base);

    const AtomicWriteCalls system = SystemAtomicWriteCalls();
    const auto restore = qScopeGuard([&] { SetAtomicWriteCalls(system); });
    if (road == QLatin1String("renumbered")) {
        struct stat before, after;
        QCOMPARE(::stat(QFile::encodeName(base + QStringLiteral("Category")).constData(), &before), 0);
        // The kernel forgets the mount's nodes when nothing holds them any more, which takes a
        // moment on a busy machine: remounted until the folder comes back with a new number.
        bool renumbered = false;
        for (int attempt = 0; attempt < 40 && !renumbered; ++attempt) {
            if (!disk->forgetNodes())
                QSKIP("the FUSE mount cannot be remounted here, so its folders are not numbered anew");
            QFile dropCaches(QStringLiteral("/proc/sys/vm/drop_caches"));
            if (dropCaches.open(QIODevice::WriteOnly))
                dropCaches.write("2\n");
            QCOMPARE(::stat(QFile::encodeName(base + QStringLiteral("Category")).constData(), &after), 0);
            renumbered = before.st_ino != after.st_ino;
            if (!renumbered)
                QTest::qWait(50);
        }
        if (!renumbered)
            QSKIP("the FUSE mount kept its folders' numbers through every remount");
    } else if (road == QLatin1String("pulled")) {
        disk->pull();
        QVERIFY(QDir().mkpath(base + QStringLiteral("Articles/Uhod")) && QDir().mkpath(base + QStringLiteral("Category")));
    } else {
        AtomicWriteCalls refusing = system;
        refusing.ftruncate = [](int, off_t) { errno = EPERM; return -1; };
        refusing.fchmod = [](int, mode_t) { errno = ENOSYS; return -1; };
        SetAtomicWriteCalls(refusing);
    }

    ArticleDraft draft(base);
    bool isNew = false;
    QString why;
    draft.chooseCategory("Uhod", cp1251(QStringLiteral("Новая")), QString(), isNew, why);
    QCOMPARE(why, QString());
    try {
        const FilingResult result = FileArticle(base, draft.request(QStringLiteral("Новая"), QStringLiteral("Текст")));
        QVERIFY2(result.filed(), qPrintable(result.refusal));
        StampBaseVersion(base, "1.1");
    } catch (const StorageError &error) {
        QVERIFY2(!refusal.isEmpty() && error.message().contains(refusal), qPrintable(error.message()));
        QCOMPARE(QDir(base + QStringLiteral("Category")).entryList(QDir::Files), QStringList());
        return;
    }
    QVERIFY2(refusal.isEmpty(), "filed onto the folder the pulled stick left");
    QCOMPARE(readBytes(base + QStringLiteral("Category/Uhod")),
             entry + cp1251(QStringLiteral("[Новая]\r\npath=Articles\\Uhod\\Novaya.html\r\n")));
    QCOMPARE(readBytes(base + QStringLiteral("Articles/version.txt")), QByteArray("1.1\r\n"));
    QVERIFY(QFileInfo::exists(base + QStringLiteral("Articles/Uhod/Novaya.html")));
}

QTEST_GUILESS_MAIN(TestArticleFiling)
#include "tst_articlefiling.moc"
