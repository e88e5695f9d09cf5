#include "core/basecontroller.h"

#include "basefs/basefile.h"
#include "core/basefolder.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/basewrite.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "basefs/leftoversweep.h"
#include "basefs/listing.h"
#include "format/categoryfile.h"
#include "index/pagescan.h"
#include "filing/filinglock.h"
#include "filing/replacedarticles.h"
#include "format/inifile.h"
#include "core/readerstate.h"

#include <QDeadlineTimer>
#include "basefs/threadstart.h"
#include <QDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <mutex>
#include <new>
#include <system_error>

namespace {

// The bar is brought up to date once a frame; the screen shows no more.
constexpr int kProgressIntervalMs = 16;

int CountPages(const QString &folder)
{
    return CountFiles(ResolveInBase(folder, BaseLayout::Articles), QStringLiteral("*.html"), true);
}

std::mutex gHookMutex;
std::function<void(const char *work)> gBackgroundHook;

void RunBackgroundHook(const char *work)
{
    std::function<void(const char *)> hook;
    {
        const std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gBackgroundHook;
    }
    if (hook)
        hook(work);
}

} // namespace

void SetBackgroundWorkHook(std::function<void(const char *work)> hook)
{
    const std::lock_guard<std::mutex> lock(gHookMutex);
    gBackgroundHook = std::move(hook);
}

// The background work of one open. Its threads are never joined: the close, or the open of
// another base, cancels them and goes on, and what they come to reaches the controller only
// while it is there and still has this base open.
struct BaseController::Background
{
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    BaseController *owner = nullptr;

    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }

    // Runs deliver on the controller's thread, if it is there by then.
    void toOwner(std::function<void(BaseController &)> deliver)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!owner)
            return;
        BaseController *controller = owner;
        QMetaObject::invokeMethod(
            controller, [controller, deliver = std::move(deliver)] { deliver(*controller); }, Qt::QueuedConnection);
    }

    void leave()
    {
        cancelled = true;
        const std::lock_guard<std::mutex> lock(mutex);
        owner = nullptr;
    }
};

BaseController::BaseController(const QString &folder, QObject *parent)
    : BaseController(folder, StoreOptions(), parent)
{
}

BaseController::BaseController(const QString &folder, const StoreOptions &store, QObject *parent)
    : QObject(parent), FStoreOptions(store), FProgressTicker(new QTimer(this))
{
    FProgressTicker->setInterval(kProgressIntervalMs);
    connect(FProgressTicker, &QTimer::timeout, this, &BaseController::reportProgress);
    open(folder);
}

BaseController::~BaseController()
{
    cancelSearch();
    FSearch.reset(); // its threads end here, while this object is whole
    leaveBackground();
    FStore.reset();
}

// The walk over every page of a large base takes as long as making the windows, so both go on
// at once; the first countPages takes the count.
void BaseController::open(const QString &folder)
{
    cancelSearch();
    FSearch.reset();
    leaveBackground();
    FReader.reset();
    FStore.reset();
    FFolder = WithTrailingSlash(folder);
    FOpenedBase.reset();
    FOpenedBase = std::make_unique<OpenedBase>(FFolder);
    FSettings = std::make_unique<BaseSettings>(FFolder, UserSettingsFile());
    startBackground();
    openStore();
    emit baseOpened(FFolder);
}

// The store tells from its own thread; the windows hear it on theirs.
void BaseController::openStore()
{
    FStore = std::make_unique<BodyStore>(FFolder, FStoreOptions.cacheRoot);
    FStore->open(
        [this](const BodyStore::Progress &progress) {
            QMetaObject::invokeMethod(
                this, [this, progress] { emit storeProgress(progress.state, progress.done, progress.total); },
                Qt::QueuedConnection);
        },
        FStoreOptions.minimumPages);
}

BodyStore::State BaseController::storeState() const
{
    return FStore->state();
}

bool BaseController::holdsBase() const
{
    return HoldsBase(FFolder);
}

void BaseController::verifyBase() const
{
    FOpenedBase->identity().verify();
}

