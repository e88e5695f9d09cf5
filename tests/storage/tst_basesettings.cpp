// The base's settings: every default from a missing or broken conf.ini, a round trip that keeps
// what other programs wrote, one write at the close, and a read-only base whose settings are
// kept in the user's own file instead, silently.

#include "common/fixturebase.h"
#include "common/smallfs.h"
#include "basefs/basefilecalls.h"
#include "format/basesettings.h"
#include "basefs/errors.h"

#include <QScopeGuard>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixture;

namespace {

const QByteArray kConf = QByteArrayLiteral("conf.ini");
const char kGarbage[] = "\x7f" "ELF\x01[\x00\xff]\r\n=\x1A";

} // namespace

class TestBaseSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        FBase.reset(new QTemporaryDir);
        FUser.reset(new QTemporaryDir);
        QVERIFY(FBase->isValid() && FUser->isValid());
    }

    void load_missingOrBrokenFile_takesDefaults_data()
    {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<bool>("refused"); // load() says why conf.ini is no settings file
        QTest::newRow("no conf.ini") << QByteArray() << false;
        QTest::newRow("binary garbage") << QByteArray(kGarbage, sizeof kGarbage - 1) << false;
        QTest::newRow("placement of another version, no numbers")
            << QByteArray("[TfMain]\r\nVersion=0\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\n"
                          "TreeWidth=wide\r\nZoom=\r\n")
            << false;
        QTest::newRow("placement missing a key") << QByteArray("[TfMain]\r\nVersion=1\r\nLeft=1\r\nTop=2\r\nWidth=3\r\n")
                                                 << false;
        QTest::newRow("a tree width of 0") << QByteArray("[TfMain]\r\nTreeWidth=0\r\n") << false;
        QTest::newRow("conf.ini is a folder") << QByteArray("folder") << true;
    }

    void load_missingOrBrokenFile_takesDefaults()
    {
        QFETCH(QByteArray, conf);
        QFETCH(bool, refused);
        if (conf == "folder")
            QVERIFY(QDir().mkpath(confPath()));
        else if (!conf.isEmpty())
            writeBytes(confPath(), conf);
        BaseSettings settings(FBase->path(), userFile());
        settings.setLastCategory("Прежняя");
        bool threw = false;
        try {
            settings.load();
        } catch (const StorageError &error) {
            threw = error.message().contains(QStringLiteral("conf.ini"));
        }
        QCOMPARE(threw, refused);
        QCOMPARE(settings.lastCategory(), QByteArray("<not found>"));
        QCOMPARE(settings.placement(), std::nullopt);
        QCOMPARE(settings.treeWidth(), std::nullopt);
        QCOMPARE(settings.zoom(), std::nullopt);
        QCOMPARE(settings.newsAddress(), QByteArray("http://mobirum.example/"));
        QCOMPARE(settings.docs1Address(), QByteArray("http://sotik.example/"));
        QCOMPARE(settings.docs2Address(), QByteArray("http://gsmfaq.example/"));
    }

    void save_thenLoad_roundTrip_keepsWhatOthersWrote_data()
    {
        QTest::addColumn<QByteArray>("encoding"); // what the file was saved in
        QTest::newRow("code page 1251") << QByteArray("windows-1251");
        // Notepad's "Unicode" and "Unicode big endian": the close appended 1251 text after it.
        QTest::newRow("UTF-16 with its mark") << QByteArray("UTF-16LE");
        QTest::newRow("UTF-16, big endian") << QByteArray("UTF-16BE");
        QTest::newRow("UTF-8 with its mark") << QByteArray("UTF-8");
    }

    // Another program's keys, comments and sections stay where they are, the values change in
    // place, and keys found in another letter case are written under their own spelling; a file
    // saved in another encoding is read as such and written back whole in code page 1251.
    void save_thenLoad_roundTrip_keepsWhatOthersWrote()
    {
        QFETCH(QByteArray, encoding);
        const QString text = QStringLiteral(
            "; настройки\r\n[db]\r\nLAST=Телефоны\r\nOwner=Иван\r\n[Links]\r\nNews=https://news.example/\r\n"
            "[Other]\r\nkey=value\r\n[TfMain]\r\nVersion=1\r\nLeft=1\r\nTop=2\r\nWidth=640\r\nHeight=480\r\n"
            "State=0\r\nTreeWidth=200\r\nZoom=90\r\n");
        QStringEncoder encoder(encoding.constData(), encoding == "windows-1251" ? QStringEncoder::Flag::Default
                                                                                 : QStringEncoder::Flag::WriteBom);
        const QByteArray before = encoder.encode(text);
        QVERIFY(!encoder.hasError());
        writeBytes(confPath(), before);
        BaseSettings settings(FBase->path(), userFile());
        settings.load();
        QCOMPARE(settings.lastCategory(), cp1251(QStringLiteral("Телефоны")));
        QCOMPARE(settings.placement(), (WindowPlacement{QRect(1, 2, 640, 480), false}));
        QCOMPARE(settings.treeWidth(), 200);
        QCOMPARE(settings.zoom(), 90);
        QCOMPARE(settings.newsAddress(), QByteArray("https://news.example/"));

        settings.setLastCategory(cp1251(QStringLiteral("Аккумуляторы")));
        settings.setPlacement({QRect(-5, 10, 800, 600), true});
        settings.setTreeWidth(300);
        settings.setZoom(125);
        settings.save();
        QCOMPARE(readBytes(confPath()),
                 cp1251(QStringLiteral(
                     "; настройки\r\n[db]\r\nLAST=Аккумуляторы\r\nOwner=Иван\r\n[Links]\r\nNews=https://news.example/\r\n"
                     "[Other]\r\nkey=value\r\n[TfMain]\r\nVersion=1\r\nLeft=-5\r\nTop=10\r\nWidth=800\r\nHeight=600\r\n"
                     "State=2\r\nTreeWidth=300\r\nZoom=125\r\n")));

        BaseSettings again(FBase->path(), userFile());
        again.load();
        QCOMPARE(again.lastCategory(), cp1251(QStringLiteral("Аккумуляторы")));
        QCOMPARE(again.placement(), (WindowPlacement{QRect(-5, 10, 800, 600), true}));
        QCOMPARE(again.treeWidth(), 300);
        QCOMPARE(again.zoom(), 125);
    }

    // Every setting of the close in one atomic replacement of conf.ini: one rename, and a
    // failure of it leaves the old file whole.
    void save_writesConfOnce_allOrNothing()
    {
        writeBytes(confPath(), "[DB]\r\nlast=old\r\n");
        BaseSettings settings(FBase->path(), userFile());
        settings.load();
        settings.setLastCategory("new");
        settings.setPlacement({QRect(1, 2, 700, 500), false});
        settings.setTreeWidth(250);
        settings.setZoom(100);

        int renames = 0;
        bool failRename = false;
        AtomicWriteCalls calls = SystemAtomicWriteCalls();
        const auto rename = calls.rename;
        calls.rename = [&](const char *from, const char *to) {
            ++renames;
            if (!failRename)
                return rename(from, to);
            errno = EIO;
            return -1;
        };
        const AtomicWriteCalls saved = SetAtomicWriteCalls(calls);
        auto restore = qScopeGuard([&saved] { SetAtomicWriteCalls(saved); });

        settings.save();
        QCOMPARE(renames, 1);
        const QByteArray written = readBytes(confPath());
        QVERIFY(written.contains("last=new") && written.contains("Width=700") && written.contains("Zoom=100"));

        failRename = true;
        settings.setLastCategory("newer");
        settings.setZoom(50);
        QVERIFY_THROWS_EXCEPTION(StorageError, settings.save());
        QCOMPARE(renames, 2);
        QCOMPARE(readBytes(confPath()), written);
        QVERIFY(!QFileInfo::exists(userFile())); // a failure that is not a read-only base is told
    }

    // A read-only base: the close says nothing, conf.ini stays as it is, and the next load
    // takes the settings from the user's file. Once a close writes conf.ini again, the user's
    // copy goes.
    void save_readOnlyBase_keepsSettingsInTheUsersFile()
    {
        QTemporaryDir place;
        const QString base = place.path() + QStringLiteral("/base");
        QVERIFY(QDir().mkpath(base));
        std::unique_ptr<SmallFileSystem> disk = std::make_unique<SmallFileSystem>(base, 256);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->why()));
        const QString conf = base + QStringLiteral("/conf.ini");
        writeBytes(conf, "[DB]\r\nlast=Old\r\n[Links]\r\nDocs1=https://docs.example/\r\n");
        QVERIFY(disk->makeReadOnly());

        BaseSettings settings(base, userFile());
        settings.load();
        settings.setLastCategory("New");
        settings.setPlacement({QRect(10, 20, 640, 480), true});
        settings.setTreeWidth(222);
        settings.save(); // no exception: nothing for the user to put right
        QCOMPARE(readBytes(conf), QByteArray("[DB]\r\nlast=Old\r\n[Links]\r\nDocs1=https://docs.example/\r\n"));
        QVERIFY(QFileInfo::exists(userFile()));

        BaseSettings next(base, userFile());
        next.load();
        QCOMPARE(next.lastCategory(), QByteArray("New"));
        QCOMPARE(next.placement(), (WindowPlacement{QRect(10, 20, 640, 480), true}));
        QCOMPARE(next.treeWidth(), 222);
        QCOMPARE(next.docs1Address(), QByteArray("https://docs.example/")); // links stay the base's

        // The same folder writable again (the stick's switch moved back): conf.ini takes them.
        disk.reset();
        writeBytes(conf, "[DB]\r\nlast=Old\r\n");
        BaseSettings writable(base, userFile());
        writable.load();
        QCOMPARE(writable.lastCategory(), QByteArray("Old")); // conf.ini changed: the copy is stale
        writable.setLastCategory("Newest");
        writable.save();
        QCOMPARE(QSettings(userFile(), QSettings::IniFormat).childGroups(), QStringList());
        BaseSettings last(base, userFile());
        last.load();
        QCOMPARE(last.lastCategory(), QByteArray("Newest"));
    }

private:
    QString confPath() const { return FBase->filePath(QString::fromLatin1(kConf)); }
    QString userFile() const { return FUser->filePath(QStringLiteral("mobirum/mobirum.conf")); }

    QScopedPointer<QTemporaryDir> FBase;
    QScopedPointer<QTemporaryDir> FUser;
};

QTEST_GUILESS_MAIN(TestBaseSettings)
#include "tst_basesettings.moc"
