#include "browser/unit1.h"

#include "browser/articletree.h"
#include "browser/replaced.h"
#include "resources/resources.h"
#include "core/articlemodel.h"
#include "core/basecontroller.h"
#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "index/foundpage.h"
#include "format/inifile.h"
#include "format/categoryfile.h"
#include "basefs/listing.h"
#include "browser/titleindexfield.h"
#include "core/windownotes.h"
#include "widgets/messagebox.h"
#include "widgets/findbar.h"
#include "widgets/pageview.h"
#include "widgets/placement.h"
#include "widgets/themecolours.h"
#include "widgets/weblinks.h"
#include "widgets/windowlook.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

// Sizes of the window's client area; the outer sizes of the classic layout (680 x 461, at least
// 610 x 300) include a frame of 8 x 34 pixels that the window system adds here.
constexpr int kClientWidth = 672;
constexpr int kClientHeight = 427;
constexpr int kMinClientWidth = 602;
constexpr int kMinClientHeight = 266;
constexpr int kMenuHeight = 27;
constexpr int kStatusHeight = 19;
// The tree's column starts as wide as the classic layout has it: the tree 185 pixels wide from
// 8 pixels in, and 7 pixels of room before the page panel, where the splitter's handle is.
constexpr int kTreeLeft = 8;
constexpr int kTreeWidth = 185;
constexpr int kSplitterHandle = 7;
constexpr int kMinTreeColumn = 120;
constexpr int kMinPageColumn = 250;

const QByteArray kNotFound = QByteArrayLiteral("<not found>");

QIcon img(int index)
{
    return QIcon(Res::imgPath(index));
}

QString HostOf(const QByteArray &address)
{
    const QUrl url(FromCp1251(address));
    return url.host().isEmpty() ? FromCp1251(address) : url.host();
}

// A click on a site link, or Enter or Space while it has the keyboard; a key held down opens the
// site once, not once for each repeat.
bool ActivatesLink(const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *press = static_cast<const QKeyEvent *>(event);
    const int key = press->key();
    return !press->isAutoRepeat() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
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

} // namespace

TfMain::TfMain(BaseController *controller, QWidget *parent) : QWidget(parent), FController(controller)
{
    setObjectName(QStringLiteral("fMain"));
    showBaseInCaption();
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    UseWindowFont(this);
    askYesNo = [this](const QString &question) { return AskYesNo(this, question); };
    createControls();
    createMenu();
    setMinimumSize(kMinClientWidth, kMinClientHeight);
    resize(kClientWidth, kClientHeight);
    CentreOnScreen(this);
    FormCreate();
    describeControls();
    connect(FController, &BaseController::searchStarted, this, &TfMain::searchStarted);
    connect(FController, &BaseController::searchProgress, this, &TfMain::showSearchProgress);
    connect(FController, &BaseController::searchFinished, this, &TfMain::searchFinished);
    connect(FController, &BaseController::searchCancelled, this, &TfMain::searchCancelled);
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
    // The mouse's back button, wherever in the window it is pressed.
    qApp->installEventFilter(this);
}

// The children go after this window's own part: nothing they report on their way out (the
// drop-down's pick as the focus moves, the page view's last change of address) may reach it.
TfMain::~TfMain()
{
    qApp->removeEventFilter(this);
    for (QObject *reporter : std::initializer_list<QObject *>{cbSec, cbSec->lineEdit(), tree, pageView,
                                                               pageView->page(), FEditor}) {
        if (reporter)
            reporter->disconnect(this);
    }
}

const QString &TfMain::programFolder() const
{
    return FController->folder();
}

