// The user's places, and the move of the reader's history and drafts from the data folder to the
// state folder: at any moment it is stopped, nothing is lost, and the next start completes it.

#include "core/userplaces.h"
#include "storage/fixture.h"

#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Tree = QMap<QString, QByteArray>; // relative path: contents ("/" for a folder)

// A snapshot that two folders can be compared by. Hidden entries are included, so a leftover
// temporary file shows up as an extra key. A missing folder gives an empty tree, the same as an
// empty one, and a file that cannot be opened reads as "?".
Tree Read(const QString &folder)
{
    Tree tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // The extra 1 drops the slash, so folder is passed without one at its end:
        // /h/data/reader/a.json below /h/data becomes reader/a.json.
        tree.insert(path.mid(folder.size() + 1),
                    it.fileInfo().isDir() ? QByteArray("/") : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?")));
    }
    return tree;
}

void Write(const QString &folder, const Tree &tree)
{
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        if (it.value() == "/") {
            QDir().mkpath(path);
        } else {
            // A file's parent folders are made here, so a tree may name files without listing
            // their folders.
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(WriteBytes(path, it.value()));
        }
    }
}

// What an earlier version kept: the reader's state of two bases and a draft with a picture.
const Tree kOld = {
    {QStringLiteral("reader"), "/"},
    {QStringLiteral("reader/1f3a.json"), "{\"format\": \"a\"}"},
    {QStringLiteral("reader/9c0d.json"), "{\"format\": \"b\"}"},
    {QStringLiteral("unfiled"), "/"},
    {QStringLiteral("unfiled/77ab"), "/"},
    {QStringLiteral("unfiled/77ab/article.json"), "{\"title\": \"Черновик\"}"},
    {QStringLiteral("unfiled/77ab/pictures"), "/"},
    {QStringLiteral("unfiled/77ab/pictures/li-ion.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4)},
};

// The part of a tree below folder, with keys as Read() would give them for that folder:
// "unfiled/77ab" becomes "77ab", and "unfiled" itself is left out because it lacks the slash.
Tree Under(const Tree &tree, const QString &folder)
{
    Tree part;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        if (it.key().startsWith(folder + QLatin1Char('/')))
            part.insert(it.key().mid(folder.size() + 1), it.value());
    }
    return part;
}

} // namespace

class TestUserPlaces : public QObject
{
    Q_OBJECT

private slots:
    void places_followTheXdgFolders();
    void move_stoppedAtAnyStep_losesNothing_andEndsAtTheNextStart_data();
    void move_stoppedAtAnyStep_losesNothing_andEndsAtTheNextStart();
    void move_entryInBothPlaces_keepsBoth_unlessTheSame();
};

void TestUserPlaces::places_followTheXdgFolders()
{
    QTemporaryDir home;
    // The places follow the environment at each call, which is why changing a variable between two
    // calls is enough to test them.
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path() + QStringLiteral("/state")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    QCOMPARE(UserPlaces::ReaderStates(), home.path() + QStringLiteral("/state/mobirum/reader"));
    QCOMPARE(UserPlaces::UnfiledArticles(), home.path() + QStringLiteral("/state/mobirum/unfiled"));
    QCOMPARE(UserPlaces::ReplacedArticles(), home.path() + QStringLiteral("/data/mobirum/replaced"));
    // The XDG rules accept absolute paths only, so the default below the home folder applies. Only
    // the path is asked for while this value is set.
    qputenv("XDG_STATE_HOME", "relative/is/ignored");
    QCOMPARE(UserPlaces::State(), QDir::homePath() + QStringLiteral("/.local/state/mobirum"));

    // Set back before the move, which would otherwise write into the real home folder of whoever
    // runs the test.
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path() + QStringLiteral("/state")));
    Write(UserPlaces::Data(), kOld);
    UserPlaces::MoveStateOutOfData();
    QCOMPARE(Read(UserPlaces::State()), kOld);
    QCOMPARE(Read(UserPlaces::Data()), Tree());
    UserPlaces::MoveStateOutOfData(); // the next start: nothing to move
    QCOMPARE(Read(UserPlaces::State()), kOld);
}

