// Which base the program opens at start, the sample base copied for a new user, the remembered
// choice, and the command line.

#include "app/program.h"
#include "common/fixturebase.h"
#include "basefs/basefile.h"
#include "core/basefolder.h"
#include "basefs/errors.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Fixture;

namespace {

// Every file under folder with its bytes, by relative path.
QMap<QString, QByteArray> FilesUnder(const QString &folder)
{
    // Keyed by relative path and sorted by QMap, so two trees compare equal whatever order the
    // disk lists them in. Folders themselves are not recorded: a missing folder and an empty one
    // both give an empty map, and a caller that must tell them apart has to check for existence
    // separately.
    QMap<QString, QByteArray> files;
    // Hidden files are asked for too, so that a stray dot file in a copy or in an untouched folder
    // makes a comparison fail.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return files;
}

// Writes a small base: one category file that links to one article. The category name differs from
// base to base, so the bases laid out side by side in a test never have the same files.
void MakeBase(const QString &folder, const QString &category)
{
    // The link is written with backslashes, while the article it names is put on disk below with
    // forward slashes: "Articles\A\a.html" stands for Articles/A/a.html.
    writeLines(folder + QStringLiteral("/Category/") + category,
               {QStringLiteral("[Статья]"), QStringLiteral("path=Articles\\A\\a.html")});
    writeLines(folder + QStringLiteral("/Articles/A/a.html"), templatePage(QStringLiteral("Статья"), {}));
}

} // namespace