QString BaseController::whyBaseGone() const
{
    try {
        verifyBase();
    } catch (const StorageError &error) {
        return error.message();
    }
    return QString();
}

// Files only: a folder standing in Category/ is no category.
QByteArrayList BaseController::categoryNames() const
{
    return CategoryChoices(FFolder);
}

QByteArray BaseController::noCategory()
{
    return QByteArrayLiteral("<not found>");
}

QByteArray BaseController::lastCategory()
{
    FSettings->load();
    return ExistingCategoryName(FFolder, FSettings->lastCategory());
}

QByteArray BaseController::firstCategory() const
{
    return categoryNames().value(0);
}

QByteArrayList BaseController::listedCategories() const
{
    QByteArrayList names;
    ListFiles(ResolveInBase(FFolder, BaseLayout::Categories), QStringLiteral("*.*"), names);
    return names;
}

// A name that cannot be a file of Category/ (a path, "..") is an empty category: nothing outside
// the base is ever read for it.
CategoryContents BaseController::readCategory(const QByteArray &name) const
{
    CategoryContents contents;
    if (!IsPlainFileName(FileNameFromCp1251(name))) {
        contents.presence = CategoryContents::Presence::Unnamable;
        return contents;
    }
    const QString path = ResolveCategoryFile(FFolder, name);
    contents.fault = CategoryFileFault(FFolder, name); // nothing outside the base is read for it
    if (!IsRegularFile(path) || !contents.fault.isEmpty()) {
        contents.presence = PathExists(path) ? CategoryContents::Presence::Odd : CategoryContents::Presence::Missing;
        return contents;
    }
    contents.presence = CategoryContents::Presence::Regular;
    contents.file = path;
    contents.titles = ReadCategoryTitles(path);
    return contents;
}

QString BaseController::shownCategoryName(const QByteArray &category) const
{
    return ShownCategoryName(FFolder, category);
}

QList<BaseFinding> BaseController::checkBase() const
{
    return CheckBase(FFolder);
}

BaseRepairReport BaseController::repairBase(bool acceptGuessedReadings)
{
    verifyBase();
    return RepairBase(FFolder, acceptGuessedReadings);
}

WindowsCopyCount BaseController::saveWindowsCopy(const QString &zipPath) const
{
    return WriteWindowsCopy(FFolder, zipPath);
}

int BaseController::countPages()
{
    return FPageCountAtOpen.valid() ? FPageCountAtOpen.get() : CountPages(FFolder);
}

void BaseController::requestBase(const QString &folder)
{
    if (!HoldsBase(folder))
        throw StorageError(QStringLiteral("В папке %1 нет базы: в ней нет ни %2, ни %3, ни %4.")
                               .arg(QDir::toNativeSeparators(folder), BaseLayout::CategoriesFolder,
                                    BaseLayout::ArticlesFolder, BaseLayout::Settings));
    emit baseRequested(folder);
}

