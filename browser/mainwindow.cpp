#include "browser/mainwindow.h"

#include "browser/articlesave.h"
#include "browser/categoryprint.h"
#include "browser/fullscreenreading.h"
#include "browser/mainactions.h"
#include "browser/pagecolumn.h"
#include "browser/placesmenu.h"
#include "browser/replaced.h"
#include "browser/searchprogress.h"
#include "core/basecontroller.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "core/readerstate.h"
#include "core/readingwidth.h"
#include "core/windownotes.h"
#include "widgets/accessibility.h"
#include "widgets/findbar.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"
#include "widgets/placement.h"
#include "widgets/themecolours.h"
#include "widgets/weblinks.h"
#include "widgets/windowlook.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Sizes of the window's client area; the outer sizes of the classic layout (680 x 461, at least
// 610 x 300) include a frame of 8 x 34 pixels that the window system adds here.
constexpr int kClientWidth = 672;
constexpr int kClientHeight = 427;
constexpr int kMinClientWidth = 602;
constexpr int kMinClientHeight = 266;
// Reading full screen, the text narrows and widens by this much, down to this.
constexpr int kReadingWidthStep = 80;
constexpr int kNarrowestReading = 320;
constexpr int kMenuHeight = 27;
constexpr int kStatusHeight = 19;
// The tree's column starts as wide as the classic layout has it: the tree 185 pixels wide from
// 8 pixels in, and 7 pixels of room before the page panel, where the splitter's handle is.
constexpr int kTreeLeft = 8;
constexpr int kTreeWidth = 185;
constexpr int kSplitterHandle = 7;
constexpr int kMinTreeColumn = 120;
constexpr int kMinPageColumn = 250;
constexpr int kStatusMessageMs = 3000;

QString HostOf(const QByteArray &address)
{
    const QUrl url(FromCp1251(address));
    return url.host().isEmpty() ? FromCp1251(address) : url.host();
}

// The classic menu bar marks the item under the mouse in light grey; where the theme's text
// would not read on that grey (a dark theme), the theme's own highlight marks it.
QString MenuBarStyle(const QPalette &palette)
{
    const QColor classic(242, 242, 242);
    const QString selected = ContrastRatio(palette.color(QPalette::WindowText), classic) >= kReadableContrast
                                 ? QStringLiteral("background: rgb(242, 242, 242);")
                                 : QStringLiteral("background: palette(highlight); color: palette(highlighted-text);");
    return QStringLiteral("QMenuBar { border: 1px solid palette(mid); }"
                          "QMenuBar::item { padding: 4px 8px; margin: 0px; }"
                          "QMenuBar::item:selected { %1 }")
        .arg(selected);
}

void ShowModally(QDialog *dialog)
{
    if (dialog)
        dialog->exec();
}

} // namespace

TfMain::TfMain(BaseController *controller, QWidget *parent) : QWidget(parent), FController(controller)
{
    setObjectName(QStringLiteral("fMain"));
    showBaseInCaption();
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    UseWindowFont(this);
    askYesNo = [this](const QString &question) { return AskYesNo(this, question); };
    createPanes();
    createMenus();
    connectActions();
    connectPanes();
    connectController();
    setMinimumSize(kMinClientWidth, kMinClientHeight);
    resize(kClientWidth, kClientHeight);
    CentreOnScreen(this);
    FormCreate();
    Describe(Status, QStringLiteral("Строка состояния"), QStringLiteral("Число категорий и статей, ход поиска"));
}

// The panes go after this window's own part: nothing they report on their way out may reach it.
TfMain::~TfMain()
{
    for (QObject *reporter : std::initializer_list<QObject *>{FSidebar, FPageColumn, FEditor}) {
        if (reporter)
            reporter->disconnect(this);
    }
    for (ReaderPane *reader : FPageColumn->readers())
        reader->disconnect(this);
}

const QString &TfMain::programFolder() const
{
    return FController->folder();
}

