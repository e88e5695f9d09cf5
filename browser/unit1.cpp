#include "browser/unit1.h"

#include "about/uabout.h"
#include "authoring/umain.h"
#include "browser/basefolder.h"
#include "browser/errorbox.h"
#include "browser/findbar.h"
#include "browser/foundpage.h"
#include "browser/pageview.h"
#include "browser/weblinks.h"
#include "browser/windowlook.h"
#include "resources/resources.h"
#include "search/usearch.h"
#include "storage/basefile.h"
#include "storage/basepath.h"
#include "storage/codepage.h"
#include "storage/errors.h"
#include "storage/inifile.h"
#include "storage/leftovers.h"
#include "storage/listing.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrinter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

TfMain *fMain = nullptr;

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
const QByteArray kDefaultPagePath = QByteArrayLiteral("Articles\\template.html");
const QByteArray kPlacementSection = QByteArrayLiteral("TfMain");
// Bumped when the meaning of the placement keys changes; older placements are then ignored.
const QByteArray kPlacementVersion = QByteArrayLiteral("1");

// Web sites: settings in conf.ini [Links], with these defaults.
const QByteArray kLinksSection = QByteArrayLiteral("Links");
const QByteArray kNewsKey = QByteArrayLiteral("News");
const QByteArray kDocs1Key = QByteArrayLiteral("Docs1");
const QByteArray kDocs2Key = QByteArrayLiteral("Docs2");
const QByteArray kNewsDefault = QByteArrayLiteral("http://mobirum.example/");
const QByteArray kDocs1Default = QByteArrayLiteral("http://sotik.example/");
const QByteArray kDocs2Default = QByteArrayLiteral("http://gsmfaq.example/");

QIcon img(int index)
{
    return QIcon(Res::imgPath(index));
}

int CountPages(const QString &programFolder)
{
    return CountFiles(ResolveInBase(programFolder, QStringLiteral("Articles/")), QStringLiteral("*.html"),
                      true);
}

QString HostOf(const QByteArray &address)
{
    const QUrl url(FromCp1251(address));
    return url.host().isEmpty() ? FromCp1251(address) : url.host();
}

} // namespace

TfMain::TfMain(const QString &programFolder, QWidget *parent)
    : QWidget(parent), FProgramFolder(WithTrailingSlash(programFolder))
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Мобирум shell v1.07 final"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    UseWindowFont(this);
    // The walk over every page of a large base takes as long as making the controls, so both go
    // on at once; LoadCategories takes the count.
    FPageCountAtStart = std::async(std::launch::async, CountPages, FProgramFolder);
    createControls();
    createMenu();
    setMinimumSize(kMinClientWidth, kMinClientHeight);
    resize(kClientWidth, kClientHeight);
    CentreOnScreen(this);
    FormCreate();
    // The mouse's back button, wherever in the window it is pressed.
    qApp->installEventFilter(this);
}

TfMain::~TfMain()
{
    // Hiding the children on destruction moves the focus, and the drop-down would report a pick.
    cbSec->disconnect(this);
    cbSec->lineEdit()->disconnect(this);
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

    tree = new QTreeWidget(pnlTree);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderHidden(true);
    tree->setIndentation(19);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setIconSize(QSize(16, 16));
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    connect(tree, &QTreeWidget::itemClicked, this, [this] { Guarded(this, [this] { treeClick(); }); });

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
        link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    pnlText = new QFrame(pnlMain);
    pnlText->setObjectName(QStringLiteral("pnlText"));
    pnlText->setFrameShape(QFrame::Panel);
    pnlText->setFrameShadow(QFrame::Sunken);
    auto *textLayout = new QVBoxLayout(pnlText);
    textLayout->setContentsMargins(1, 1, 1, 1);
    textLayout->setSpacing(0);
    text = new PageView(pnlText);
    text->setObjectName(QStringLiteral("text"));
    textLayout->addWidget(text, 1);
    findBar = new FindBar(text, pnlText);
    textLayout->addWidget(findBar);
    text->beforeNavigate = [this](const QString &address) {
        Guarded(this, [this, &address] { textBeforeNavigate2(address); });
    };
    text->openWebAddress = [this](const QUrl &address) { OpenWebAddress(this, address); };
    tmenu = new QMenu(this);
    tmenu->setObjectName(QStringLiteral("tmenu"));

    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    FStatusPanel = new QLabel(Status);
    FStatusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    Status->addWidget(FStatusPanel, 1);

    pnlTree->installEventFilter(this);
    pnlPage->installEventFilter(this);
}

