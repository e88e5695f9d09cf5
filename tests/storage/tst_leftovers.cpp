// Temporary files a write cut short leaves in the base: never listed, removed at the next start
// once old enough, and real names that merely look alike kept and listed.

#include "basefs/basefile.h"
#include "basefs/leftovers.h"
#include "basefs/leftoversweep.h"
#include "basefs/listing.h"
#include "storage/fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Moves a file's access and modification times back by the given seconds, so a test can age a file
// without waiting. False means the system refused, and the callers check it with QVERIFY. A link
// would be changed itself, not the file it points to.
bool Backdate(const QString &path, int seconds)
{
    const timespec when[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// The rows share no files: the body makes a new temporary base for each one, so a count of removed
// files speaks of that row alone.
class TestLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void leftover_notListed_removedWhenOld_data();
    void leftover_notListed_removedWhenOld();
};

// A row: the folder, the file's name and its bytes, the file beside it whose name it carries
// ("" for none), whether the file is left out of the listings and whether an old one is removed.
// A file beside holds one entry, or a page's first line.
void TestLeftovers::leftover_notListed_removedWhenOld_data()
{
    // The values in every row below follow this order, and their types must match the columns,
    // since Qt Test fetches them by name and type.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("beside");
    QTest::addColumn<bool>("leftOut");
    QTest::addColumn<bool>("removed");

    // These bytes fit what the test body writes beside: a category or conf.ini gets exactly
    // `first`, a page gets the first line of `page`. `filed` is therefore the file beside plus one
    // entry.
    const QByteArray first = Cp1251("[Первая]\r\npath=Articles\\Tel\\a.html\r\n");
    const QByteArray filed = first + Cp1251("[Вторая]\r\npath=Articles\\Tel\\b.html\r\n");
    const QByteArray page = "<html>\r\n<title>x</title>\r\n";
    const QString none;
    const QString category = QStringLiteral("Category");
    QTest::newRow("the writer's own, in Category")
        << category << QStringLiteral(".~mobirum-a1B2c3.tmp") << filed << none << true << true;
    QTest::newRow("the writer's own, deep in Articles")
        << QStringLiteral("Articles/Tel/Old") << QStringLiteral(".~mobirum-Zz09qQ.tmp") << page << none << true << true;
    // An empty folder stands for the base itself. The bytes resemble no other file here, so the
    // name alone has to decide.
    QTest::newRow("the writer's own, beside conf.ini")
        << QString() << QStringLiteral(".~mobirum-kK7mM2.tmp") << QByteArray("[DB]\r\n") << none << true << true;
    QTest::newRow("the old writer's, beside its page")
        << QStringLiteral("Articles/Tel") << QStringLiteral("a.html.dQwneO") << page << QStringLiteral("a.html") << true << true;
    // The bytes equal the whole of the conf.ini beside, with no entry added, and that still counts
    // as a leftover.
    QTest::newRow("the old writer's, beside conf.ini")
        << QString() << QStringLiteral("conf.ini.XAsyUe") << first << QStringLiteral("conf.ini") << true << true;
    // The only row where the two flags differ: the file is hidden from listings, yet stays on disk
    // however old it is.
    QTest::newRow("the old writer's, beside its category: left out, kept")
        << category << QStringLiteral("Телефоны.QwXyzT") << filed << QStringLiteral("Телефоны") << true << false;
    // Contents are as in the row above, the file beside plus one entry, so the ending has to
    // decide: "Galaxy" reads as a word, "QwXyzT" does not.
    QTest::newRow("a category named like a word after a dot")
        << category << QStringLiteral("Samsung.Galaxy") << filed << QStringLiteral("Samsung") << false << false;
    QTest::newRow("a backup of a page")
        << QStringLiteral("Articles/Tel") << QStringLiteral("a.html.backup") << page << QStringLiteral("a.html") << false << false;
    QTest::newRow("random letters, but no file of the name beside it")
        << category << QStringLiteral("Nokia.AbCdEf") << filed << none << false << false;
    // The name would pass, but the file beside starts with another entry, so these bytes do not
    // continue it.
    QTest::newRow("random letters, but not the category beside plus one entry")
        << category << QStringLiteral("Nokia.AbCdEf") << Cp1251("[Другая]\r\npath=x\r\n[Вторая]\r\npath=y\r\n")
        << QStringLiteral("Nokia") << false << false;
    QTest::newRow("random letters beside a page, but another first line")
        << QStringLiteral("Articles/Tel") << QStringLiteral("a.html.AbCdEf") << QByteArray("<!-- mine -->\r\n")
        << QStringLiteral("a.html") << false << false;
    // The bytes would fit the file beside, so it is the digits in "N95aBc" that rule the name out.
    QTest::newRow("letters and digits are not the old writer's")
        << category << QStringLiteral("Nokia.N95aBc") << filed << QStringLiteral("Nokia") << false << false;
    QTest::newRow("the writer's prefix without its six characters")
        << category << QStringLiteral(".~mobirum-abc.tmp") << filed << none << false << false;
}

void TestLeftovers::leftover_notListed_removedWhenOld()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, beside);
    QFETCH(bool, leftOut);
    QFETCH(bool, removed);
    QTemporaryDir base;
    // Ends in exactly one slash for an empty folder too, so names can be appended directly and the
    // paths compare equal to those FindFiles builds.
    const QString dir = base.path() + QLatin1Char('/') + folder + (folder.isEmpty() ? QString() : QStringLiteral("/"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + name;
    QVERIFY(WriteBytes(path, bytes));
    // Must be written before the first check, because the verdict on a name can depend on what
    // lies beside it.
    if (!beside.isEmpty())
        QVERIFY(WriteBytes(dir + beside, beside.endsWith(QLatin1String(".html")) ? QByteArray("<html>\r\n")
                                                                                 : Cp1251("[Первая]\r\npath=Articles\\Tel\\a.html\r\n")));

    QCOMPARE(IsWriterLeftover(dir, name), leftOut);
    // Both listings run while the file is fresh, so leaving it out cannot depend on its age.
    // ListFiles gives bare names in code page 1251 and FindFiles gives full paths, hence the two
    // forms compared below.
    QByteArrayList categories;
    ListFiles(dir, QStringLiteral("*.*"), categories);
    QStringList entries;
    FindFiles(base.path(), QStringLiteral("*.*"), true, entries);
    QCOMPARE(categories.contains(Cp1251FromFileName(name)), !leftOut);
    QCOMPARE(entries.contains(path), !leftOut);
    if (!beside.isEmpty())
        QVERIFY(entries.contains(dir + beside));

    QVERIFY(Backdate(path, 5 * 60));
    QCOMPARE(RemoveWriterLeftovers(base.path()), 0); // young enough to be a running write's
    QVERIFY(QFileInfo::exists(path));
    // A minute past the limit, so the outcome does not hang on the second in which the sweep reads
    // the clock.
    QVERIFY(Backdate(path, WriterLeftoverAge + 60));
    QCOMPARE(RemoveWriterLeftovers(base.path()), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !removed);
    if (!beside.isEmpty())
        QVERIFY(QFileInfo::exists(dir + beside));
}

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