void TfMain::setDialogs(QDialog *about, QDialog *search, QDialog *editor)
{
    FAbout = about;
    FSearch = search;
    FEditor = editor;
    for (QDialog *dialog : {about, search, editor}) {
        if (dialog && dialog->parent() != this)
            dialog->setParent(this, dialog->windowFlags());
    }
    if (editor)
        connect(editor, &QDialog::finished, this, [this] { Guarded(this, [this] { showCategoryAfterEditing(); }); });
}

// ---- the panes ------------------------------------------------------------------------------

// The menu bar across the top, the status line at the bottom, and between them the sidebar and
// the page, with the splitter's handle where the classic layout has its room between the two.
void TfMain::createPanes()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setNativeMenuBar(false);
    MainMenu->setFixedHeight(kMenuHeight);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(kSplitterHandle);
    splitter->setChildrenCollapsible(false);
    FSidebar = new ArticleSidebar(FController, this, splitter);
    FSidebar->setMinimumWidth(kMinTreeColumn);
    FPageColumn = new PageColumn([this](QWidget *parent) { return new ReaderPane(FController, parent); }, splitter);
    FPageColumn->setMinimumWidth(kMinPageColumn);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kTreeLeft + kTreeWidth, kClientWidth - kTreeLeft - kTreeWidth - kSplitterHandle});

    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setFixedHeight(kStatusHeight);
    Status->setSizeGripEnabled(false);
    FStatusPanel = new QLabel(Status);
    FStatusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    Status->addWidget(FStatusPanel, 1);
    FZoomPanel = new QLabel(Status);
    FZoomPanel->setObjectName(QStringLiteral("StatusZoom"));
    FZoomPanel->hide();
    Status->addPermanentWidget(FZoomPanel);
    FStorePanel = new QLabel(Status);
    FStorePanel->setObjectName(QStringLiteral("StorePanel"));
    Status->addPermanentWidget(FStorePanel);
    FStorePanel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MainMenu);
    layout->addWidget(splitter, 1);
    layout->addWidget(Status);
}

void TfMain::createMenus()
{
    MainMenu->setFont(ClassicFont(font(), QStringLiteral("Tahoma"), 11));
    MainMenu->setStyleSheet(MenuBarStyle(palette()));
    FActions = new MainActions(this);
    FActions->fillMenuBar(MainMenu);
    connect(FPageColumn, &PageColumn::readerAdded, this, &TfMain::connectReader);
    connect(FPageColumn, &PageColumn::currentReaderChanged, this, &TfMain::showReader);
    FPageColumn->addReader(true);
    // Whole books and saved articles stand in «Страница» after the page's own printing.
    auto *categoryPrinting = new CategoryPrinting(FController, this);
    categoryPrinting->tell = [this](const QString &message) { Status->showMessage(message); };
    FArticleSaving = new ArticleSaving(FController, FReader->view(), this);
    FArticleSaving->tell = categoryPrinting->tell;
    QMenu *page = FActions->menu(QStringLiteral("menuPage"));
    const QList<QAction *> items = page->actions();
    QAction *afterPdf = items.value(items.indexOf(FActions->action(QStringLiteral("actSavePdf"))) + 1);
    page->insertActions(afterPdf, {categoryPrinting->action(), categoryPrinting->bookmarksAction(), FArticleSaving->action()});
    connect(FActions->menu(QStringLiteral("menuRecentBases")), &QMenu::aboutToShow, this,
            [this] { Guarded(this, [this] { recentBasesShow(); }); });
    connect(FActions->menu(QStringLiteral("menuRecent")), &QMenu::aboutToShow, this, [this] {
        Guarded(this, [this] { FReader->fillRecentMenu(FActions->menu(QStringLiteral("menuRecent"))); });
    });
    // Filled as it opens: the reader's places are read once the settings are.
    connect(FActions->menu(QStringLiteral("menuBookmarks")), &QMenu::aboutToShow, this,
            [this] { Guarded(this, [this] { fillBookmarksMenu(); }); });
}

