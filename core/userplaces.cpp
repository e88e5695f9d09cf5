/*
 * Builds the user's folders from the XDG locations and moves older files from the data folder to
 * the state folder. The path functions only compose names and create nothing. A move goes through
 * Mover, which tries one rename of the whole folder and otherwise merges entry by entry, copying
 * where a rename cannot cross file systems. The source of an entry is removed last, so an
 * interrupted move can simply be run again.
 */
#include "core/userplaces.h"

#include "basefs/basefile.h"
#include "basefs/errors.h"
#include "basefs/listing.h"
#include "basefs/logging.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

namespace {

const QString kProgram = QStringLiteral("/mobirum");
// An entry copied across file systems, until it is complete and renamed into place.
const QString kCopyPrefix = QStringLiteral(".~mobirum-moving-");

// Unset, empty and relative values all fall back to the folder under the home directory, because
// the XDG rules allow only absolute paths here.
QString XdgHome(const char *variable, const QString &fallback)
{
    const QString given = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(given) ? QDir::cleanPath(given) : QDir::homePath() + fallback;
}

// One move, with its budget of steps. step() is called ahead of the changes to entries, so running
// out stops the work between two changes, never inside one.
class Mover
{
public:
    Mover(bool copy, int steps) : FCopy(copy), FSteps(steps) {}

    void moveFolder(const QString &from, const QString &to)
    {
        if (!IsFolder(from))
            return;
        QDir().mkpath(QFileInfo(to).path());
        // With no target yet, one rename carries everything. An existing target has to be merged
        // instead, so that its own entries survive.
        if (!PathExists(to) && !FCopy) {
            if (renamed(from, to))
                return;
        }
        QDir().mkpath(to);
        // Done before any entry is moved, so that a half-made copy from an earlier run is not
        // built upon.
        removeCopiesCutShort(to);
        for (const QString &name : QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            moveEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        QDir().rmdir(from); // only when nothing was left behind
    }

private:
    void step()
    {
        // A negative budget never reaches 0 and so never stops. Copying one file takes four steps:
        // the rename passed over, the copy, the rename into place, the removal. With steps = 3 the
        // file ends up in both places, and the next run removes the source.
        if (FSteps == 0)
            throw UserPlaces::Interrupted();
        if (FSteps > 0)
            --FSteps;
    }

    // False when the two are on different file systems.
    bool renamed(const QString &from, const QString &to)
    {
        step();
        if (!FCopy && std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return true;
        // EXDEV is the one failure that copying can get round; any other would likely stop the
        // copy too, so it ends the move.
        if (!FCopy && errno != EXDEV)
            throw StorageError(QStringLiteral("Не удалось перенести «%1» в «%2».").arg(from, to), errno);
        return false;
    }

    void moveEntry(const QString &from, const QString &to)
    {
        // Checked first because rename() silently replaces an existing file. Equal entries are
        // what a stop between the final rename and the removal leaves behind, so the source can
        // go.
        if (PathExists(to)) {
            if (same(from, to)) {
                step();
                remove(from);
            } else {
                qCInfo(lcBase).noquote() << "left in place, a different one is there already:" << from;
            }
            return;
        }
        if (renamed(from, to))
            return;
        // The copy sits in the target's own folder, hence on the same file system, where the last
        // rename is a single step. The final name therefore never shows a half-copied folder.
        const QString copy = QFileInfo(to).path() + QLatin1Char('/') + kCopyPrefix + QFileInfo(to).fileName();
        copyEntry(from, copy);
        step();
        if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(to).constData()) != 0)
            throw StorageError(QStringLiteral("Не удалось перенести «%1» в «%2».").arg(from, to), errno);
        step();
        remove(from);
    }

    void copyEntry(const QString &from, const QString &to)
    {
        if (IsFolder(from)) {
            step();
            if (!QDir().mkpath(to))
                throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(to));
            for (const QString &name : QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                copyEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        } else if (IsRegularFile(from)) {
            step();
            CopyFileAtomic(from, to);
        }
    }

    // Compares whole trees by names and contents. Whatever is neither a folder nor a regular file
    // counts as different, so moveEntry leaves it where it is.
    static bool same(const QString &a, const QString &b)
    {
        if (IsFolder(a) || IsFolder(b)) {
            if (!IsFolder(a) || !IsFolder(b))
                return false;
            const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
            // Both listings use the same filter and order, so comparing the lists compares the
            // sets of names.
            const QStringList names = QDir(a).entryList(filter, QDir::Name);
            if (names != QDir(b).entryList(filter, QDir::Name))
                return false;
            for (const QString &name : names) {
                if (!same(a + QLatin1Char('/') + name, b + QLatin1Char('/') + name))
                    return false;
            }
            return true;
        }
        return IsRegularFile(a) && IsRegularFile(b) && ReadRegularFile(a) == ReadRegularFile(b);
    }

    static void remove(const QString &path)
    {
        if (IsFolder(path))
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }

    // A copy a stop cut short: the entry it was made from is still where it was.
    void removeCopiesCutShort(const QString &folder)
    {
        // Looking at the top level is enough: moveEntry is called for direct children of the
        // folder, so its temporary copies lie there and not deeper.
        for (const QString &name : QDir(folder).entryList({kCopyPrefix + QLatin1Char('*')},
                                                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            step();
            remove(folder + QLatin1Char('/') + name);
        }
    }

    bool FCopy;
    int FSteps;
};

} // namespace

namespace UserPlaces {

QString Settings()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + kProgram;
}

QString Data()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + kProgram;
}

// Qt 6.4 knows no state folder: it is found as the XDG base folders say.
QString State()
{
    return XdgHome("XDG_STATE_HOME", QStringLiteral("/.local/state")) + kProgram;
}

QString Cache()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + kProgram;
}

QString Runtime()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + kProgram;
}

QString SettingsFile()
{
    return Settings() + QStringLiteral("/mobirum.conf");
}

QString ReaderStates()
{
    return State() + QStringLiteral("/reader");
}

QString UnfiledArticles()
{
    return State() + QStringLiteral("/unfiled");
}

QString ReplacedArticles()
{
    return Data() + QStringLiteral("/replaced");
}

QString WindowNotes()
{
    return Runtime() + QStringLiteral("/windows");
}

void MoveFolder(const QString &from, const QString &to, bool copy, int steps)
{
    // cleanPath drops a trailing slash; with one, QFileInfo(to).path() would give the folder
    // itself instead of its parent.
    Mover(copy, steps).moveFolder(QDir::cleanPath(from), QDir::cleanPath(to));
}

void MoveStateOutOfData()
{
    // These names must match the ends of ReaderStates() and UnfiledArticles(), or the files would
    // land where they are not looked for.
    for (const QString &folder : {QStringLiteral("/reader"), QStringLiteral("/unfiled")}) {
        // The try is inside the loop so that a failure with the reader's history does not keep the
        // drafts from being moved.
        try {
            MoveFolder(Data() + folder, State() + folder);
        } catch (const StorageError &error) {
            LogFallback(lcBase(), "the reader's files left in the data folder for the next start", error);
        }
    }
}

} // namespace UserPlaces
