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
// article back: the last 20 replacements of each base are kept.
struct ReplacedArticle
{
    QString id;
    QDateTime when;
    QByteArray category;  // code page 1251, as the base names it
    QByteArray title;
    QByteArray entryPath; // the entry's "path=" value before the replace
    QByteArray filedTitle; // the title the replacing article was filed under, when another spelling
    QByteArrayList files; // the files kept, by their names on disk relative to the base
};

class ReplacedArticles
{
public:
    static constexpr int Limit = 20;

    // folder holds every base's kept articles; baseKey tells this base's from the others'.
    ReplacedArticles(const QString &folder, const QString &baseKey);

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

    // Writes the kept files back over what stands in the base now, and the entry's old title and
    // path, each atomically; the kept copy stays until it ages out. Throws StorageError.
    void restore(const QString &programFolder, const QString &id) const;

private:
    QString entryFolder(const QString &id) const;
    ReplacedArticle read(const QString &id) const;
    void prune() const;

    QString FFolder;
    QString FBaseKey;
};