void TfMain::connectActions()
{
    MainActions &a = *FActions;
    a.on(QStringLiteral("Action5"), [this] {
        FLastFiledCategory.clear();
        ShowModally(FEditor);
    });
    a.on(QStringLiteral("Action1"), [this] { openSite(FController->settings().newsAddress()); });
    a.on(QStringLiteral("Action2"), [this] { close(); });
    a.on(QStringLiteral("Action6"), [this] { actOpenBaseExecute(); });
    a.on(QStringLiteral("actCheckBase"), [this] { actCheckBaseExecute(); });
    a.on(QStringLiteral("actWindowsCopy"), [this] { actWindowsCopyExecute(); });
    a.on(QStringLiteral("actReplaced"), [this] {
        if (!FReplaced)
            FReplaced = new TfReplaced(FController, this);
        FReplaced->exec();
    });
    a.on(QStringLiteral("Action4"), [this] { ShowModally(FSearch); });
    a.on(QStringLiteral("actFindInText"), [this] { FSidebar->showResultsPane(); });
    a.on(QStringLiteral("actIndex"), [this] { FSidebar->focusIndex(); });
    a.on(QStringLiteral("actBack"), [this] {
        if (FSidebar->searchMode() || FReader->canGoBack())
            btnBackClick();
    });
    a.on(QStringLiteral("actForward"), [this] { FReader->goForwardTo(0); });
    a.on(QStringLiteral("actFind"), [this] { FReader->findBar()->open(); });
    a.on(QStringLiteral("actFindNext"), [this] { FReader->findBar()->findNext(); });
    a.on(QStringLiteral("actFindPrevious"), [this] { FReader->findBar()->findPrevious(); });
    a.on(QStringLiteral("actZoomIn"), [this] { FReader->view()->zoomIn(); });
    a.on(QStringLiteral("actZoomOut"), [this] { FReader->view()->zoomOut(); });
    a.on(QStringLiteral("actZoomReset"), [this] { FReader->view()->setZoomPercent(100); });
    a.on(QStringLiteral("actPrint"), [this] { FReader->print(); });
    a.on(QStringLiteral("actSavePdf"), [this] { FReader->savePdf(); });
    // The editor opens the shown article (its entry looked for in the category shown first).
    a.on(QStringLiteral("actEditArticle"), [this] {
        const QString page = FReader->view()->currentLocalPath();
        if (!page.isEmpty())
            FController->requestArticleEdit(page, FSidebar->searchMode() ? QByteArray() : FSidebar->currentCategory());
    });
    a.on(QStringLiteral("actAddBookmark"), [this] { actAddBookmarkExecute(); });
    a.on(QStringLiteral("actOrganizeBookmarks"), [this] { FReader->organizeBookmarks(); });
    FFullScreen = new FullScreenReading(this, QList<QWidget *>{MainMenu, FSidebar, Status} + FPageColumn->siteLine());
    a.on(QStringLiteral("actFullScreen"), [this] {
        FFullScreen->toggle();
        FPageColumn->setReadingWidth(FFullScreen->isActive() ? RememberedReadingWidth() : 0);
        if (FFullScreen->isActive())
            FReader->view()->setFocus(Qt::OtherFocusReason); // Space and Shift+Space page through
    });
    // The width the reader sets is the one full screen comes back with.
    const auto stepReadingWidth = [this](int step) {
        if (!FFullScreen->isActive())
            return;
        const int width = qMax(kNarrowestReading, FPageColumn->textWidth() + step);
        FPageColumn->setReadingWidth(width);
        RememberReadingWidth(FPageColumn->textWidth());
    };
    a.on(QStringLiteral("actNarrower"), [stepReadingWidth] { stepReadingWidth(-kReadingWidthStep); });
    a.on(QStringLiteral("actWider"), [stepReadingWidth] { stepReadingWidth(kReadingWidthStep); });
    a.on(QStringLiteral("actNextArticle"), [this] { FSidebar->stepArticle(1); });
    a.on(QStringLiteral("actPreviousArticle"), [this] { FSidebar->stepArticle(-1); });
    a.on(QStringLiteral("actNewTab"), [this] { FPageColumn->addReader(true); });
    a.on(QStringLiteral("actCloseTab"), [this] { FPageColumn->closeReader(FReader); });
    a.on(QStringLiteral("actNextTab"), [this] { FPageColumn->stepReader(1); });
    a.on(QStringLiteral("actPreviousTab"), [this] { FPageColumn->stepReader(-1); });
    a.on(QStringLiteral("Action3"), [this] { ShowModally(FAbout); });
    a.on(QStringLiteral("actMenuKey"), [this] {
        MainMenu->setActiveAction(FActions->menu(QStringLiteral("menuService"))->menuAction());
    });
}

