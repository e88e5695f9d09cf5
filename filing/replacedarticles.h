#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Filing an article under a title its category already has replaces that article's page and
// pictures. Before it does, their old files are copied here, in the user's data folder (never
// into the base, which goes back to Windows as it is), so that the author can bring the old
// article back. Bringing one back keeps what it replaces the same way, so nothing is ever lost
// by a restore either: each base's store is the history of its articles' versions.
struct ReplacedArticle
{
    QString id;
    QDateTime when;
    QByteArray category;  // code page 1251, as the base names it
    QByteArray title;
    QByteArray entryPath; // the entry's "path=" value before the replace
    QByteArray filedTitle; // the title the replacing article was filed under, when another spelling
    QByteArrayList files; // the files kept, by their names on disk relative to the base
    qint64 size = 0;      // the bytes of the files kept
    // When this version was brought back («Вернуть», «Отменить замену»); invalid when never.
    QDateTime restoredAt;
    // The version whose bringing back replaced this one; empty when a filing replaced it.
    QString replacedByRestoreOf;
};

// How much of the history each base keeps: the newest keptAtLeast versions always, older ones
// while they are younger than keptDays, all of them together below mostBytes, and while the
// disk of the store has leastFreeBytes left.
struct ReplacedHistoryLimits
{
    int keptAtLeast = 20;
    int keptDays = 365;
    qint64 mostBytes = qint64(256) * 1024 * 1024;
    qint64 leastFreeBytes = qint64(1024) * 1024 * 1024;
};

class ReplacedArticles
{
public:
    // folder holds every base's kept articles; baseKey tells this base's from the others'.
    ReplacedArticles(const QString &folder, const QString &baseKey,
                     const ReplacedHistoryLimits &limits = ReplacedHistoryLimits());

    // $XDG_DATA_HOME/mobirum/replaced
    static QString defaultFolder();
    // The kept articles of the base in baseFolder, in defaultFolder().
    static ReplacedArticles forBase(const QString &baseFolder);

    // Keeps a copy of files (full paths inside programFolder that exist) before they are
    // replaced, and returns the id of what was kept. filedTitle is the title the new article
    // gets when it is another spelling of title or another title (an edited article's). Throws
    // StorageError: a replace must not go ahead when the old article cannot be kept.
    QString keep(const QString &programFolder, const QByteArray &category, const QByteArray &title,
                 const QByteArray &entryPath, const QStringList &files,
                 const QByteArray &filedTitle = QByteArray());

    // This base's kept articles, the newest first.
    QVector<ReplacedArticle> list() const;

    // Keeps what stands in the base now as a version of its own (the id returned), then writes
    // the kept files back over it, and the entry's old title and path, each atomically; the
    // version brought back is marked so and stays until it ages out. Throws StorageError.
    QString restore(const QString &programFolder, const QString &id);

private:
    QString entryFolder(const QString &id) const;
    ReplacedArticle read(const QString &id) const;
    QString keepUnpruned(const QString &programFolder, const ReplacedArticle &article, const QStringList &files);
    void markRestored(const QString &id) const;
    void prune() const;

    QString FFolder;
    QString FBaseKey;
    ReplacedHistoryLimits FLimits;
};
