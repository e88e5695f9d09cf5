#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct UnfiledArticle;

// Filing a new article into a base: the checks of its names, the working copies of its parts,
// and the writes under the base's filing lock (filing/filinglock.h), so that two copies of the
// program filing at once lose nothing.
//
// Until it is filed, the article's parts stand as working copies in the staging folder of this
// running copy of the program (StagingDir() in format/workdir.h; never inside the base, which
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

// The longest title, in characters. A long title's page gets the beginning of its Latin name, as
// much as Windows' limits of a name and of a path leave room for.
constexpr int MaxTitleLength = 100;

// The category name becomes a file of Category/ and, transliterated, a folder of Articles/; the
// title becomes, transliterated, the page's file name. The refusal for a name that would not stay
// where it belongs, or that Windows could not hold; an empty string when they will do. A category
// already in the base (isNew false) keeps its name as it is.
QString CategoryRefusal(const QByteArray &name, bool isNew, const QByteArray &title);

// The file names the text's src attributes give (`<img src="foto.jpg">`, also in single
// quotes or none), in the order they come, each once; addresses with a folder or a scheme
// ("../a.jpg", "http://…") are not pictures of the article's own folder and are left out.
QStringList PictureNamesInText(const QString &text);

// What filing needs to know of the article besides its text: typed by the author, and gathered
// by ArticleDraft.
struct FilingRequest
{
    QString title;            // as typed
    QString text;             // as typed, '\n' between lines
    QByteArray category;      // the chosen category's name
    QByteArray articleFile;   // the transliterated title the page's name comes from
    QString stagingFolder;    // with a trailing '/'
    QStringList pictures;     // the staged pictures' names, in the order they were inserted; only
                              // those the text shows are filed
    QHash<QString, QString> pictureSources; // staged name -> the file it was copied from
    // How long to wait while another copy of the program files into the base; 0 throws
    // FilingLockBusy at once, so that a window can try again on a timer (filing/filinglock.h).
    int lockWaitMs = 0;
    // The author's answer to the question whether the article of this title that the category
    // already has is to be replaced (see FindStandingArticle): without it such a filing is refused.
    bool replaceStanding = false;
    // The article of the base being edited (ReadArticleForEditing): its title as its category
    // spells it and its entry's path. Its page is written over, and its entry takes the title.
    QByteArray editedTitle;
    QByteArray editedPage;
    // Its page's body lines as they are on disk: a line of the text the author left as it was is
    // written back byte for byte.
    QByteArrayList editedBody;
};

// An article the category already has under a title, letter case aside: a title is one section
// of the category file whatever its case.
struct StandingArticle
{
    QByteArray category;   // as the base names it
    QByteArray title;      // as the category spells it
    QByteArray storedPage; // its entry's path
    bool exists() const { return !title.isEmpty(); }
};