void TfMain::connectPanes()
{
    connect(FSidebar, &ArticleSidebar::pageChosen, this, [this](const QString &page, bool fromResults) {
        if (fromResults)
            FReader->openFound(page, FSidebar->searchPhrase());
        else
            FReader->navigate(page);
    });
    connect(FSidebar, &ArticleSidebar::pageChosenInNewTab, this, [this](const QString &page, bool fromResults) {
        ReaderPane *reader = FPageColumn->addReader(true);
        if (fromResults)
            reader->openFound(page, FSidebar->searchPhrase());
        else
            reader->navigate(page);
    });
    connect(FSidebar, &ArticleSidebar::historyRestarted, this, [this] { FReader->restartHistory(); });
    connect(FSidebar, &ArticleSidebar::modeChanged, this, [this] {
        if (!FSidebar->searchMode())
            FResultsFrom = -1;
        updateHistoryActions();
    });
    connect(FSidebar, &ArticleSidebar::categoryShown, this, &TfMain::showBaseState);
    connect(FSidebar, &ArticleSidebar::countsChanged, this, [this](const QString &line) { setStatusText(line); });
    connect(FSidebar, &ArticleSidebar::backClicked, this, [this] { Guarded(this, [this] { btnBackClick(); }); });
    connect(FSidebar, &ArticleSidebar::forwardClicked, this,
            [this] { Guarded(this, [this] { FReader->goForwardTo(0); }); });
    connect(FSidebar, &ArticleSidebar::articleOpened, this,
            [this] { FReader->view()->setFocus(Qt::OtherFocusReason); });

    for (const char *name : {"actPrint", "actSavePdf", "actAddBookmark", "actEditArticle"})
        FActions->action(QString::fromLatin1(name))->setEnabled(false); // no page yet
    connect(FPageColumn, &PageColumn::siteChosen, this, [this](int site) {
        const BaseSettings &settings = FController->settings();
        Guarded(this, [&] { openSite(site == 1 ? settings.docs1Address() : settings.docs2Address()); });
    });
    updateHistoryActions();
}

void TfMain::connectReader(ReaderPane *reader)
{
    reader->pageTitle = [this](const QString &page) { return FSidebar->titleOfPage(page); };
    reader->setContextActions({FActions->action(QStringLiteral("actBack")), FActions->action(QStringLiteral("actForward")),
                               nullptr, FActions->action(QStringLiteral("actFind")),
                               FActions->action(QStringLiteral("actPrint")), nullptr,
                               FActions->action(QStringLiteral("actEditArticle"))});
    if (FReader)
        reader->view()->setZoomPercent(FReader->view()->zoomPercent());
    auto inFront = [this, reader] { return reader == FReader; };
    connect(reader, &ReaderPane::historyChanged, this, [this, inFront] {
        if (inFront())
            updateHistoryActions();
    });
    // Back walked past the page the results were opened from: the tree shows the category again.
    connect(reader, &ReaderPane::historyWalked, this, [this, inFront] {
        if (inFront() && FSidebar->searchMode() && FResultsFrom >= 0 && FReader->history().size() <= FResultsFrom)
            FSidebar->leaveResults();
    });
    connect(reader, &ReaderPane::pageShown, this, [this, reader, inFront](const QString &page) {
        FPageColumn->setReaderTitle(reader, FSidebar->titleOfPage(page));
        if (inFront())
            FSidebar->markShownPage(page);
    });
    connect(reader, &ReaderPane::pageStateChanged, this, [this, inFront](bool shown) {
        if (!inFront())
            return;
        for (const char *name : {"actPrint", "actSavePdf", "actAddBookmark", "actEditArticle"})
            FActions->action(QString::fromLatin1(name))->setEnabled(shown);
    });
    connect(reader, &ReaderPane::linkHovered, this, [this](const QString &address) {
        if (address.isEmpty())
            Status->clearMessage();
        else
            Status->showMessage(address);
    });
    connect(reader, &ReaderPane::message, this, [this](const QString &text) { Status->showMessage(text); });
    connect(reader, &ReaderPane::zoomChanged, this, [this, inFront](int percent) {
        if (!inFront())
            return;
        FZoomPanel->setText(QStringLiteral("Масштаб: %1 %").arg(percent));
        FZoomPanel->setVisible(percent != 100);
    });
    connect(reader, &ReaderPane::sideButtonPressed, this, [this](bool back) {
        FActions->action(back ? QStringLiteral("actBack") : QStringLiteral("actForward"))->trigger();
    });
    connect(reader, &ReaderPane::escapeWithNothingOpen, this, [this] {
        if (FFullScreen->isActive())
            FActions->action(QStringLiteral("actFullScreen"))->trigger();
    });
    connect(reader, &ReaderPane::openInNewTab, this, [this](const QString &page) {
        FPageColumn->addReader(true)->navigate(page);
    });
}

