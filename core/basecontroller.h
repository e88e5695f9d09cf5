#pragma once

#include "towindows/basecheck.h"
#include "basefs/baseidentity.h"
#include "format/basesettings.h"
#include "index/basetitles.h"
#include "index/bodystore.h"
#include "filing/filing.h"
#include "filing/pageprep.h"
#include "index/pagesearch.h"
#include "towindows/windowscopy.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <future>
#include <memory>
#include <optional>

class QTimer;
class ReaderState;

// What a search of the whole base came to.
struct BaseSearchResult
{
    QString phrase;
    // False when the phrase holds characters code page 1251 lacks: nothing was searched (a '?'
    // in their place would find question marks).
    bool phraseFits = true;
    // Why nothing was found, when the base opened is gone (BaseIdentity); empty otherwise.
    QString baseGone;
    PageSearchResult pages;
};

// Where the body store of a base is kept, and from what size on (index/bodystore.h).
struct StoreOptions
{
    QString cacheRoot = BodyStore::DefaultCacheRoot();
    int minimumPages = BodyStore::kMinimumPages;
};

// A category as the main window shows it, read by the controller: the window lists and resolves
// no file itself.
struct CategoryContents
{
    // The category file the titles come from, for the tree's rows to read their pages from;
    // empty when the name has no regular file of Category/ behind it.
    QString file;
    QByteArrayList titles;
    // Regular: titles read from its file. Odd: a folder or a FIFO stands there, an empty category.
    // Missing: nothing of that name stands in Category/. Unnamable: no file of Category/ can have
    // that name (a path, "..").
    enum class Presence { Regular, Odd, Missing, Unnamable };
    Presence presence = Presence::Missing;
};

// The open base, without a window: its folder, its settings, its page count, the search of the
// whole base (from its body store once that is current), the titles of the whole base, the
// reader's places in it, filing and the version stamp. The windows get it when they are made,
// ask it and listen to its signals; they never talk to each other's classes.
class BaseController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BaseController)

public:
    // Opens the base in folder, as open() does.
    explicit BaseController(const QString &folder, QObject *parent = nullptr);
    BaseController(const QString &folder, const StoreOptions &store, QObject *parent = nullptr);
    // A search still running is stopped first.
    ~BaseController() override;

    // Opens the base in folder (a folder that holds no base yet too): its pages are counted, its
    // titles read, what killed writes left in it is swept and its body store is made or checked,
    // all in the background (storeProgress tells how the store gets on). Emits baseOpened.
    void open(const QString &folder);
    // Absolute, with a trailing '/'.
    const QString &folder() const { return FFolder; }
    // Asked afresh: the first filing makes a base of an empty folder.
    bool holdsBase() const;
    // Throws StorageError "Папка базы недоступна: ..." when the folder is no longer the base it
    // was at open (basefs/baseidentity.h): every write into the base asks this first.
    void verifyBase() const;

    // conf.ini: the main window loads it as it is made and saves it once as it closes.
    BaseSettings &settings() { return *FSettings; }

    // The base's pages: the first answer is the count started at open, later ones count afresh.
    int countPages();

    // Asks for the base in folder to be opened in place of this one, once the event handler
    // asking has returned (the windows are made again on it). Throws StorageError when folder
    // holds no base.
    void requestBase(const QString &folder);

    // Searches the whole base for phrase on every processor core and returns at once; the end
    // comes as searchFinished or, after cancelSearch, searchCancelled. A phrase outside the
    // base's code page ends at once. False, and nothing happens, while a search runs.
    bool startSearch(const QString &phrase);
    // Takes effect within one page read on each thread of the search.
    void cancelSearch();
    bool isSearching() const { return FSearch != nullptr; }

    // The first line of Articles/version.txt. hasBaseVersion is false when there is no such
    // file; baseVersion throws StorageError when it cannot be read.
    bool hasBaseVersion() const;
    QByteArray baseVersion() const;
    // Writes version as the base's version (StampBaseVersion, filing/filing.h) and emits
    // baseVersionChanged.
    void stampBaseVersion(const QByteArray &version);

    // Files the article into the base (filing/filing.h); a filed one is told with articleFiled,
    // its title already in the title index. Throws FilingLockBusy while another copy files
    // (request.lockWaitMs), StorageError when a file operation fails.
    FilingResult fileArticle(const FilingRequest &request);
    // Brings back the article a filing replaced (RestoreReplacedArticle, filing/filing.h); told
    // with articleFiled. Returns the id of the version it replaced, kept in its turn. Throws
    // StorageError.
    QString restoreReplacedArticle(const QString &replacedId);

    // A window asks for the article of the base whose page is pageFile to be opened in the
    // editor (category: the one it shows, where the entry is looked for first).
    void requestArticleEdit(const QString &pageFile, const QByteArray &category);

    // The category the main window shows, for the editor to offer first; empty when none.
    void setShownCategory(const QByteArray &category) { FShownCategory = category; }
    const QByteArray &shownCategory() const { return FShownCategory; }

    // The editor holds an article not filed: the main window asks before it closes.
    void setUnfiledArticle(bool unfiled) { FUnfiledArticle = unfiled; }
    bool hasUnfiledArticle() const { return FUnfiledArticle; }
    // The program is being ended by a signal (a logout): nobody is there to be asked, the editor
    // keeps what is not filed for the next run. Emits endingBySignal.
    void endBySignal();
    bool isEndingBySignal() const { return FEndingBySignal; }

    // Prepares the page at address for display (PreparePageFile, filing/pageprep.h), so that the
    // body store hears of the page rewritten.
    PagePreparation preparePage(const QString &address, const QString &workDir);

    BodyStore::State storeState() const;

    // The base's categories as the drop-down lists them: code page 1251 names in Windows' order.
    QByteArrayList categoryNames() const;
    // What Category/ lists, the main window's drop-down shows: folders and other odd entries too
    // (they are empty categories there).
    QByteArrayList listedCategories() const;
    // The name the window shows while no category is known.
    static QByteArray noCategory();
    // The category conf.ini names (loaded first), under the name of its file when one matches it
    // in another letter case; noCategory() when it names none.
    QByteArray lastCategory();
    // The category shown at a start that remembers none: the first of categoryNames(); empty
    // when the base has none.
    QByteArray firstCategory() const;
    // The titles of category name, read in pieces (a category may be very large).
    CategoryContents readCategory(const QByteArray &name) const;
    // A category's name as the windows show it (ShownCategoryName, format/categoryfile.h).
    QString shownCategoryName(const QByteArray &category) const;

    // The way back to Windows (towindows/basecheck.h, towindows/windowscopy.h). After repairs that
    // did something, the window asks for the base again (requestBase), to show it as it now is.
    QList<BaseFinding> checkBase() const;
    BaseRepairReport repairBase(bool acceptGuessedReadings = false);
    WindowsCopyCount saveWindowsCopy(const QString &zipPath) const;

    // The titles of every category file, read in the background at open: titleIndexReady tells
    // when they are there. Until then nothing is found and no page is named.
    bool hasTitleIndex() const { return FTitles != nullptr; }
    // As the reader types (index/titleindex.h); answered on the caller's thread.
    TitleQueryResult findTitles(const QString &typed, int limit) const;
    // The article whose page is at page (a full path, as the page view names it); none when no
    // category lists it.
    std::optional<BaseArticle> articleOfPage(const QString &page) const;
    // Every article that names it, in the order the categories list them.
    QVector<BaseArticle> articlesOfPage(const QString &page) const;

    // Where the reader was in this base (core/readerstate.h), kept for the user under the
    // base's id, which conf.ini keeps from the first close on, so that the places stay with the
    // base when it is moved or copied; a base that refuses writes is known by its folder. Made
    // at the first call, which must come after the settings have been loaded.
    ReaderState &readerState();
    // Writes them when they have changed. Throws StorageError.
    void saveReaderState();