// The whole base is searched whatever category is shown. The search's last thread asks this
// thread to end it, so the windows go on taking input meanwhile.
bool BaseController::startSearch(const QString &phrase)
{
    if (FSearch)
        return false; // no search inside a search
    bool fits = false;
    const QByteArray bytes = ToCp1251(phrase, &fits);
    const QString gone = whyBaseGone(); // a base gone lists no pages: "nothing found" would lie
    if (!fits || !gone.isEmpty()) {
        BaseSearchResult result;
        result.phrase = phrase;
        result.phraseFits = fits;
        result.baseGone = gone;
        emit searchFinished(result);
        return true;
    }
    auto search = std::make_unique<PageSearch>(FStore.get(), BasePages(FFolder), bytes, PagesFolder(FFolder));
    FSearch = std::move(search);
    FSearchPhrase = phrase;
    FSearchCancelled = false;
    const int serial = ++FSearchSerial;
    try {
        FSearch->start([this, serial] {
            QMetaObject::invokeMethod(this, [this, serial] { endSearch(serial); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        FSearch.reset();
        throw StorageError(QStringLiteral("Поиск не начат: система не дала запустить поток. Закройте лишние программы и попробуйте снова."));
    }
    emit searchStarted(phrase); // the end comes queued, after it
    FProgressTicker->start();
    return true;
}

std::unique_ptr<PageSearch> BaseController::makeSearch(const SearchQuery &query) const
{
    return std::make_unique<PageSearch>(FStore.get(), BasePages(FFolder), query, PagesFolder(FFolder));
}

void BaseController::cancelSearch()
{
    if (!FSearch)
        return;
    FSearchCancelled = true;
    FSearch->cancel();
}

void BaseController::reportProgress()
{
    if (FSearch)
        emit searchProgress(FSearch->pagesDone(), FSearch->listingDone() ? FSearch->pagesListed() : -1);
}

// A search given up by open() may still have its end on the way: only the running one ends.
void BaseController::endSearch(int serial)
{
    if (!FSearch || serial != FSearchSerial)
        return;
    FProgressTicker->stop();
    BaseSearchResult result;
    result.phrase = FSearchPhrase;
    result.pages = FSearch->wait();
    FSearch.reset();
    if (result.pages.found.isEmpty())
        result.baseGone = whyBaseGone(); // gone while it was searched
    if (FSearchCancelled)
        emit searchCancelled();
    else
        emit searchFinished(result);
}

QString BaseController::versionFile() const
{
    return ResolveInBase(FFolder, BaseLayout::VersionFile);
}

bool BaseController::hasBaseVersion() const
{
    return PathExists(versionFile());
}

// Only the first line counts: a huge file, or a link to an endless device, must not hold up
// the window that shows it.
QByteArray BaseController::baseVersion() const
{
    constexpr qint64 kRead = 4096;
    const QByteArray start = ReadRegularFileStart(versionFile(), kRead);
    const TextEncoding encoding = EncodingOfText(start.left(2));
    if (encoding != TextEncoding::Utf16LE && encoding != TextEncoding::Utf16BE)
        return Cp1251OfText(ReadFirstLine(versionFile(), kRead)); // also when saved in UTF-8
    // Notepad's "Unicode": its line ends are two bytes wide, so the text is read first.
    const QByteArray text = Cp1251OfText(start.left(start.size() & ~qsizetype(1)));
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != '\r' && text.at(end) != '\n' && text.at(end) != '\0')
        ++end;
    return text.left(end);
}

void BaseController::stampBaseVersion(const QByteArray &version)
{
    StampBaseVersion(FFolder, version);
    emit baseVersionChanged();
}

FilingResult BaseController::fileArticle(const FilingRequest &request)
{
    FilingResult result = FileArticle(FFolder, request);
    if (result.filed()) {
        const BaseArticle article{result.title, result.category, result.storedPage};
        if (FTitles)
            FTitles->add(article);
        else
            FFiledWhileReading.append(article); // the reading may have passed its category by
        const QString page = ResolveStoredPath(FFolder, result.storedPage);
        FStore->pageWritten(page);
        emit articleFiled(result.category, result.title);
        emit articlePageWritten(page);
    }
    return result;
}

QString BaseController::restoreReplacedArticle(const QString &replacedId)
{
    ReplacedArticle kept;
    for (const ReplacedArticle &article : ReplacedArticles::forBase(FFolder).list()) {
        if (article.id == replacedId)
            kept = article;
    }
    const QString replacedNow = RestoreReplacedArticle(FFolder, replacedId);
    QStringList pages;
    for (const QByteArray &file : std::as_const(kept.files)) {
        if (file.toLower().endsWith(".html"))
            pages << ResolveBasePath(FFolder, FFolder + DecodePath(file));
    }
    for (const QString &page : std::as_const(pages))
        FStore->pageWritten(page);
    emit articleFiled(kept.category, kept.title);
    for (const QString &page : std::as_const(pages))
        emit articlePageWritten(page);
    return replacedNow;
}

void BaseController::requestArticleEdit(const QString &pageFile, const QByteArray &category)
{
    emit articleEditRequested(pageFile, category);
}

void BaseController::endBySignal()
{
    FEndingBySignal = true;
    emit endingBySignal();
}

// ---- the work in the background -----------------------------------------------------------------

// The walk over every page of a large base takes as long as making the windows, and reading
// every category file longer: the windows come up meanwhile, and hear when the titles are there.
// The page count, which the main window waits for, has a thread of its own at the window's
// priority; the titles and the sweep, which nobody waits for, yield to the window. A thread the
// system refuses leaves the count to countPages, the sweep of leftovers to the next start and
// the titles to retryTitleIndex.
void BaseController::startBackground()
{
    FBackground = std::make_shared<Background>();
    FBackground->owner = this;
    auto counted = std::make_shared<std::promise<int>>();
    FPageCountAtOpen = counted->get_future();
    StartBackgroundThread([folder = FFolder, background = FBackground] {
        RunBackgroundHook("sweep");
        if (background->isCancelled())
            return;
        try {
            TidyAfterInterruptedFiling(folder); // a filing that could not be told landed or not
        } catch (const std::exception &) {
            // the next filing meets what is left, under the lock
        }
        RemoveWriterLeftovers(folder); // never fails
    });
    const bool started = StartDetachedThread([folder = FFolder, counted] {
        try {
            RunBackgroundHook("count");
            counted->set_value(CountPages(folder));
        } catch (...) {
            counted->set_exception(std::current_exception());
        }
    });
    if (!started)
        FPageCountAtOpen = {};
    startReadingTitles();
}

void BaseController::leaveBackground()
{
    if (FBackground)
        FBackground->leave();
    FBackground.reset();
    FPageCountAtOpen = {};
    FTitlesReading = false;
    FTitlesFailure.clear();
    FTitles.reset();
    FFiledWhileReading.clear();
}

namespace {

QString ReasonOf(const std::exception &error)
{
    if (const auto *storage = dynamic_cast<const StorageError *>(&error))
        return storage->message();
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("не хватило памяти");
    return QString::fromLocal8Bit(error.what());
}

} // namespace

void BaseController::startReadingTitles()
{
    FTitlesReading = true;
    FTitlesFailure.clear();
    const bool started = StartBackgroundThread([folder = FFolder, background = FBackground] {
        try {
            RunBackgroundHook("titles");
            std::shared_ptr<BaseTitles> titles =
                BaseTitles::read(folder, [&background] { return background->isCancelled(); });
            if (background->isCancelled())
                return;
            background->toOwner([titles](BaseController &controller) { controller.takeTitles(titles); });
        } catch (const std::exception &error) {
            const QString reason = ReasonOf(error);
            background->toOwner([reason](BaseController &controller) { controller.titlesFailed(reason); });
        } catch (...) {
            background->toOwner([](BaseController &controller) { controller.titlesFailed(QStringLiteral("сбой чтения")); });
        }
    });
    if (!started)
        titlesFailed(QStringLiteral("система не дала запустить поток"));
}

void BaseController::takeTitles(std::shared_ptr<BaseTitles> titles)
{
    FTitlesReading = false;
    FTitles = std::move(titles);
    for (const BaseArticle &article : std::as_const(FFiledWhileReading))
        FTitles->add(article);
    FFiledWhileReading.clear();
    emit titleIndexReady();
}

// Queued, also when the thread could not be started, so that the windows hear it after they
// have asked whether the titles are there.
void BaseController::titlesFailed(const QString &reason)
{
    FTitlesReading = false;
    FTitlesFailure = reason;
    QMetaObject::invokeMethod(
        this, [this, reason] { if (FTitlesFailure == reason) emit titleIndexFailed(reason); }, Qt::QueuedConnection);
}

// Articles filed meanwhile are in their category files: the reading finds them.
void BaseController::retryTitleIndex()
{
    if (FTitles || FTitlesReading)
        return;
    FFiledWhileReading.clear();
    startReadingTitles();
}

TitleQueryResult BaseController::findTitles(const QString &typed, int limit) const
{
    return FTitles ? FTitles->index().find(typed, limit) : TitleQueryResult();
}

std::optional<BaseArticle> BaseController::articleOfPage(const QString &page) const
{
    if (!FTitles)
        return std::nullopt;
    return FTitles->articleOfPage(PageInBase(FFolder, QDir::fromNativeSeparators(page)));
}

QVector<BaseArticle> BaseController::articlesOfPage(const QString &page) const
{
    if (!FTitles)
        return {};
    return FTitles->articlesOfPage(PageInBase(FFolder, QDir::fromNativeSeparators(page)));
}

// ---- the reader's places ------------------------------------------------------------------------

namespace {

const QByteArray kIdSection = QByteArrayLiteral("Mobirum");
const QByteArray kIdKey = QByteArrayLiteral("BaseId");
// Filings take milliseconds: a lock held longer than this is let be, and the id made later.
constexpr int kIdLockWaitMs = 1000;

QByteArray BaseIdOnDisk(const QString &conf)
{
    return IniReader(conf).readString(kIdSection, kIdKey, QByteArray()).trimmed();
}

// Two copies opening a base without an id at once must not make two: the bookmarks made under
// the one the other overwrites would be lost. So the id is made under the filing lock, after
// asking conf.ini again, written at once and read back. Page display's form of the lock, which
// leaves no lock file in a base that has had no filing yet.
QByteArray SettledBaseId(const QString &folder)
{
    const QDeadlineTimer deadline(kIdLockWaitMs);
    for (;;) {
        if (const PageWriteLock lock(folder); lock.held()) {
            const QString conf = ResolveInBase(folder, BaseLayout::Settings);
            if (const QByteArray made = BaseIdOnDisk(conf); !made.isEmpty())
                return made; // another copy's
            CheckInsideBase(folder, conf);
            IniFile(conf).writeString(kIdSection, kIdKey, QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
            return BaseIdOnDisk(conf);
        }
        if (deadline.hasExpired())
            throw StorageError(QStringLiteral("Блокировка базы занята."));
        QThread::msleep(10);
    }
}

} // namespace

// A base gets its id when the reader first comes to it. When it cannot be settled now (the lock
// held, conf.ini refused), an id made here is written by the close, and a copy that finds
// another's id later moves its places there (adoptBaseIdOnDisk).
QString BaseController::readerKey()
{
    BaseSettings &base = settings();
    if (base.baseId().isEmpty() && holdsBase() && !base.baseRefusesWrites()) {
        QByteArray id;
        try {
            id = SettledBaseId(FFolder);
        } catch (const StorageError &error) {
            qWarning("The base's id is not kept yet: %s", qUtf8Printable(error.message()));
        }
        base.setBaseId(id.isEmpty() ? QUuid::createUuid().toByteArray(QUuid::WithoutBraces) : id);
    }
    if (!base.baseId().isEmpty())
        return QStringLiteral("base:") + FromCp1251(base.baseId());
    const QString canonical = CanonicalPath(FFolder);
    return QStringLiteral("folder:") + (canonical.isEmpty() ? FFolder : canonical);
}

// Another copy (an older version, or one that could not settle the id) wrote an id of its own:
// it stands, and this copy's places join that id's.
void BaseController::adoptBaseIdOnDisk()
{
    if (!FReader)
        return;
    const QByteArray onDisk = BaseIdOnDisk(settings().file());
    if (onDisk.isEmpty() || onDisk == settings().baseId())
        return;
    settings().setBaseId(onDisk);
    FReader->moveTo(ReaderStateFile(readerKey()));
}

ReaderState &BaseController::readerState()
{
    if (!FReader)
        FReader = std::make_unique<ReaderState>(ReaderStateFile(readerKey()));
    return *FReader;
}

void BaseController::saveReaderState()
{
    adoptBaseIdOnDisk();
    if (readerState().changed())
        readerState().save();
}

PagePreparation BaseController::preparePage(const QString &address, const QString &workDir)
{
    const PagePreparation preparation = PreparePageFile(address, workDir, FFolder);
    if (preparation == PagePreparation::Rewritten)
        FStore->pageWritten(ResolveBasePath(FFolder, address));
    return preparation;
}