BaseSettings &TfMain::settings() const
{
    return FController->settings();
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

// ---- controls -------------------------------------------------------------------------------

void TfMain::createControls()
{
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(kSplitterHandle);
    splitter->setChildrenCollapsible(false);
    pnlTree = new QWidget(splitter);
    pnlTree->setObjectName(QStringLiteral("pnlTree"));
    pnlTree->setMinimumWidth(kMinTreeColumn);
    pnlPage = new QWidget(splitter);
    pnlPage->setObjectName(QStringLiteral("pnlPage"));
    pnlPage->setMinimumWidth(kMinPageColumn);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kTreeLeft + kTreeWidth, kClientWidth - kTreeLeft - kTreeWidth - kSplitterHandle});

    lblArt = new QLabel(QStringLiteral("&Категория:"), pnlTree);
    lblArt->setObjectName(QStringLiteral("lblArt"));

    cbSec = new QComboBox(pnlTree);
    cbSec->setObjectName(QStringLiteral("cbSec"));
    cbSec->setEditable(true);
    cbSec->setInsertPolicy(QComboBox::NoInsert);
    cbSec->setCompleter(nullptr);
    cbSec->setMaxVisibleItems(20);
    connect(cbSec, &QComboBox::activated, this, [this] { Guarded(this, [this] { cbSecClick(); }); });
    connect(cbSec->lineEdit(), &QLineEdit::textEdited, this, &TfMain::cbSecChange);
    lblArt->setBuddy(cbSec);

    btnBack = new QToolButton(pnlTree);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setAutoRaise(true);
    btnBack->setEnabled(false);
    btnBack->setToolTip(QStringLiteral("Назад (Alt+Влево)"));
    btnBack->installEventFilter(this);
    connect(btnBack, &QToolButton::clicked, this, [this] { Guarded(this, [this] { btnBackClick(); }); });

    FArticles = new ArticleListModel(this);
    tree = new ArticleTreeView(FArticles, pnlTree);
    tree->setObjectName(QStringLiteral("tree"));
    tree->installEventFilter(this);
    connect(tree, &QAbstractItemView::clicked, this, [this] { Guarded(this, [this] { treeClick(); }); });

    createTitleIndex();
    createForwardButton(); // its events go through the window's filter, which needs the tree

    pnlMain = new QFrame(pnlPage);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setFrameShape(QFrame::Panel);
    pnlMain->setFrameShadow(QFrame::Sunken);

    lblLink = new QLabel(QStringLiteral("Документация взята с сайтов"), pnlMain);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    lblLink->move(16, 8);
    lblLink1 = new QLabel(pnlMain);
    lblLink1->setObjectName(QStringLiteral("lblLink1"));
    lblLink2 = new QLabel(pnlMain);
    lblLink2->setObjectName(QStringLiteral("lblLink2"));
    for (QLabel *link : {lblLink1, lblLink2}) {
        ShowTextIn(link, QPalette::Link);
        QFont underlined = link->font();
        underlined.setUnderline(true);
        link->setFont(underlined);
        link->setCursor(Qt::PointingHandCursor);
        // Tab reaches the links, Enter or Space opens them; the frame shows which has the keyboard.
        link->setFocusPolicy(Qt::StrongFocus);
        link->setStyleSheet(QStringLiteral("QLabel { border: 1px solid transparent; }"
                                           "QLabel:focus { border: 1px dotted palette(highlight); }"));
        link->installEventFilter(this);
    }

    pnlText = new QFrame(pnlMain);
    pnlText->setObjectName(QStringLiteral("pnlText"));
    pnlText->setFrameShape(QFrame::Panel);
    pnlText->setFrameShadow(QFrame::Sunken);
    auto *textLayout = new QVBoxLayout(pnlText);
    textLayout->setContentsMargins(1, 1, 1, 1);
    textLayout->setSpacing(0);
    pageView = new PageView(pnlText);
    pageView->setObjectName(QStringLiteral("text"));
    textLayout->addWidget(pageView, 1);
    findBar = new FindBar(pageView, pnlText);
    textLayout->addWidget(findBar);
    pageView->beforeNavigate = [this](const QString &address) {
        Guarded(this, [this, &address] { textBeforeNavigate2(address); });
        pageShown(address);
    };
    pageView->openWebAddress = [this](const QUrl &address) { OpenWebAddress(this, address); };
    pageView->openWindowsPath = [this](const QString &link) {
        Guarded(this, [this, &link] { openWindowsLink(link); });
    };
    tmenu = new QMenu(this);
    tmenu->setObjectName(QStringLiteral("tmenu"));

    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    FStatusPanel = new QLabel(Status);
    FStatusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    Status->addWidget(FStatusPanel, 1);
    FStorePanel = new QLabel(Status);
    FStorePanel->setObjectName(QStringLiteral("StorePanel"));
    Status->addPermanentWidget(FStorePanel);
    FStorePanel->hide();

    pnlTree->installEventFilter(this);
    pnlPage->installEventFilter(this);
}

