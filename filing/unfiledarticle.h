#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

// An article the author has not filed: kept in the user's data folder (never in the base) a
// moment after each change and when the program is ended by a signal (a logout, a shutdown), and
// offered again the next time the editor opens on that base, until it is filed or discarded.
struct UnfiledArticle
{
    QString title;
    QString text;
    QByteArray category;    // the category chosen, code page 1251; empty when none was
    QByteArray articleFile; // the page name the choice of the category fixed
    QByteArray editedTitle; // the article of the base being edited, when it was one
    QByteArray editedPage;
    QByteArrayList editedBody; // the edited page's body lines as they were on disk
    // Full paths of the pictures, each under the name the text shows it by: where they are staged
    // when kept, the kept copies when read back.
    QStringList pictures;

    bool isEmpty() const { return title.isEmpty() && text.isEmpty(); }
};

// The one unfiled article kept for a base.
class UnfiledArticleStore
{
public:
    // folder holds every base's kept article; baseKey tells this base's from the others'.
    UnfiledArticleStore(const QString &folder, const QString &baseKey);
    // $XDG_DATA_HOME/mobirum/unfiled, keyed by the base folder's real path.
    static UnfiledArticleStore forBase(const QString &baseFolder);

    // Keeps article in place of the one kept before: the pictures are copied first, the text is
    // written over the old one's in one atomic write, and the old one's other pictures go last,
    // so that a keep cut short leaves the article kept before. Throws StorageError.
    void keep(const UnfiledArticle &article) const;
    // The article kept, or an empty one.
    UnfiledArticle read() const;
    bool holds() const;
    // The article kept is filed or given up.
    void forget() const;

private:
    QString FFolder;
};