signals:
    void baseOpened(const QString &folder);
    void baseRequested(const QString &folder);
    void searchStarted(const QString &phrase);
    // pagesToRead is -1 until the listing of the pages is whole.
    void searchProgress(int pagesRead, int pagesToRead);
    void searchFinished(const BaseSearchResult &result);
    void searchCancelled();
    void articleFiled(const QByteArray &category, const QByteArray &title);
    // The page of an article was written anew (filed, edited or restored): its full path. A window
    // showing it shows it again.
    void articlePageWritten(const QString &page);
    void articleEditRequested(const QString &pageFile, const QByteArray &category);
    void endingBySignal();
    void baseVersionChanged();
    void titleIndexReady();
    // The body store's state and, while it is made or checked, how far it got (pages).
    void storeProgress(BodyStore::State state, qint64 pagesDone, qint64 pagesTotal);

private:
    void reportProgress();
    void endSearch(int serial);
    QString versionFile() const;
    void startReadingTitles(std::promise<int> counted);
    void stopReadingTitles();
    void takeTitles(int serial);
    QString readerKey();

    void openStore();

    QString FFolder;
    std::unique_ptr<OpenedBase> FOpenedBase; // the base as it was at open
    StoreOptions FStoreOptions;
    std::unique_ptr<BodyStore> FStore;
    std::unique_ptr<BaseSettings> FSettings;
    std::future<int> FPageCountAtOpen;
    // A walk over every page, which no window need wait for (listings leave such files out).
    std::future<int> FLeftoverSweep;
    std::unique_ptr<PageSearch> FSearch;
    QString FSearchPhrase;
    bool FSearchCancelled = false;
    int FSearchSerial = 0;
    QTimer *FProgressTicker = nullptr;
    bool FUnfiledArticle = false;
    QByteArray FShownCategory;
    bool FEndingBySignal = false;

    std::future<std::unique_ptr<BaseTitles>> FTitlesReading;
    std::shared_ptr<std::atomic_bool> FTitlesCancelled;
    int FTitlesSerial = 0;
    std::unique_ptr<BaseTitles> FTitles;
    QVector<BaseArticle> FFiledWhileReading;
    std::unique_ptr<ReaderState> FReader;
};

Q_DECLARE_METATYPE(BaseSearchResult)
Q_DECLARE_METATYPE(BodyStore::State)