void TfMain::createMenu()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setNativeMenuBar(false);
    MainMenu->setFont(ClassicFont(font(), QStringLiteral("Tahoma"), 11));
    MainMenu->setStyleSheet(MenuBarStyle(palette()));

    auto addAction = [this](QMenu *menu, QAction *&action, const char *name, const QString &caption,
                            int picture, void (TfMain::*handler)()) {
        action = menu->addAction(img(picture), caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, handler] {
            Guarded(this, [this, handler] { (this->*handler)(); });
        });
    };

    // The captions are the classic ones; the underlined letters (Alt + letter) are additions.
    QMenu *service = MainMenu->addMenu(QStringLiteral("&Сервис"));
    service->setObjectName(QStringLiteral("menuService"));
    addAction(service, actOpenBase, "Action6", QStringLiteral("&Открыть базу…"), Res::ImgCategory,
              &TfMain::actOpenBaseExecute);
    actOpenBase->setShortcut(QKeySequence::Open);
    QWidget::addAction(actOpenBase);
    menuRecentBases = service->addMenu(QStringLiteral("Недавние &базы"));
    menuRecentBases->setObjectName(QStringLiteral("menuRecentBases"));
    connect(menuRecentBases, &QMenu::aboutToShow, this, [this] { Guarded(this, [this] { recentBasesShow(); }); });
    addAction(service, actCheckBase, "actCheckBase", QStringLiteral("&Проверка базы…"), Res::ImgSearch,
              &TfMain::actCheckBaseExecute);
    addAction(service, actWindowsCopy, "actWindowsCopy", QStringLiteral("&Сохранить копию для Windows…"),
              Res::ImgCategory, &TfMain::actWindowsCopyExecute);
    addAction(service, actAddArticle, "Action5", QStringLiteral("&Добавить статью..."), Res::ImgAddArticle,
              &TfMain::actAddArticleExecute);
    actAddArticle->setShortcut(QKeySequence::New);
    QWidget::addAction(actAddArticle);
    addAction(service, actReplaced, "actReplaced", QStringLiteral("&Заменённые статьи…"), Res::ImgAddArticle,
              &TfMain::actReplacedExecute);
    addAction(service, actNews, "Action1", QStringLiteral("&Новости проекта"), Res::ImgNews,
              &TfMain::actNewsExecute);
    service->addSeparator();
    addAction(service, actExit, "Action2", QStringLiteral("В&ыход"), Res::ImgExit, &TfMain::actExitExecute);
    // Not QKeySequence::Quit: a platform with the Windows key scheme (the offscreen one, say)
    // gives it no keys at all.
    actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QWidget::addAction(actExit); // the shortcut works wherever the focus is in the window

    QMenu *search = MainMenu->addMenu(QStringLiteral("&Поиск"));
    search->setObjectName(QStringLiteral("menuSearch"));
    addAction(search, actSearch, "Action4", QStringLiteral("&Найти в базе..."), Res::ImgSearch,
              &TfMain::actSearchExecute);
    actSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    QWidget::addAction(actSearch);
    addIndexAction(search);

    createPageMenu();
    createBookmarksMenu();

    QMenu *help = MainMenu->addMenu(QStringLiteral("Спр&авка"));
    help->setObjectName(QStringLiteral("menuHelp"));
    addAction(help, actAbout, "Action3", QStringLiteral("&О программе..."), Res::ImgAbout,
              &TfMain::actAboutExecute);

    // F10 takes the keyboard into the menu, as Alt does.
    auto *menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("actMenuKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    connect(menuKey, &QAction::triggered, this, [this, service] { MainMenu->setActiveAction(service->menuAction()); });
    QWidget::addAction(menuKey);
}

void TfMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// The places of the classic layout, measured from the window's client area: the label at 8, 30,
// the drop-down at 8, 48, the tree at 8, 72 growing downwards, the page panel at 200, 32 growing
// both ways; the title index's field takes the tree's top, and the tree starts under it. The splitter between the two columns runs from under the menu to the status line;
// dragging it widens the tree, the drop-down and the page panel's column follow.
void TfMain::layoutControls()
{
    const int w = width();
    const int h = height();
    MainMenu->setGeometry(0, 0, w, kMenuHeight);
    splitter->setGeometry(0, kMenuHeight, w, h - kMenuHeight - kStatusHeight);
    Status->setGeometry(0, h - kStatusHeight, w, kStatusHeight);
}