// Another tab in front: the tree marks its page, Back and Forward walk its history, what acts on
// a page acts on its page.
void TfMain::showReader(ReaderPane *reader)
{
    FReader = reader;
    if (FArticleSaving)
        FArticleSaving->setView(reader->view());
    FResultsFrom = -1; // Back in search mode leaves the results, whichever tab showed them
    FSidebar->setHistoryMenus(reader->backList(), reader->forwardList());
    FSidebar->markShownPage(reader->shownPage());
    const bool shown = !reader->view()->currentLocalPath().isEmpty();
    for (const char *name : {"actPrint", "actSavePdf", "actAddBookmark", "actEditArticle"})
        FActions->action(QString::fromLatin1(name))->setEnabled(shown);
    const int zoom = reader->view()->zoomPercent();
    FZoomPanel->setText(QStringLiteral("Масштаб: %1 %").arg(zoom));
    FZoomPanel->setVisible(zoom != 100);
    updateHistoryActions();
}

void TfMain::connectController()
{
    connect(FController, &BaseController::searchStarted, this, [this] {
        delete FProgress;
        FProgress = NewSearchProgress(Status, statusText(), FSidebar->totalArticles());
    });
    connect(FController, &BaseController::searchProgress, this, [this](int pagesRead, int pagesToRead) {
        ShowSearchProgress(FProgress, pagesRead, pagesToRead);
    });
    connect(FController, &BaseController::searchFinished, this, &TfMain::searchFinished);
    connect(FController, &BaseController::searchCancelled, this, [this] {
        delete std::exchange(FProgress, nullptr);
        setStatusText(QStringLiteral("Поиск прерван."));
    });
    connect(FController, &BaseController::storeProgress, this, [this](BodyStore::State state, qint64 done, qint64 total) {
        const bool working = state == BodyStore::State::Building || state == BodyStore::State::Checking;
        const QString step = state == BodyStore::State::Building ? QStringLiteral("Подготовка поиска по тексту")
                                                                 : QStringLiteral("Проверка поиска по тексту");
        FStorePanel->setText(total > 0 ? QStringLiteral("%1: %2 %").arg(step).arg(qMin(done * 100 / total, qint64(99)))
                                       : step + QStringLiteral("…"));
        FStorePanel->setVisible(working);
    });
    connect(FController, &BaseController::articleFiled, this,
            [this](const QByteArray &category) { FLastFiledCategory = category; });
    // The article shown was filed anew (edited, or restored): it shows as it now is, where the
    // reader was in it.
    connect(FController, &BaseController::articlePageWritten, this, [this](const QString &page) {
        for (ReaderPane *reader : FPageColumn->readers()) {
            const QString shown = reader->view()->currentLocalPath();
            if (!shown.isEmpty() && QDir::cleanPath(QDir::fromNativeSeparators(shown)) == QDir::cleanPath(page))
                reader->reloadShownPage();
        }
    });
}