void TfMain::createMenu()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setNativeMenuBar(false);
    MainMenu->setFont(ClassicFont(font(), QStringLiteral("Tahoma"), 11));
    MainMenu->setStyleSheet(QStringLiteral(
        "QMenuBar { border: 1px solid palette(mid); }"
        "QMenuBar::item { padding: 4px 8px; margin: 0px; }"
        "QMenuBar::item:selected { background: rgb(242, 242, 242); }"));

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
    addAction(service, Action6, "Action6", QStringLiteral("&Открыть базу…"), Res::ImgCategory,
              &TfMain::Action6Execute);
    addAction(service, Action5, "Action5", QStringLiteral("&Добавить статью..."), Res::ImgAddArticle,
              &TfMain::Action5Execute);
    addAction(service, Action1, "Action1", QStringLiteral("&Новости проекта"), Res::ImgNews,
              &TfMain::Action1Execute);
    service->addSeparator();
    addAction(service, Action2, "Action2", QStringLiteral("В&ыход"), Res::ImgExit, &TfMain::Action2Execute);
    // Not QKeySequence::Quit: a platform with the Windows key scheme (the offscreen one, say)
    // gives it no keys at all.
    Action2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QWidget::addAction(Action2); // the shortcut works wherever the focus is in the window

    QMenu *search = MainMenu->addMenu(QStringLiteral("&Поиск"));
    search->setObjectName(QStringLiteral("menuSearch"));
    addAction(search, Action4, "Action4", QStringLiteral("&Найти в базе..."), Res::ImgSearch,
              &TfMain::Action4Execute);
    Action4->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    QWidget::addAction(Action4);

    createPageMenu();

    QMenu *help = MainMenu->addMenu(QStringLiteral("Спр&авка"));
    help->setObjectName(QStringLiteral("menuHelp"));
    addAction(help, Action3, "Action3", QStringLiteral("&О программе..."), Res::ImgAbout,
              &TfMain::Action3Execute);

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
// both ways. The splitter between the two columns runs from under the menu to the status line;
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
    cbSec->setGeometry(8, 48 - kMenuHeight, w - 8 - 32, 21);
    btnBack->setGeometry(w - 25, 48 - kMenuHeight, 25, 21);
    tree->setGeometry(kTreeLeft, 72 - kMenuHeight, w - kTreeLeft, h - (72 - kMenuHeight) - 7);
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
    if (goBackByMouse(watched, event))
        return true;
    if (event->type() == QEvent::Resize) {
        if (watched == pnlTree)
            layoutTreeColumn();
        else if (watched == pnlPage)
            layoutPageColumn();
    }
    if (watched == btnBack && event->type() == QEvent::EnabledChange && actBack)
        actBack->setEnabled(btnBack->isEnabled());
    if (watched == tree->viewport() && event->type() == QEvent::ToolTip && showFoundPageToolTip(event))
        return true;
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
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
    FLeftoverSweep = std::async(std::launch::async, [folder = FProgramFolder] {
        return RemoveWriterLeftovers(folder); // never fails
    });
    Guarded(this, [this] { LoadCategories(); });
    Guarded(this, [this] { ShowCategory(); });
    Guarded(this, [this] { ExtractPageResources(); });
    FHistory.clear();
    Guarded(this, [this] { restorePlacement(); });
    Guarded(this, [this] { restoreReaderSettings(); });

    Guarded(this, [&] {
        const IniReader conf(confFile());
        lblLink1->setText(HostOf(conf.readString(kLinksSection, kDocs1Key, kDocs1Default)));
        lblLink2->setText(HostOf(conf.readString(kLinksSection, kDocs2Key, kDocs2Default)));
    });
    layoutControls();
}

void TfMain::closeEvent(QCloseEvent *event)
{
    CancelSearch(); // its wait ends, and it leaves the window as it was
    if (!FClosed)
        FClosed = FormClose();
    event->accept();
}