void TfMain::layoutTreeColumn()
{
    const int w = pnlTree->width();
    const int h = pnlTree->height();
    lblArt->move(8, 30 - kMenuHeight);
    lblArt->adjustSize();
    cbSec->setGeometry(8, 48 - kMenuHeight, w - 8 - 57, 21);
    btnBack->setGeometry(w - 50, 48 - kMenuHeight, 25, 21);
    btnForward->setGeometry(w - 25, 48 - kMenuHeight, 25, 21);
    eIndex->setGeometry(kTreeLeft, 72 - kMenuHeight, w - kTreeLeft, 21);
    const int treeTop = 72 - kMenuHeight + 21 + 4;
    tree->setGeometry(kTreeLeft, treeTop, w - kTreeLeft, h - treeTop - 7);
}

void TfMain::layoutPageColumn()
{
    const int w = pnlPage->width();
    const int h = pnlPage->height();
    pnlMain->setGeometry(0, 32 - kMenuHeight, w - 8, h - (32 - kMenuHeight) - 7);
    // The classic places assume the classic font; a wider font pushes the links right.
    lblLink->adjustSize();
    lblLink1->adjustSize();
    lblLink2->adjustSize();
    lblLink1->move(qMax(176, lblLink->geometry().right() + 6), 8);
    lblLink2->move(qMax(256, lblLink1->geometry().right() + 8), 8);
    pnlText->setGeometry(8, 24, pnlMain->width() - 16, pnlMain->height() - 32);
}