void TestUserPlaces::move_stoppedAtAnyStep_losesNothing_andEndsAtTheNextStart_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("one file system: renamed") << false;
    // Both folders lie in the same temporary folder, so the flag is what asks for the copying
    // route.
    QTest::newRow("across file systems: copied") << true;
}

// Every step at which the move can stop, in turn: what is on disk then still holds every file,
// whole, in one place or the other, and a full move afterwards leaves exactly the old files.
void TestUserPlaces::move_stoppedAtAnyStep_losesNothing_andEndsAtTheNextStart()
{
    QFETCH(bool, copy);
    // Each round starts from a fresh home and allows one step more than the round before. The loop
    // ends with the first round whose move ran to its end without being interrupted.
    for (int steps = 0;; ++steps) {
        QTemporaryDir home;
        const QString data = home.path() + QStringLiteral("/data");
        const QString state = home.path() + QStringLiteral("/state");
        Write(data, kOld);
        bool stopped = false;
        try {
            UserPlaces::MoveFolder(data + QStringLiteral("/unfiled"), state + QStringLiteral("/unfiled"), copy, steps);
        } catch (const UserPlaces::Interrupted &) {
            // The exception stands for the program being stopped: the disk is examined just as the
            // move left it.
            stopped = true;
        }
        const Tree old = Under(kOld, QStringLiteral("unfiled"));
        const Tree left = Read(data + QStringLiteral("/unfiled"));
        const Tree moved = Read(state + QStringLiteral("/unfiled"));
        for (auto it = old.begin(); it != old.end(); ++it) {
            // value() gives empty bytes for a missing key, and no entry of kOld is empty, so a
            // missing file cannot pass for a kept one. A half-written copy differs from the old
            // contents and does not count either.
            QVERIFY2(left.value(it.key()) == it.value() || moved.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("stopped after %1 steps: %2 lost").arg(steps).arg(it.key())));
        }
        // The next start, with no step limit. In the last round the first move was already
        // complete, so this also checks that a move with no source folder does no harm.
        UserPlaces::MoveFolder(data + QStringLiteral("/unfiled"), state + QStringLiteral("/unfiled"), copy);
        // The comparison is exact, so a temporary name left behind by the interrupted move fails
        // it too.
        QCOMPARE(Read(state + QStringLiteral("/unfiled")), old);
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/unfiled")));
        if (!stopped)
            break;
        // Ends the test with a failure if the move keeps being interrupted, instead of looping for
        // ever.
        QVERIFY(steps < 100);
    }
}

void TestUserPlaces::move_entryInBothPlaces_keepsBoth_unlessTheSame()
{
    QTemporaryDir home;
    const QString data = home.path() + QStringLiteral("/data/reader");
    const QString state = home.path() + QStringLiteral("/state/reader");
    // One file for each case: same.json is equal in both places and goes from the data folder,
    // other.json differs and stays in both with its own contents, new.json is only in the old
    // place and is moved.
    Write(data, {{QStringLiteral("same.json"), "1"}, {QStringLiteral("other.json"), "old"}, {QStringLiteral("new.json"), "n"}});
    Write(state, {{QStringLiteral("same.json"), "1"}, {QStringLiteral("other.json"), "written since"}});
    UserPlaces::MoveFolder(data, state);
    QCOMPARE(Read(state), (Tree{{QStringLiteral("same.json"), "1"}, {QStringLiteral("other.json"), "written since"},
                                {QStringLiteral("new.json"), "n"}}));
    QCOMPARE(Read(data), (Tree{{QStringLiteral("other.json"), "old"}}));
}

QTEST_GUILESS_MAIN(TestUserPlaces)

#include "tst_userplaces.moc"