// Back is there while the tree shows the search's results (Back leaves them) or a page lies
// behind the one shown.
void TfMain::updateHistoryActions()
{
    const bool back = FSidebar->searchMode() || FReader->canGoBack();
    const bool forward = FReader->canGoForward();
    FSidebar->setBackEnabled(back);
    FSidebar->setForwardEnabled(forward);
    FActions->action(QStringLiteral("actBack"))->setEnabled(back);
    FActions->action(QStringLiteral("actForward"))->setEnabled(forward);
}

// In search mode Back walks back through the pages opened from the results, and leaves the
// results with the page they were opened from; with no page opened from them it leaves them.
void TfMain::btnBackClick()
{
    if (FSidebar->searchMode()) {
        if (FResultsFrom >= 0 && FReader->history().size() > FResultsFrom && FReader->canGoBack())
            FReader->goBackTo(1); // historyWalked leaves the results when it comes to that page
        else
            FSidebar->leaveResults();
        return;
    }
    if (FReader->canGoBack())
        FReader->goBackTo(1); // where the reader left it
}

QString TfMain::statusText() const
{
    return FStatusPanel->text();
}

void TfMain::setStatusText(const QString &text, const QString &toolTip)
{
    FStatusPanel->setText(text);
    FStatusPanel->setToolTip(toolTip);
}