// A settings file that cannot be written is reported, but the window still closes: otherwise a
// read-only program folder would leave a window that can never be closed. Only the remembered
// category and placement are lost. Both go to conf.ini, so one message tells of its failure.
bool TfMain::FormClose()
{
    std::exception_ptr failure;
    // No conf.ini is left in a folder that holds no base.
    const bool holdsBase = HoldsBase(FProgramFolder);
    for (void (TfMain::*step)() : {&TfMain::WriteLastCategory, &TfMain::savePlacement}) {
        if (!holdsBase)
            break;
        try {
            (this->*step)();
        } catch (const std::exception &) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        Guarded(this, [&failure] { std::rethrow_exception(failure); });
    FCategories.clear();
    FArticleTitles.clear();
    FHistory.clear();
    FFoundFiles.clear();
    Guarded(this, [this] { DeletePageResources(); });
    return true;
}

// conf.ini under the spelling it has on disk (CONF.INI on old copies), so that a write never
// makes a second one beside it.
QString TfMain::confFile() const
{
    return ResolveInBase(FProgramFolder, QStringLiteral("conf.ini"));
}

// The name read may differ from the category's file in letter case (typed by hand, or from a
// copy in which the name was changed): it stands for that category, under the file's own name.
void TfMain::ReadLastCategory()
{
    const QString confPath = confFile();
    FCurrentCategory = kNotFound;
    if (PathExists(confPath) && !IsRegularFile(confPath))
        ReadRegularFile(confPath); // says why it is no settings file: a folder, a FIFO, a dangling link
    FCurrentCategory = ExistingCategoryName(
        FProgramFolder,
        IniFile(confPath).readString(QByteArrayLiteral("DB"), QByteArrayLiteral("last"), kNotFound));
}

// conf.ini may be a link a base was shipped with; one that leads out of the program folder is
// not written through.
static IniFile ConfForWriting(const QString &programFolder, const QString &path)
{
    CheckInsideBase(programFolder, path);
    return IniFile(path);
}

void TfMain::WriteLastCategory()
{
    ConfForWriting(FProgramFolder, confFile())
        .writeString(QByteArrayLiteral("DB"), QByteArrayLiteral("last"), FCurrentCategory);
}

void TfMain::restorePlacement()
{
    const IniReader conf(confFile());
    auto number = [&conf](const char *key, bool &ok) {
        return conf.readString(kPlacementSection, QByteArray(key), QByteArray()).toInt(&ok);
    };
    if (conf.readString(kPlacementSection, QByteArrayLiteral("Version"), QByteArray()) != kPlacementVersion)
        return;
    bool okLeft = false, okTop = false, okWidth = false, okHeight = false, okState = false;
    const QRect stored(number("Left", okLeft), number("Top", okTop), number("Width", okWidth),
                       number("Height", okHeight));
    const int state = number("State", okState);
    if (!(okLeft && okTop && okWidth && okHeight))
        return;
    const QSize size = stored.size().expandedTo(minimumSize());
    resize(size);
    // A placement from a screen that is no longer there would hide the window: keep it centred.
    if (const QScreen *screen = this->screen();
        screen && screen->availableVirtualGeometry().intersects(QRect(stored.topLeft(), size)))
        move(stored.topLeft());
    if (okState && state == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfMain::savePlacement()
{
    IniFile conf = ConfForWriting(FProgramFolder, confFile());
    // Left and Top are those of the frame, as move() takes them back at the next start.
    const QPoint frameOffset = geometry().topLeft() - pos();
    const QRect placed = isMaximized() ? normalGeometry().translated(-frameOffset) : QRect(pos(), size());
    auto write = [&conf](const char *key, int value) {
        conf.writeString(kPlacementSection, QByteArray(key), QByteArray::number(value));
    };
    conf.writeString(kPlacementSection, QByteArrayLiteral("Version"), kPlacementVersion);
    write("Left", placed.left());
    write("Top", placed.top());
    write("Width", placed.width());
    write("Height", placed.height());
    write("State", isMaximized() ? 2 : 0);
    saveReaderSettings(); // one failure, one message: the same file
}

// ---- categories and the tree ----------------------------------------------------------------

void TfMain::LoadCategories()
{
    cbSec->clear();
    cbSec->setEditText(FromCp1251(FCurrentCategory));
    FCategories.clear();
    BasePathResolver base(FProgramFolder);
    ListFiles(base.inBase(QStringLiteral("Category/")), QStringLiteral("*.*"), FCategories);

    FTotalArticles = FPageCountAtStart.valid() ? FPageCountAtStart.get() : CountPages(FProgramFolder);

    for (const QByteArray &category : std::as_const(FCategories))
        cbSec->addItem(FromCp1251(category));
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

void TfMain::LoadCategory(const QByteArray &Name)
{
    FArticleTitles.clear();
    FArticleCount = 0;
    const QString file = ExistingCategoryFile(FProgramFolder, Name);
    if (file.isEmpty())
        return;

    LineList lines;
    lines.loadFromFile(file);
    QByteArray title;
    for (const QByteArray &line : lines.lines()) {
        if (TitleOfLine(line, title))
            FArticleTitles.append(title);
    }
    FArticleCount = int(FArticleTitles.size());
    setStatusText(QStringLiteral("Категорий: %1; Статей в категории: %2; Всего статей: %3.")
                      .arg(FCategoryCount)
                      .arg(FArticleCount)
                      .arg(FTotalArticles));
}

void TfMain::FillTree()
{
    tree->clear();
    tree->setUpdatesEnabled(false);
    auto endUpdate = qScopeGuard([this] { tree->setUpdatesEnabled(true); });

    auto *root = new QTreeWidgetItem(tree, {FromCp1251(FCurrentCategory)});
    root->setIcon(0, img(Res::ImgCategory));

    FArticlePaths.clear();
    FArticlePaths.reserve(FArticleCount);
    const QString file = ExistingCategoryFile(FProgramFolder, FCurrentCategory);
    if (FArticleCount > 0 && !file.isEmpty()) {
        const IniReader ini(file); // read once: a category may hold thousands of titles
        for (const QByteArray &title : std::as_const(FArticleTitles))
            FArticlePaths.append(FromCp1251(ini.readString(title, QByteArrayLiteral("path"), kDefaultPagePath)));
    }

    const QIcon articleIcon = img(Res::ImgArticle);
    QList<QTreeWidgetItem *> children;
    children.reserve(FArticleCount);
    for (const QByteArray &title : std::as_const(FArticleTitles)) {
        const QString text = FromCp1251(title);
        auto *child = new QTreeWidgetItem({text});
        child->setIcon(0, articleIcon);
        child->setToolTip(0, text); // long titles do not fit the narrow tree
        children.append(child);
    }
    root->addChildren(children);
    root->setExpanded(true);
}

void TfMain::ShowCategory()
{
    LoadCategory(FCurrentCategory);
    FillTree();
    if (FArticleCount > 0)
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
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
    cbSec->setEditText(FromCp1251(FCurrentCategory));
}

// The list's current item follows the shown category too: were they to differ, leaving the
// drop-down would count as picking the item its text names.
void TfMain::showCurrentCategoryInDropDown()
{
    cbSec->setCurrentIndex(int(FCategories.indexOf(FCurrentCategory)));
    cbSec->setEditText(FromCp1251(FCurrentCategory));
}

void TfMain::treeClick()
{
    if (!FSearchMode) {
        FHistory.clear();
        btnBack->setEnabled(false);
    }
    const QTreeWidgetItem *root = tree->topLevelItem(0);
    QTreeWidgetItem *selected = tree->currentItem();
    if (FArticlePaths.isEmpty() || !root || root->childCount() == 0 || !selected)
        return;
    // The root stands first among its own siblings, so a click on it opens the first article.
    const QTreeWidgetItem *parent = selected->parent();
    const int index = parent ? parent->indexOfChild(selected) : 0;
    if (index < 0 || index >= FArticlePaths.size())
        return;
    const QString &path = FArticlePaths.at(index);
    if (FSearchMode)
        openFoundPage(path);
    else
        navigate(ResolveBasePath(FProgramFolder, NativeBasePath(FProgramFolder, path)));
}

// ---- menu and links -------------------------------------------------------------------------

// Only web addresses are handed to the system browser: the addresses are settings, and a
// setting must never make the program start some other program or open a local file.
void TfMain::openSite(const QByteArray &key, const QByteArray &defaultAddress)
{
    const QByteArray address = IniFile(confFile()).readString(kLinksSection, key, defaultAddress);
    const QUrl url(FromCp1251(address), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        throw StorageError(QStringLiteral("Адрес сайта «%1» в conf.ini не является адресом http или https.")
                               .arg(FromCp1251(address)));
    OpenWebAddress(this, url);
}

void TfMain::Action1Execute()
{
    openSite(kNewsKey, kNewsDefault);
}

void TfMain::lblLink1Click()
{
    openSite(kDocs1Key, kDocs1Default);
}

void TfMain::lblLink2Click()
{
    openSite(kDocs2Key, kDocs2Default);
}

void TfMain::Action2Execute()
{
    close();
}

void TfMain::Action3Execute()
{
    if (fAbout)
        fAbout->exec();
}

void TfMain::Action4Execute()
{
    if (fSearch)
        fSearch->exec();
}

void TfMain::Action5Execute()
{
    if (fAdd)
        fAdd->exec();
}