// Tests the choice of the base folder without any window. choice() builds a whole scene on disk
// for each row and checks both the answer and what was left on disk; the later tests cover the
// copying of the sample, the user settings and the parsing of arguments. The settings folder is
// shared by all the tests and is not cleared between them.
class TestBaseFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        // Set before any test touches the settings, so that remembered and recent folders go to
        // the temporary folder and not to the settings of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }

    // The scene: folder names relative to a scratch folder that is also the current folder.
    void choice_data()
    {
        // Passed on as it stands, unlike the remembered folder, which is made absolute: "named" is
        // found because the scratch folder is the current one.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("programHoldsBase");
        QTest::addColumn<QString>("userFolder"); // "missing", "empty", "base" or "other"
        // What the data folder of earlier versions, the user base's parent, holds: "" nothing,
        // "base" the user's base itself, "install" the sample of a copy installed under ~/.local.
        QTest::addColumn<QString>("oldFolder");
        // When false, the sample folder is still made on disk, but its path is handed over empty.
        QTest::addColumn<bool>("sampleInstalled");
        QTest::addColumn<QString>("expected");   // the folder opened; empty: the program cannot start
        QTest::addColumn<bool>("warned");
        QTest::addColumn<bool>("filledFromSample");
        // True where the remembered folder cannot be opened and the result must name it, so that
        // the user can be told which one is meant.
        QTest::addColumn<bool>("choiceUnavailable");

        // The user's folder lies inside the folder of earlier versions. Filling the first
        // therefore changes the tree under the second, which choice() allows for when it compares
        // them.
        const QString user = QStringLiteral("user/mobirum/base");
        const QString old = QStringLiteral("user/mobirum");
        QTest::newRow("argument wins over all") << "named" << "chosen" << true << "base" << "base" << true << "named" << false << false << false;
        // A folder named on the command line is opened even without a base in it, with a warning;
        // the base in the program folder is not taken instead.
        QTest::newRow("argument holding no base") << "empty" << "" << true << "empty" << "" << true << "empty" << true << false << false;
        // An argument that leads nowhere stops the start with an error, although the program
        // folder holds a base that could have been opened.
        QTest::newRow("argument not there") << "nowhere" << "" << true << "empty" << "" << true << "" << false << false << false;
        QTest::newRow("argument a file") << "file" << "" << true << "empty" << "" << true << "" << false << false << false;
        // Both folders hold a base here, so the row settles their order: the program folder comes
        // before the remembered choice.
        QTest::newRow("program folder with a base before the remembered choice") << "" << "chosen" << true << "empty" << "" << true << "program" << false << false << false;
        QTest::newRow("remembered choice where the program folder holds none") << "" << "chosen" << false << "empty" << "base" << true << "chosen" << false << false << false;
        // The start goes on with the user's folder, filled from the sample, but warns and reports
        // the lost choice: unavailableChoice is the scratch path followed by "nowhere/".
        QTest::newRow("remembered gone") << "" << "nowhere" << false << "empty" << "" << true << user << true << true << true;
        // The base of earlier versions is taken before a new user base is made, so the missing
        // user folder must stay missing.
        QTest::newRow("remembered gone, base of earlier versions") << "" << "nowhere" << false << "missing" << "base" << true << old << true << false << true;
        QTest::newRow("program folder with a base") << "" << "" << true << "empty" << "" << true << "program" << false << false << false;
        QTest::newRow("empty user folder filled") << "" << "" << false << "empty" << "" << true << user << false << true << false;
        QTest::newRow("missing user folder made and filled") << "" << "" << false << "missing" << "" << true << user << false << true << false;
        // The parent folder exists here but holds a sample instead of a base. It must not pass for
        // a base of earlier versions, and the new base is made beside that sample.
        QTest::newRow("installed under the user's data folder") << "" << "" << false << "missing" << "install" << true << user << false << true << false;
        QTest::newRow("user base kept as it is") << "" << "" << false << "base" << "install" << true << user << false << false << false;
        QTest::newRow("base of earlier versions opened where it is") << "" << "" << false << "missing" << "base" << true << old << false << false << false;
        // A folder that holds files but no base is opened with a warning and not filled, so the
        // sample is never mixed with the user's own files.
        QTest::newRow("user folder of other files untouched") << "" << "" << false << "other" << "" << true << user << true << false << false;
        QTest::newRow("no sample installed") << "" << "" << false << "empty" << "" << false << user << true << false << false;
    }

    void choice()
    {
        QFETCH(QString, argument);
        QFETCH(QString, remembered);
        QFETCH(bool, programHoldsBase);
        QFETCH(QString, userFolder);
        QFETCH(QString, oldFolder);
        QFETCH(bool, sampleInstalled);
        QFETCH(QString, expected);
        QFETCH(bool, warned);
        QFETCH(bool, filledFromSample);
        QFETCH(bool, choiceUnavailable);

        QTemporaryDir scratch;
        const QString root = scratch.path() + QLatin1Char('/');
        const QString previousCurrent = QDir::currentPath();
        QDir::setCurrent(root);
        // Declared after scratch, so it runs first on leaving: the process steps out of the folder
        // before that is deleted. It also runs when a failed check returns early, which keeps the
        // next row from starting in a folder that is gone.
        const auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(previousCurrent); });

        MakeBase(root + QStringLiteral("named"), QStringLiteral("Названная"));
        MakeBase(root + QStringLiteral("chosen"), QStringLiteral("Выбранная"));
        QDir().mkpath(root + QStringLiteral("empty"));
        writeBytes(root + QStringLiteral("file"), "not a folder");
        QDir().mkpath(root + QStringLiteral("program"));
        // The program folder is never empty, so in the rows without a base there the choice has to
        // look for a base and not just for files.
        writeBytes(root + QStringLiteral("program/mobirum"), "program file");
        if (programHoldsBase)
            MakeBase(root + QStringLiteral("program"), QStringLiteral("Своя"));
        const QString old = root + QStringLiteral("user/mobirum");
        const QString sample = oldFolder == QLatin1String("install") ? old + QStringLiteral("/sample")
                                                                     : root + QStringLiteral("sample");
        MakeBase(sample, QStringLiteral("Аккумуляторы"));
        writeLines(sample + QStringLiteral("/conf.ini"), {QStringLiteral("[DB]"), QStringLiteral("last=Аккумуляторы")});
        // The length is given because the bytes include a zero, at which a plain string would end
        // after two. The file shows that the sample is copied byte for byte and not as text.
        writeBytes(sample + QStringLiteral("/Articles/A/li-ion.jpg"), QByteArray("\xff\xd8\x00\x01", 4));
        if (oldFolder == QLatin1String("base"))
            MakeBase(old, QStringLiteral("Старая"));
        // Not const, because the part that belongs to the user's folder is taken out of it before
        // the comparison at the end.
        QMap<QString, QByteArray> oldBefore = FilesUnder(old);

        const QString user = old + QStringLiteral("/base");
        // Just the outermost folder is made. In a row with a missing user folder and nothing from
        // earlier versions, the parent "user/mobirum" is missing too and has to be made along with
        // the base.
        QDir().mkpath(root + QStringLiteral("user"));
        if (userFolder == QLatin1String("empty"))
            QDir().mkpath(user);
        else if (userFolder == QLatin1String("base"))
            MakeBase(user, QStringLiteral("Моя"));
        else if (userFolder == QLatin1String("other"))
            writeBytes(user + QStringLiteral("/notes.txt"), "the user's own file");
        const QMap<QString, QByteArray> userBefore = FilesUnder(user);

        BasePlaces places;
        places.argument = argument;
        // Given without a closing slash, while the folder in the result is expected to end with
        // one.
        places.remembered = remembered.isEmpty() ? QString() : root + remembered;
        places.programFolder = root + QStringLiteral("program/");
        places.userBaseFolder = user + QLatin1Char('/');
        places.oldUserBase = old + QLatin1Char('/');
        places.sampleBase = sampleInstalled ? sample : QString();

        const BaseChoice choice = ChooseBaseFolder(places);

        QCOMPARE(choice.folder, expected.isEmpty() ? QString() : root + expected + QLatin1Char('/'));
        // An error is set exactly when there is no folder to open; cases that can go on report
        // themselves through warnings.
        QCOMPARE(choice.error.isEmpty(), !expected.isEmpty());
        // Passes when one side is true and the other false: no warnings with warned false, or some
        // warnings with warned true. The warnings are printed when it fails.
        QVERIFY2(choice.warnings.isEmpty() != warned, qPrintable(choice.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(choice.unavailableChoice, choiceUnavailable ? root + remembered + QLatin1Char('/') : QString());
        if (filledFromSample) {
            QCOMPARE(FilesUnder(user), FilesUnder(sample));
            // Equal bytes would not show a copy that the user cannot write into, so this is
            // checked separately.
            QVERIFY(QFileInfo(user).isWritable());
        } else {
            QCOMPARE(FilesUnder(user), userBefore);
            // FilesUnder gives the same empty map for a missing and an empty folder, so this line
            // is what catches a user folder made without need.
            QCOMPARE(QFileInfo::exists(user), userFolder != QLatin1String("missing"));
        }
        // The installed sample and a base of earlier versions are left as they were.
        const QString userInOld = QStringLiteral("base/");
        QMap<QString, QByteArray> oldAfter = FilesUnder(old);
        // Keys are relative to the old folder, so the user's base shows up there as "base/...". It
        // was checked above and is dropped from both maps; what remains, such as "sample/..." in
        // the "install" rows, must be unchanged.
        oldAfter.removeIf([&](const auto &file) { return file.key().startsWith(userInOld); });
        oldBefore.removeIf([&](const auto &file) { return file.key().startsWith(userInOld); });
        QCOMPARE(oldAfter, oldBefore);
        // No half-made copy is left beside the user's folder.
        QCOMPARE(QDir(old).entryList({QStringLiteral("*.new-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    }

    // A copy that cannot be put in place leaves the target as it was and no copy beside it.
    void sampleCopy_refusedByFolderNotEmpty_leavesNothingBehind()
    {
        QTemporaryDir scratch;
        const QString root = scratch.path() + QLatin1Char('/');
        MakeBase(root + QStringLiteral("sample"), QStringLiteral("Аккумуляторы"));
        // One file of the user's in the target is enough for the copy to be refused.
        writeBytes(root + QStringLiteral("target/mine.txt"), "mine");

        QVERIFY_THROWS_EXCEPTION(StorageError, CopySampleBase(root + QStringLiteral("sample"),
                                                              root + QStringLiteral("target")));
        QCOMPARE(FilesUnder(root + QStringLiteral("target")).keys(), QStringList{QStringLiteral("mine.txt")});
        // Lists the folder around the target, hidden entries included, so an unfinished copy under
        // any name would show up as a third entry.
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({QStringLiteral("sample"), QStringLiteral("target")}));
    }

    void rememberedChoice_isKeptInTheUserSettings_notInTheBase()
    {
        QTemporaryDir scratch;
        const QString base = scratch.path() + QStringLiteral("/stick/base");
        MakeBase(base, QStringLiteral("Прошивка"));
        const QMap<QString, QByteArray> before = FilesUnder(base);

        // Relies on no earlier test having remembered a folder, since the settings file lives as
        // long as the class. The tests run in the order they are declared.
        QCOMPARE(RememberedBaseFolder(), QString());
        RememberBaseFolder(base);

        // The folder went in without a closing slash and comes back with one.
        QCOMPARE(RememberedBaseFolder(), base + QLatin1Char('/'));
        QCOMPARE(UserSettingsFile(), config.path() + QStringLiteral("/mobirum/mobirum.conf"));
        QVERIFY(QFileInfo::exists(UserSettingsFile()));
        QCOMPARE(FilesUnder(base), before);
    }

    // A stick written on Windows: the folder's name is code page 1251 bytes, not UTF-8.
    void folderNamedInBytesThatAreNotUtf8_opensAndIsRememberedAsItIs()
    {
        QTemporaryDir scratch;
        const QByteArray name = EncodePath(scratch.path()) + "/\xc1\xe0\xe7\xe0"; // "База" in 1251
        // The system call takes the bytes as they are. Going through a QString path could change a
        // name that is not valid UTF-8 before it reaches the disk.
        QCOMPARE(::mkdir(name.constData(), 0755), 0);
        // An empty Category folder is enough for the folder to be opened without a warning, as the
        // check below shows.
        QCOMPARE(::mkdir((name + "/Category").constData(), 0755), 0);
        const QString folder = DecodePath(name);

        BasePlaces places;
        places.argument = folder;
        const BaseChoice choice = ChooseBaseFolder(places);

        // Compared as bytes, because what matters is that decoding, choosing and encoding again
        // lead to the same name on disk; a replacement character on the way would break it.
        QCOMPARE(EncodePath(choice.folder), name + '/');
        QCOMPARE(choice.warnings, QStringList());
        RememberBaseFolder(folder);
        QCOMPARE(EncodePath(RememberedBaseFolder()), name + '/');
        AddRecentBaseFolder(scratch.path());
        AddRecentBaseFolder(folder);
        // The folder added last comes first. value() gives an empty string for a missing entry, so
        // a list that is too short fails the comparison instead of stopping the program.
        QCOMPARE(EncodePath(RecentBaseFolders().value(0)), name + '/');
        QCOMPARE(RecentBaseFolders().value(1), scratch.path() + QLatin1Char('/'));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("baseFolder");

        QTest::newRow("nothing") << QStringList() << int(CommandLine::Run) << QString();
        QTest::newRow("a folder") << QStringList{QStringLiteral("/media/stick/base")} << int(CommandLine::Run) << "/media/stick/base";
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << int(CommandLine::Help) << QString();
        QTest::newRow("-h beside a folder") << QStringList{QStringLiteral("base"), QStringLiteral("-h")} << int(CommandLine::Help) << QString();
        // Help is given wherever it is asked for, even after an option that would be wrong by
        // itself, as the row with "--bogus" alone shows.
        QTest::newRow("help before a wrong option") << QStringList{QStringLiteral("--bogus"), QStringLiteral("--help")} << int(CommandLine::Help) << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << int(CommandLine::Version) << QString();
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << int(CommandLine::Version) << QString();
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << int(CommandLine::Wrong) << QString();
        QTest::newRow("two folders") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << int(CommandLine::Wrong) << QString();
        // A bare "--" ends the options, so the next argument is a folder even though it starts
        // with a dash.
        QTest::newRow("a folder named like an option") << QStringList{QStringLiteral("--"), QStringLiteral("-base")} << int(CommandLine::Run) << "-base";
        // The window system's options, and their values, are left to the application object.
        QTest::newRow("window system options with their values")
            << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--platform"),
                           QStringLiteral("xcb"), QStringLiteral("base"), QStringLiteral("-reverse")}
            << int(CommandLine::Run) << "base";
        // With the value joined by "=", the next argument is not used up as a value: "base" is
        // still the folder. In the row above, "fusion" and "xcb" are separate arguments and have
        // to be skipped.
        QTest::newRow("window system option=value") << QStringList{QStringLiteral("-style=fusion"), QStringLiteral("base")} << int(CommandLine::Run) << "base";
        // The option expects a value and is the last argument, so the line is wrong, although a
        // folder was read before it.
        QTest::newRow("window system option without its value") << QStringList{QStringLiteral("base"), QStringLiteral("-display")} << int(CommandLine::Wrong) << QString();
        QTest::newRow("value of an unknown name") << QStringList{QStringLiteral("-bogus=1")} << int(CommandLine::Wrong) << QString();
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QString, baseFolder);

        const CommandLine line = ParseCommandLine(arguments);
        QCOMPARE(int(line.request), request);
        // The folder is empty for every request but Run, also where one was given, as in "base -h"
        // or "a b".
        QCOMPARE(line.baseFolder, baseFolder);
        QCOMPARE(line.error.isEmpty(), request != CommandLine::Wrong);
    }

private:
    // Deleted with the test object, so the settings written by the tests go with it.
    QTemporaryDir config;
};

// Runs with a core application and no window system, so these tests need no display.
QTEST_GUILESS_MAIN(TestBaseFolder)
#include "tst_basefolder.moc"
