#include "core/basecontroller.h"

#include "basefs/basefile.h"
#include "core/basefolder.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "basefs/leftoversweep.h"
#include "basefs/listing.h"
#include "format/categoryfile.h"
#include "index/pagescan.h"
#include "filing/replacedarticles.h"
#include "core/readerstate.h"

#include <QDir>
#include <QTimer>
#include <QUuid>

namespace {

// The bar is brought up to date once a frame; the screen shows no more.
constexpr int kProgressIntervalMs = 16;

int CountPages(const QString &folder)
{
    return CountFiles(ResolveInBase(folder, QStringLiteral("Articles/")), QStringLiteral("*.html"), true);
}

} // namespace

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
    stopReadingTitles();
    FStore.reset();
}

// The walk over every page of a large base takes as long as making the windows, so both go on
// at once; the first countPages takes the count.
void BaseController::open(const QString &folder)
{
    cancelSearch();
    FSearch.reset();
    stopReadingTitles();
    FReader.reset();
    FStore.reset();
    FFolder = WithTrailingSlash(folder);
    FOpenedBase.reset();
    FOpenedBase = std::make_unique<OpenedBase>(FFolder);
    FSettings = std::make_unique<BaseSettings>(FFolder, UserSettingsFile());
    std::promise<int> counted;
    FPageCountAtOpen = counted.get_future();
    FLeftoverSweep = std::async(std::launch::async, [folder = FFolder] {
        return RemoveWriterLeftovers(folder); // never fails
    });
    startReadingTitles(std::move(counted));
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

namespace {

// The message of a base gone, or an empty string while it is there.
QString WhyBaseGone(const BaseController &controller)
{
    try {
        controller.verifyBase();
    } catch (const StorageError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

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
    if (!IsRegularFile(path)) {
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
        throw StorageError(QStringLiteral("В папке %1 нет базы: в ней нет ни Category, ни Articles, ни conf.ini.")
                               .arg(QDir::toNativeSeparators(folder)));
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
    const QString gone = WhyBaseGone(*this); // a base gone lists no pages: "nothing found" would lie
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
    emit searchStarted(phrase);
    const int serial = ++FSearchSerial;
    FSearch->start([this, serial] {
        QMetaObject::invokeMethod(this, [this, serial] { endSearch(serial); }, Qt::QueuedConnection);
    });
    FProgressTicker->start();
    return true;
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
        result.baseGone = WhyBaseGone(*this); // gone while it was searched
    if (FSearchCancelled)
        emit searchCancelled();
    else
        emit searchFinished(result);
}

QString BaseController::versionFile() const
{
    return ResolveInBase(FFolder, QStringLiteral("Articles/version.txt"));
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

// ---- the titles of the whole base -------------------------------------------------------------

// Reading every category file of a large base takes longer than making the windows; they come up
// meanwhile, and hear when the titles are there. The page count the main window waits for comes
// first, on the same thread, so that the titles do not hold it up.
void BaseController::startReadingTitles(std::promise<int> counted)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    FTitlesCancelled = cancelled;
    const int serial = ++FTitlesSerial;
    FTitlesReading = std::async(std::launch::async, [this, folder = FFolder, cancelled, serial,
                                                     counted = std::move(counted)]() mutable {
        try {
            counted.set_value(CountPages(folder));
        } catch (...) {
            counted.set_exception(std::current_exception());
        }
        auto titles = std::make_unique<BaseTitles>(ReadBaseArticles(folder, [&cancelled] { return cancelled->load(); }));
        QMetaObject::invokeMethod(this, [this, serial] { takeTitles(serial); }, Qt::QueuedConnection);
        return titles;
    });
}

void BaseController::stopReadingTitles()
{
    if (FTitlesCancelled)
        FTitlesCancelled->store(true);
    if (FTitlesReading.valid())
        FTitlesReading.wait();
    FTitlesReading = {};
    FTitles.reset();
    FFiledWhileReading.clear();
}

// The titles of a base opened before this one are not taken.
void BaseController::takeTitles(int serial)
{
    if (serial != FTitlesSerial || !FTitlesReading.valid())
        return;
    FTitles = FTitlesReading.get();
    for (const BaseArticle &article : std::as_const(FFiledWhileReading))
        FTitles->add(article);
    FFiledWhileReading.clear();
    emit titleIndexReady();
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

// A base gets its id when the reader first comes to it; the close writes it into conf.ini.
QString BaseController::readerKey()
{
    BaseSettings &base = settings();
    if (base.baseId().isEmpty() && holdsBase() && !base.baseRefusesWrites())
        base.setBaseId(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    if (!base.baseId().isEmpty())
        return QStringLiteral("base:") + FromCp1251(base.baseId());
    const QString canonical = CanonicalPath(FFolder);
    return QStringLiteral("folder:") + (canonical.isEmpty() ? FFolder : canonical);
}

ReaderState &BaseController::readerState()
{
    if (!FReader)
        FReader = std::make_unique<ReaderState>(ReaderStateFile(readerKey()));
    return *FReader;
}

void BaseController::saveReaderState()
{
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
