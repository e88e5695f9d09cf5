#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// An article the author had not filed when the program was ended by a signal (a logout, a
// shutdown): kept in the user's data folder, never in the base, and offered again the next time
// the editor opens on that base.
struct UnfiledArticle
{
    QString title;
    QString text;
    QByteArray category;    // the category chosen, code page 1251; empty when none was
    QByteArray articleFile; // the page name the choice of the category fixed
    QByteArray editedTitle; // the article of the base being edited, when it was one
    QByteArray editedPage;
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
    // In folder (UserPlaces::UnfiledArticles()), keyed by the base folder's real path.
    static UnfiledArticleStore forBase(const QString &folder, const QString &baseFolder);

    // Keeps article in place of the one kept before: that one goes first, the pictures are copied
    // next and the text last, so that a keep cut short leaves no article rather than a mixed
    // one. Throws StorageError.
    void keep(const UnfiledArticle &article) const;
    // The article kept, or an empty one.
    UnfiledArticle read() const;
    bool holds() const;
    // The article kept is filed or given up.
    void forget() const;

private:
    QString FFolder;
};