bool TfMain::eventFilter(QObject *watched, QEvent *event)
{
    if (goBackByMouse(watched, event) || takeFolderDrop(watched, event))
        return true;
    if (event->type() == QEvent::Resize) {
        if (watched == pnlTree)
            layoutTreeColumn();
        else if (watched == pnlPage)
            layoutPageColumn();
    }
    if (watched == btnBack && event->type() == QEvent::EnabledChange && actBack)
        actBack->setEnabled(btnBack->isEnabled());
    if (watched == btnForward && event->type() == QEvent::EnabledChange && actForward)
        actForward->setEnabled(btnForward->isEnabled());
    if (watched == this && event->type() == QEvent::PaletteChange)
        MainMenu->setStyleSheet(MenuBarStyle(palette()));
    if (ActivatesLink(event)) {
        if (watched == lblLink1) {
            Guarded(this, [this] { lblLink1Click(); });
            return true;
        }
        if (watched == lblLink2) {
            Guarded(this, [this] { lblLink2Click(); });
            return true;
        }
    }
    if (watched == tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded(this, [this] { treeClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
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

// ---- start and close ------------------------------------------------------------------------

// Each step reports its own failure, so a broken settings file or base never keeps the
// window from coming up with whatever could be loaded.
void TfMain::FormCreate()
{
    Guarded(this, [this] { ReadLastCategory(); });
    Guarded(this, [this] { LoadCategories(); });
    Guarded(this, [this] { showFirstCategoryAtFirstStart(); });
    Guarded(this, [this] { ShowCategory(); });
    Guarded(this, [this] { ExtractPageResources(); });
    FHistory.clear();
    Guarded(this, [this] { restorePlacement(); });
    Guarded(this, [this] { restoreReaderSettings(); });
    Guarded(this, [this] { resumeReading(); });

    lblLink1->setText(HostOf(settings().docs1Address()));
    lblLink2->setText(HostOf(settings().docs2Address()));
    layoutControls();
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
    if (FController->holdsBase())
        Guarded(this, [this] { rememberReadingPlace(); });
    // No conf.ini is left in a folder that holds no base, nor in one the base opened has gone from
    // (that is said, once).
    Guarded(this, [this] {
        FController->verifyBase();
        if (!FController->holdsBase())
            return;
        settings().setLastCategory(FCurrentCategory);
        savePlacement();
        settings().save();
    });
    FCategories.clear();
    FArticleTitles.clear();
    FHistory.clear();
    FFoundFiles.clear();
    Guarded(this, [this] { DeletePageResources(); });
    return true;
}

// The name read may differ from the category's file in letter case (typed by hand, or from a
// copy in which the name was changed): it stands for that category, under the file's own name.
void TfMain::ReadLastCategory()
{
    FCurrentCategory = kNotFound;
    settings().load();
    FCurrentCategory = ExistingCategoryName(programFolder(), settings().lastCategory());
}

// A placement from a bigger screen, or one saved under Wayland or at another scale, is fitted to
// the screen the window comes up on; a window of another copy at that very place is stepped past.
// Without a placement the window starts at the centre, where it stands now.
void TfMain::restorePlacement()
{
    const std::optional<WindowPlacement> placement = settings().placement();
    const QRect place = placement ? QRect(placement->frame.topLeft(), placement->frame.size().expandedTo(minimumSize()))
                                  : QRect(pos(), size());
    PlaceMainWindow(this, place, placement && placement->maximized, WindowNotes::DefaultFolder());
}

void TfMain::savePlacement()
{
    // Left and Top are those of the frame, as move() takes them back at the next start.
    settings().setPlacement({NormalPlacement(this), isMaximized()});
    saveReaderSettings();
}

// ---- categories and the tree ----------------------------------------------------------------

void TfMain::LoadCategories()
{
    cbSec->clear();
    cbSec->setEditText(ShownCategoryName(programFolder(), FCurrentCategory));
    FCategories.clear();
    BasePathResolver base(programFolder());
    ListFiles(base.inBase(BaseLayout::Categories), QStringLiteral("*.*"), FCategories);

    FTotalArticles = FController->countPages();

    for (const QByteArray &category : std::as_const(FCategories))
        cbSec->addItem(ShownCategoryName(programFolder(), category));
    fitListToLongestName();
    showCurrentCategoryInDropDown();
    FCategoryCount = int(FCategories.size());
}

// A name that cannot be a file of Category/ (a path, "..", the default "<not found>" with no
// file behind it) is an empty category: nothing outside the base is ever read for it.
static QString ExistingCategoryFile(const QString &programFolder, const QByteArray &name)
{
    if (!IsPlainFileName(FileNameFromCp1251(name)))
        return QString();
    const QString path = ResolveCategoryFile(programFolder, name);
    return IsRegularFile(path) ? path : QString();
}

// No conf.ini yet, or none that names a category: the first category of the list is shown, not
// an empty tree under "<not found>".
void TfMain::showFirstCategoryAtFirstStart()
{
    if (FCurrentCategory != kNotFound || !ExistingCategoryFile(programFolder(), FCurrentCategory).isEmpty())
        return;
    for (const QByteArray &category : std::as_const(FCategories)) {
        if (!ExistingCategoryFile(programFolder(), category).isEmpty()) {
            FCurrentCategory = category;
            showCurrentCategoryInDropDown();
            return;
        }
    }
}

void TfMain::LoadCategory(const QByteArray &Name)
{
    FArticleTitles.clear();
    FArticleCount = 0;
    auto showCounts = qScopeGuard([this] {
        setStatusText(QStringLiteral("Категорий: %1; Статей в категории: %2; Всего статей: %3.")
                          .arg(FCategoryCount)
                          .arg(FArticleCount)
                          .arg(FTotalArticles));
    });
    const QString file = ExistingCategoryFile(programFolder(), Name);
    if (file.isEmpty()) {
        // A category with no file says so in place of its counts (the tree is empty: the counts
        // of the one shown before must not stay); one whose file is a folder or a FIFO has 0.
        const QString shown = FromCp1251(Name);
        if (!IsPlainFileName(FileNameFromCp1251(Name)) && Name != kNotFound) {
            showCounts.dismiss();
            setStatusText(QStringLiteral("Категорий: %1; категорию «%2» не показать: такого имени у файла категории "
                                         "быть не может.")
                              .arg(FCategoryCount)
                              .arg(shown));
        } else if (Name != kNotFound && !PathExists(ResolveCategoryFile(programFolder(), Name))) {
            showCounts.dismiss();
            setStatusText(QStringLiteral("Категорий: %1; категории «%2» нет.").arg(FCategoryCount).arg(shown));
        }
        return;
    }

    FArticleTitles = ReadCategoryTitles(file); // read in pieces: a category may be very large
    FArticleCount = int(FArticleTitles.size());
}

void TfMain::FillTree()
{
    const QString file = FArticleCount > 0 ? ExistingCategoryFile(programFolder(), FCurrentCategory) : QString();
    FArticles->showCategory(programFolder(), FCurrentCategory, file, FArticleTitles);
}

void TfMain::ShowCategory()
{
    FController->setShownCategory(FCurrentCategory);
    LoadCategory(FCurrentCategory);
    FillTree();
    // The keyboard starts from the first article; the tree marks the article shown, if it lists it.
    if (FArticleCount > 0)
        tree->selectionModel()->setCurrentIndex(FArticles->articleIndex(0), QItemSelectionModel::NoUpdate);
    markShownArticle();
    showBaseState();
}

void TfMain::ShowCategoryNamed(const QByteArray &Name)
{
    FCurrentCategory = Name;
    FSearchMode = false;
    LoadCategories();
    ShowCategory();
    btnBack->setEnabled(FHistory.size() > 1); // as after leaving the search results with Back
}

void TfMain::cbSecClick()
{
    const int index = cbSec->currentIndex();
    if (index < 0 || index >= FCategories.size())
        return;
    FCurrentCategory = FCategories.at(index);
    ShowCategory();
    showCurrentCategoryInDropDown();
    FHistory.clear();
    FSearchMode = false;
    btnBack->setEnabled(false); // nothing is left to go back to
    clearForward();
}

// The list opens wide enough for its longest name, however narrow the drop-down.
void TfMain::fitListToLongestName()
{
    QAbstractItemView *list = cbSec->view();
    int widest = 0;
    for (int i = 0; i < cbSec->count(); ++i)
        widest = qMax(widest, list->fontMetrics().horizontalAdvance(cbSec->itemText(i)));
    const int frame = 2 * list->frameWidth() + 16 + list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(widest + frame);
    list->setTextElideMode(Qt::ElideNone);
}

// Only picking from the list changes the category; typed text is put back at once.
void TfMain::cbSecChange()
{
    cbSec->setEditText(ShownCategoryName(programFolder(), FCurrentCategory));
}

// The list's current item follows the shown category too: were they to differ, leaving the
// drop-down would count as picking the item its text names.
void TfMain::showCurrentCategoryInDropDown()
{
    cbSec->setCurrentIndex(int(FCategories.indexOf(FCurrentCategory)));
    cbSec->setEditText(ShownCategoryName(programFolder(), FCurrentCategory));
}

void TfMain::treeClick()
{
    if (!FSearchMode) {
        FHistory.clear();
        btnBack->setEnabled(false);
        clearForward();
    }
    const QModelIndex selected = tree->currentIndex();
    if (FArticles->articleCount() == 0 || !selected.isValid())
        return;
    // The root stands first among its own siblings, so a click on it opens the first article.
    const QString path = FArticles->pagePath(selected.parent().isValid() ? selected.row() : 0);
    if (FSearchMode)
        openFoundPage(path);
    else
        navigate(path);
}

QStringList TfMain::articlePaths() const
{
    QStringList paths;
    for (int row = 0; row < FArticles->articleCount(); ++row) {
        try {
            paths << FArticles->pagePath(row);
        } catch (const StorageError &) {
            paths << QString();
        }
    }
    return paths;
}

// ---- menu and links -------------------------------------------------------------------------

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

void TfMain::actNewsExecute()
{
    openSite(settings().newsAddress());
}

void TfMain::lblLink1Click()
{
    openSite(settings().docs1Address());
}

void TfMain::lblLink2Click()
{
    openSite(settings().docs2Address());
}

void TfMain::actExitExecute()
{
    close();
}

void TfMain::actReplacedExecute()
{
    if (!FReplaced)
        FReplaced = new TfReplaced(FController, this);
    FReplaced->exec();
}

void TfMain::actAboutExecute()
{
    showDialog(FAbout);
}

void TfMain::actSearchExecute()
{
    showDialog(FSearch);
}

void TfMain::actAddArticleExecute()
{
    FLastFiledCategory.clear();
    showDialog(FEditor);
}

void TfMain::showDialog(QDialog *dialog)
{
    if (dialog)
        dialog->exec();
}

// The main window then shows what the base now holds: the category filed into last, or the one
// it showed.
void TfMain::showCategoryAfterEditing()
{
    const QByteArray category = FLastFiledCategory.isEmpty() ? FCurrentCategory : FLastFiledCategory;
    FLastFiledCategory.clear();
    ShowCategoryNamed(category);
}
