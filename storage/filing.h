#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Filing a new article into a base: the checks of its names, the working copies of its parts,
// and the writes under the base's filing lock (storage/filinglock.h), so that two copies of the
// program filing at once lose nothing.
//
// Until it is filed, the article's parts stand as working copies in the staging folder of this
// running copy of the program (StagingDir() in storage/workdir.h; never inside the base, which
// other copies share):
//   Articles/<picture>      the pictures inserted into the text,
//   Articles/preview.html   the page of the last preview,
//   Category/<file>         a category file chosen from outside the base.
// Filing reads the category file afresh and writes page, pictures and entry into the base. A page
// or picture of another title is never replaced: the new one gets a free name.
//
// A refusal is a message in Russian for the author, telling what to put right; nothing has been
// written then. Failures of file operations are StorageError exceptions, as everywhere.

// text in code page 1251 in bytes, and an empty string; or the refusal naming the first
// character that has no place in it (it would silently become '?' in the base otherwise):
// "В заголовке есть символ «€» (U+20AC), которого нет в кодовой странице 1251. Замените его."
QString Cp1251Refusal(const QString &text, const QString &where, QByteArray &bytes);

// The category name becomes a file of Category/ and, transliterated, a folder of Articles/; the
// title becomes, transliterated, the page's file name. The refusal for a name that would not stay
// where it belongs, or that Windows could not hold; an empty string when they will do. A category
// already in the base (isNew false) keeps its name as it is.
QString CategoryRefusal(const QByteArray &name, bool isNew, const QByteArray &title);

// What filing needs to know of the article besides its text: typed by the author, and gathered
// by ArticleDraft.
struct FilingRequest
{
    QString title;            // as typed
    QString text;             // as typed, '\n' between lines
    QByteArray category;      // the chosen category's name
    QByteArray articleFile;   // the transliterated title the page's name comes from
    QString stagingFolder;    // with a trailing '/'
    QStringList pictures;     // the staged pictures' names, in the order they were inserted
    QHash<QString, QString> pictureSources; // staged name -> the file it was copied from
    // How long to wait while another copy of the program files into the base; 0 throws
    // FilingLockBusy at once, so that a window can try again on a timer (storage/filinglock.h).
    int lockWaitMs = 0;
};

// What a filing did, for the confirmation the author sees.
struct FilingResult
{
    QString refusal;              // why the article was not filed; empty when it was
    QByteArray category;          // as the base names it
    QByteArray title;
    QByteArray storedPage;        // "Articles\\Uhod\\Kak.html"
    QByteArray wantedPage;        // the page file name the title gives
    bool replacedOwnPage = false; // the title stood in the category: its article is updated
    QList<std::pair<QString, QString>> renamedPictures; // chosen name -> name in the base
    QString lockTakenOver; // the lock a gone copy left was taken over: what the user is told
    // Writes done again: a file another computer replaced at that moment, entries its write of
    // the category file took away.
    int writtenAgain = 0;

    bool filed() const { return refusal.isEmpty(); }
};

// Files the article into the base at baseFolder: everything is checked before anything is
// written; then, under the filing lock and from the base as it is at that moment, pictures, page
// and entry. The category file is read back: what another computer's write took away from it is
// written again. Throws FilingLockBusy while another copy files (see lockWaitMs), StorageError
// when a file operation fails; what the filing wrote is taken away again then.
FilingResult FileArticle(const QString &baseFolder, const FilingRequest &request);

// Writes version as the base's version (Articles/version.txt) under the filing lock, and reads
// it back. Throws FilingLockBusy while another copy files, StorageError when it cannot be written.
void StampBaseVersion(const QString &baseFolder, const QByteArray &version);

// "Статья «Как дела» добавлена в категорию «Разное»." and what had to be named otherwise.
QString FilingConfirmation(const FilingResult &result);

// The page as filing would make it, prepared like a page of the base, written into the staging
// folder beside the pictures so that a view shows the stylesheet, the header and the pictures.
struct PreviewPage
{
    QString refusal;
    QString page;    // the page file
    QString workDir; // the working folder holding the page resources
};
PreviewPage StagePreview(const FilingRequest &request);

// The article the author is writing, as far as it is files: the chosen category, the staged
// pictures and category file. The staging folder lives as long as the draft: the draft tidies
// what killed runs left when it is made, and removes its own folder when it goes.
class ArticleDraft
{
public:
    explicit ArticleDraft(const QString &baseFolder);
    ~ArticleDraft();
    ArticleDraft(const ArticleDraft &) = delete;
    ArticleDraft &operator=(const ArticleDraft &) = delete;

    QString stagingFolder() const;
    const QByteArray &category() const { return FCategory; }
    const QByteArray &articleFile() const { return FArticleFile; }
    const QStringList &pictures() const { return FPictures; }
    QString stagedPicture(const QString &name) const;
    QString stagedPreview() const;

    // A picture chosen by the author, copied into the staging folder at once (for the preview),
    // under a name no other picture of the article has; it reaches the base beside the page when
    // the article is filed. Returns the name the text shows it by, or an empty name and the
    // refusal. The same picture chosen again keeps its name.
    QString addPicture(const QString &file, QString &refusal);

    // The category the article goes into: name means an existing category in any letter case,
    // under that one's own name; a new category starts as a copy of copyFrom when one is given.
    // The page name is taken from title now. Returns the category's name and whether it is new,
    // or the refusal (nothing changes then).
    QByteArray chooseCategory(QByteArray name, const QByteArray &title, const QString &copyFrom,
                              bool &isNew, QString &refusal);

    // The request for filing or previewing the text the author typed.
    FilingRequest request(const QString &title, const QString &text) const;

    // The working copies go; the staging folder itself stays while the program runs (it holds
    // this copy's lock).
    void removeWorkingCopies() const;
    void removeStagingFoldersWhenEmpty() const;
    // Forgets category and pictures, for the next article.
    void clear();

private:
    QString stagedCategoryFile() const;
    QString pictureNameFor(const QString &file, const QString &name) const;
    void setCategory(const QByteArray &name);

    QString FBaseFolder;
    QByteArray FCategory;
    QByteArray FArticleFile;
    QStringList FPictures;
    // Where each picture came from: closing the editor removes the working copies, and the
    // article is filed later with the pictures fetched again.
    QHash<QString, QString> FPictureSources;
};