bool TfMain::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (takeFolderDrop(event))
            return true;
        break;
    case QEvent::PaletteChange:
        if (MainMenu)
            MainMenu->setStyleSheet(MenuBarStyle(palette()));
        break;
    case QEvent::MouseButtonPress: {
        // The side buttons pressed where no control took them (the page view tells of its own).
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            FActions->action(button == Qt::BackButton ? QStringLiteral("actBack") : QStringLiteral("actForward"))->trigger();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

// ---- start and close ------------------------------------------------------------------------

// Each step reports its own failure, so a broken settings file or base never keeps the
// window from coming up with whatever could be loaded.
void TfMain::FormCreate()
{
    Guarded(this, [this] { ReadLastCategory(); });
    Guarded(this, [this] { LoadCategories(); });
    Guarded(this, [this] { FSidebar->showFirstCategoryAtFirstStart(); });
    Guarded(this, [this] { ShowCategory(); });
    Guarded(this, [this] { FReader->ExtractPageResources(); });
    FReader->restartHistory();
    Guarded(this, [this] { restorePlacement(); });
    Guarded(this, [this] { restoreTabs(); });
    const BaseSettings &settings = FController->settings();
    FPageColumn->setSites(HostOf(settings.docs1Address()), HostOf(settings.docs2Address()));
    layout()->activate(); // the controls stand in their places before the window is first shown
}

// An article in the editor that is not filed is left only when the author says so; a signal's
// close asks nobody (the editor keeps the article for the next run).
bool TfMain::LeaveUnfiledArticle()
{
    if (FLeaveAgreed || !FController->hasUnfiledArticle() || FController->isEndingBySignal())
        return true;
    FLeaveAgreed = askYesNo(QStringLiteral("Статья не добавлена в базу. Закрыть без сохранения?"));
    return FLeaveAgreed;
}

void TfMain::closeEvent(QCloseEvent *event)
{
    if (!FClosed && !LeaveUnfiledArticle()) {
        event->ignore();
        return;
    }
    CancelSearch(); // what it found is not shown any more
    if (!FClosed)
        FClosed = FormClose();
    event->accept();
}

// conf.ini is written once, with the category, the placement and the reader's settings; a base
// that cannot be written keeps them in the user's settings. Any other failure is reported in one
// message, but the window still closes: only what would have been remembered is lost.
bool TfMain::FormClose()
{
    // Where the reader was is the user's: kept also when conf.ini cannot be written.
    if (FController->holdsBase()) {
        Guarded(this, [this] {
            QVector<ReaderPlace> tabs;
            for (ReaderPane *reader : FPageColumn->readers())
                tabs << reader->placeShown();
            FController->readerState().setTabs(tabs, FPageColumn->currentIndex());
            FReader->rememberReadingPlace();
        });
    }
    // No conf.ini is left in a folder that holds no base, nor in one the base opened has gone from
    // (that is said, once).
    Guarded(this, [this] {
        FController->verifyBase();
        if (!FController->holdsBase())
            return;
        FController->settings().setLastCategory(FSidebar->currentCategory());
        savePlacement();
        FController->settings().save();
    });
    FReader->restartHistory();
    Guarded(this, [this] { FReader->DeletePageResources(); });
    return true;
}

// A placement from a bigger screen, or one saved under Wayland or at another scale, is fitted to
// the screen the window comes up on; a window of another copy at that very place is stepped past.
// Without a placement the window starts at the centre, where it stands now. The tree's width and
// the zoom are kept beside it.
void TfMain::restorePlacement()
{
    const std::optional<WindowPlacement> placement = FController->settings().placement();
    const QRect place = placement ? QRect(placement->frame.topLeft(), placement->frame.size().expandedTo(minimumSize()))
                                  : QRect(pos(), size());
    PlaceMainWindow(this, place, placement && placement->maximized, WindowNotes::DefaultFolder());
    if (const std::optional<int> treeWidth = FController->settings().treeWidth()) {
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        const int column = qMax(FSidebar->minimumWidth(), kTreeLeft + *treeWidth);
        splitter->setSizes({column, qMax(FPageColumn->minimumWidth(), total - column)});
    }
    if (const std::optional<int> zoom = FController->settings().zoom()) {
        const QSignalBlocker quiet(FReader->view());
        FReader->view()->setZoomPercent(*zoom);
    }
}

void TfMain::savePlacement()
{
    // Left and Top are those of the frame, as move() takes them back at the next start.
    FController->settings().setPlacement({NormalPlacement(this), isMaximized()});
    FController->settings().setTreeWidth(splitter->sizes().value(0) - kTreeLeft);
    FController->settings().setZoom(FReader->view()->zoomPercent());
}

// The tabs left open come back, each at its page and place; with one tab, the article last read.
void TfMain::restoreTabs()
{
    const QVector<ReaderPlace> tabs = FController->readerState().tabs();
    if (tabs.size() < 2) {
        FReader->resumeReading();
        return;
    }
    const int current = FController->readerState().currentTab();
    ReaderPane *first = FReader;
    for (int i = 0; i < tabs.size(); ++i) {
        ReaderPane *reader = i == 0 ? first : FPageColumn->addReader(false);
        if (PlacePageExists(programFolder(), tabs.at(i)))
            reader->OpenPlace(tabs.at(i));
    }
    FPageColumn->setCurrentIndex(current);
}

// ---- menus and links ------------------------------------------------------------------------

// Only web addresses are handed to the system browser: the addresses are settings, and a
// setting must never make the program start some other program or open a local file.
void TfMain::openSite(const QByteArray &address)
{
    const QUrl url(FromCp1251(address), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        throw StorageError(QStringLiteral("Адрес сайта «%1» в conf.ini не является адресом http или https.")
                               .arg(FromCp1251(address)));
    OpenWebAddress(this, url);
}

void TfMain::actAddBookmarkExecute()
{
    const QString title = FReader->addBookmark();
    if (!title.isEmpty())
        Status->showMessage(QStringLiteral("Закладка «%1» добавлена.").arg(title), kStatusMessageMs);
}

void TfMain::fillBookmarksMenu()
{
    QMenu *menu = FActions->menu(QStringLiteral("menuBookmarks"));
    QAction *organize = FActions->action(QStringLiteral("actOrganizeBookmarks"));
    menu->clear();
    menu->addActions({FActions->action(QStringLiteral("actAddBookmark")), organize});
    menu->addSeparator();
    if (FController->holdsBase())
        organize->setEnabled(!FController->readerState().bookmarks().isEmpty());
    FReader->fillBookmarksMenu(menu);
}

// The main window then shows what the base now holds: the category filed into last, or the one
// it showed.
void TfMain::showCategoryAfterEditing()
{
    const QByteArray category = FLastFiledCategory.isEmpty() ? FSidebar->currentCategory() : FLastFiledCategory;
    FLastFiledCategory.clear();
    ShowCategoryNamed(category);
}