// What a filing did, for the confirmation the author sees.
struct FilingResult
{
    QString refusal;              // why the article was not filed; empty when it was
    QByteArray category;          // as the base names it
    QByteArray title;
    QByteArray storedPage;        // "Articles\\Uhod\\Kak.html"
    QByteArray wantedPage;        // the page file name the title gives
    bool replacedOwnPage = false; // the article replaced (or edited) is written over
    bool edited = false;          // the article was one of the base opened for editing
    QList<std::pair<QString, QString>> renamedPictures; // chosen name -> name in the base
    QString lockTakenOver; // the lock a gone copy left was taken over: what the user is told
    // Writes done again: a file another computer replaced at that moment, entries its write of
    // the category file took away.
    int writtenAgain = 0;
    // Refused because the title stands in the category and replaceStanding was not given: which
    // article it is, to ask the author.
    StandingArticle standing;
    // The article replaced, kept in the user's data folder (filing/replacedarticles.h) before
    // the filing wrote over it; RestoreReplacedArticle brings it back. Empty when none was.
    QString replacedId;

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

// "Статья «Как дела» добавлена в категорию «Разное»." and what had to be named otherwise; with
// the base's folder, the category is named as the windows show it (ShownCategoryName).
QString FilingConfirmation(const FilingResult &result, const QString &baseFolder = QString());

// The article of the request's title that its category already has, asked before filing; none
// for a new category, and none for the article being edited itself.
StandingArticle FindStandingArticle(const QString &baseFolder, const FilingRequest &request);
// "В категории «Уход» уже есть статья «Как почистить экран». Заменить её?"
QString ReplaceQuestion(const StandingArticle &article, const QString &baseFolder = QString());

// Brings back the article a filing replaced, as it was (ReplacedArticles::restore), under the
// base's filing lock; what it replaces is kept as a version of its own, whose id is returned.
// Throws StorageError.
QString RestoreReplacedArticle(const QString &baseFolder, const QString &replacedId);

// An article of the base as the editor opens it again: what filing made of the author's work.
struct ArticleForEditing
{
    QString refusal;       // why it cannot be edited; empty when it can
    QByteArray category;   // as the base names it
    QByteArray title;      // as its category spells it
    QByteArray storedPage; // its entry's path
    QString text;          // the page's body lines, '\n' between them
    QByteArrayList bodyLines; // the same lines as they are on disk
    QStringList pictures;  // full paths of the pictures beside the page that the text shows
};

// The article whose page is pageFile: its entry is looked for in category first (the one the
// window shows), then in every category of the base.
ArticleForEditing ReadArticleForEditing(const QString &baseFolder, const QString &pageFile,
                                        const QByteArray &category = QByteArray());

// The categories an article can be filed into: the files of the base's Category/, by their
// names as code page 1251 text (names on disk that are not UTF-8 included), in the order of the
// category list.
QByteArrayList CategoryChoices(const QString &baseFolder);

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
    // under that one's own name, else a new category of that name. chosenFile, when given, is the
    // category file the author picked, and its category is taken: only a file of this base's
    // Category/ is one (a picture chosen before, or any other file, is refused). The page name is
    // taken from title now. Returns the category's name and whether it is new, or the refusal
    // (nothing changes then).
    QByteArray chooseCategory(QByteArray name, const QByteArray &title, const QString &chosenFile,
                              bool &isNew, QString &refusal);

    // Starts the draft anew from an article of the base: its category, its page name, its
    // pictures staged; filing then writes over its page. The refusal, or an empty string.
    QString edit(const ArticleForEditing &article);
    // The article being edited (its title as its category spells it), or empty for a new one.
    const QByteArray &editedTitle() const { return FEditedTitle; }

    // The request for filing or previewing the text the author typed.
    FilingRequest request(const QString &title, const QString &text) const;

    // The article as it stands, with its pictures staged, to be kept (filing/unfiledarticle.h)
    // when the program is ended before it is filed.
    UnfiledArticle unfiled(const QString &title, const QString &text) const;
    // Starts the draft anew from a kept article: its category, page name and pictures, and the
    // article of the base it edits. The title and the text are the editor's to show.
    void resume(const UnfiledArticle &article);
    // The article as it is being filed, its pictures by the files they were chosen from, for
    // resume() to take it up again once the filing is undone.
    UnfiledArticle filedAgainLater(const QString &title, const QString &text) const;

    // The working copies go; the staging folder itself stays while the program runs (it holds
    // this copy's lock).
    void removeWorkingCopies() const;
    void removeStagingFoldersWhenEmpty() const;
    // Forgets category and pictures, for the next article.
    void clear();

private:
    UnfiledArticle withoutPictures(const QString &title, const QString &text) const;
    QString stagedCategoryFile() const;
    QString pictureNameFor(const QString &file, const QString &name) const;
    void setCategory(const QByteArray &name);

    QString FBaseFolder;
    QByteArray FCategory;
    QByteArray FArticleFile;
    QByteArray FEditedTitle;
    QByteArray FEditedPage;
    QByteArrayList FEditedBody;
    QStringList FPictures;
    // Where each picture came from: closing the editor removes the working copies, and the
    // article is filed later with the pictures fetched again.
    QHash<QString, QString> FPictureSources;
};
