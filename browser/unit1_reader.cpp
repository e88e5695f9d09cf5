// The main window as a reader: the page menu and the page view's own context menu, Back from
// the keyboard and the mouse, find in the page, the phrase of a search result shown in its
// page, zoom, print and PDF, link addresses in the status line, and the tree's width.

#include "browser/unit1.h"

#include "core/basecontroller.h"
#include "format/basesettings.h"
#include "browser/articlesave.h"
#include "browser/categoryprint.h"
#include "widgets/filedialogs.h"
#include "widgets/messagebox.h"
#include "widgets/findbar.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolButton>
#include <QWebEnginePage>

namespace {

// The left splitter column is this much wider than the tree width kept in the settings: a kept 200
// gives a column of 208, and saving takes the 8 off again. Both ways must use the same number, or
// the tree would change its width with each save and restore.
constexpr int kTreeLeft = 8;
// Given to the zoom message alone; the other messages shown here have no time limit and stay until
// replaced or cleared.
constexpr int kStatusMessageMs = 3000;

} // namespace

// The buttons, MainMenu, tmenu, findBar, pageView, Status and FController are used here straight
// away, so they must exist before this runs. The actions come first, then the menus that hold
// them, then the page's signals.
void TfMain::createPageMenu()
{
    // Sets the member pointer it is given, so the menus below can use it. A handler gets the
    // window as its argument and captures nothing itself.
    auto add = [this](QAction *&action, const char *name, const QString &caption,
                      const QList<QKeySequence> &keys, auto handler) {
        action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        // The handler is captured by copy: it is a parameter of this lambda and is gone long
        // before the first trigger.
        connect(action, &QAction::triggered, this, [this, handler] { Guarded(this, [this, handler] { handler(this); }); });
        QWidget::addAction(action); // the shortcuts work wherever the focus is in the window
    };
    add(actBack, "actBack", QStringLiteral("&Назад"),
        {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Back)},
        [](TfMain *w) {
            // The button decides, asked again at the moment of the trigger, so a key pressed while
            // it is disabled does nothing.
            if (w->btnBack->isEnabled())
                w->btnBackClick();
        });
    actBack->setEnabled(btnBack->isEnabled());
    // Must stay ahead of the menus, which both take actForward.
    addForwardAction();
    add(actFind, "actFind", QStringLiteral("Найти на &странице..."), {QKeySequence::Find},
        [](TfMain *w) { w->findBar->open(); });
    add(actFindNext, "actFindNext", QStringLiteral("Найти &далее"), {QKeySequence(Qt::Key_F3)},
        [](TfMain *w) { w->findBar->findNext(); });
    add(actFindPrevious, "actFindPrevious", QStringLiteral("Найти &ранее"), {QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        [](TfMain *w) { w->findBar->findPrevious(); });
    // On many keyboards plus is Shift with the equals key, so Ctrl with = zooms in without Shift.
    add(actZoomIn, "actZoomIn", QStringLiteral("&Увеличить"),
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        [](TfMain *w) { w->pageView->zoomIn(); });
    add(actZoomOut, "actZoomOut", QStringLiteral("У&меньшить"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        [](TfMain *w) { w->pageView->zoomOut(); });
    add(actZoomReset, "actZoomReset", QStringLiteral("&Обычный размер"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
        [](TfMain *w) { w->pageView->setZoomPercent(100); });
    add(actPrint, "actPrint", QStringLiteral("&Печать..."), {QKeySequence::Print},
        [](TfMain *w) { w->actPrintExecute(); });
    add(actSavePdf, "actSavePdf", QStringLiteral("Сохранить как P&DF..."), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        [](TfMain *w) { w->actSavePdfExecute(); });
    add(actEditArticle, "actEditArticle", QStringLiteral("&Править статью…"), {QKeySequence(Qt::CTRL | Qt::Key_E)},
        [](TfMain *w) { w->actEditArticleExecute(); });

    menuPage = MainMenu->addMenu(QStringLiteral("С&траница"));
    menuPage->setObjectName(QStringLiteral("menuPage"));
    menuPage->addActions({actBack, actForward});
    menuPage->addSeparator();
    menuPage->addActions({actFind, actFindNext, actFindPrevious});
    menuPage->addSeparator();
    menuPage->addActions({actZoomIn, actZoomOut, actZoomReset});
    menuPage->addSeparator();
    menuPage->addActions({actPrint, actSavePdf});
    auto *categoryPrinting = new CategoryPrinting(FController, this);
    categoryPrinting->tell = [this](const QString &message) { Status->showMessage(message); };
    menuPage->addActions({categoryPrinting->action(), categoryPrinting->bookmarksAction()});
    auto *articleSaving = new ArticleSaving(FController, pageView, this);
    articleSaving->tell = categoryPrinting->tell;
    menuPage->addAction(articleSaving->action());
    menuPage->addSeparator();
    menuPage->addAction(actEditArticle);
    createRecentMenu();

    // Copying and selecting belong to the page alone: their keys are the engine's own, and the
    // menu only names them.
    actCopy = new QAction(QStringLiteral("&Копировать"), tmenu);
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setShortcut(QKeySequence::Copy);
    // With this context the key counts only while a widget holding the action has the focus, and
    // only tmenu holds it. With the default, window-wide context, Ctrl+C meant for another field
    // could be claimed for the page.
    actCopy->setShortcutContext(Qt::WidgetShortcut);
    connect(actCopy, &QAction::triggered, this, [this] { pageView->triggerPageAction(QWebEnginePage::Copy); });
    actSelectAll = new QAction(QStringLiteral("Выделить &всё"), tmenu);
    actSelectAll->setObjectName(QStringLiteral("actSelectAll"));
    actSelectAll->setShortcut(QKeySequence::SelectAll);
    actSelectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(actSelectAll, &QAction::triggered, this, [this] { pageView->triggerPageAction(QWebEnginePage::SelectAll); });
    // These are the same action objects as in menuPage, so enabling or disabling one shows in both
    // menus.
    tmenu->addActions({actBack, actForward});
    tmenu->addSeparator();
    tmenu->addActions({actCopy, actSelectAll});
    tmenu->addSeparator();
    tmenu->addActions({actFind, actPrint});
    tmenu->addSeparator();
    tmenu->addAction(actEditArticle);

    // Qt sends this signal only while the view's context menu policy is Qt::CustomContextMenu.
    connect(pageView, &QWidget::customContextMenuRequested, this, &TfMain::showPageMenu);
    connect(pageView, &QWebEngineView::loadFinished, this, &TfMain::pageLoaded);
    connect(pageView, &QWebEngineView::urlChanged, this, &TfMain::updatePageActions);
    // Tied to the page object the view has now, as is pdfPrintingFinished below; a view given
    // another page would need both connected again.
    connect(pageView->page(), &QWebEnginePage::linkHovered, this, &TfMain::showLinkAddress);
    connect(pageView, &PageView::zoomChanged, this, &TfMain::showZoom);
    connect(pageView, &PageView::escapePressed, findBar, [this] {
        if (findBar->isVisible())
            findBar->closeBar();
    });
    // The engine prints after print() has returned and needs the printer until this signal.
    // Dropping FPrinter here also lets actPrintExecute start the next job.
    connect(pageView, &QWebEngineView::printFinished, this, [this](bool ok) {
        FPrinter.reset();
        if (!ok)
            ShowFailure(this, QStringLiteral("Не удалось напечатать статью."));
    });
    // Reports for both ways to a PDF, SavePageAsPdf and the file branch of PrintPage.
    connect(pageView->page(), &QWebEnginePage::pdfPrintingFinished, this, [this](const QString &file, bool ok) {
        if (ok)
            Status->showMessage(QStringLiteral("Статья сохранена в файл %1").arg(QDir::toNativeSeparators(file)));
        else
            ShowFailure(this, QStringLiteral("Не удалось сохранить статью в файл %1.").arg(QDir::toNativeSeparators(file)));
    });
    // Sets the state for the time before the first page has loaded.
    updatePageActions();
}

void TfMain::showPageMenu(const QPoint &position)
{
    // Asked just before the menu opens, since the selection may have changed since the last time.
    actCopy->setEnabled(pageView->hasSelection());
    tmenu->popup(pageView->mapToGlobal(position));
}

void TfMain::updatePageActions()
{
    // An empty path means that no page of the local disk is shown, and there is nothing to print,
    // save, bookmark or edit.
    const bool shown = !pageView->currentLocalPath().isEmpty();
    actPrint->setEnabled(shown);
    actSavePdf->setEnabled(shown);
    // May still be null when this runs, unlike the actions createPageMenu makes itself.
    if (actAddBookmark)
        actAddBookmark->setEnabled(shown);
    actEditArticle->setEnabled(shown);
}

// The editor opens the shown article (its entry looked for in the category shown first).
void TfMain::actEditArticleExecute()
{
    const QString page = pageView->currentLocalPath();
    if (page.isEmpty())
        return;
    // In search mode the tree lists found pages and not a category, so an empty name is passed.
    FController->requestArticleEdit(page, FSearchMode ? QByteArray() : FCurrentCategory);
}

void TfMain::pageLoaded(bool ok)
{
    updatePageActions();
    // Only the page openFoundPage asked for gets the phrase. If another page finishes first, the
    // mark stays for the one awaited. The mark is cleared before the result is looked at, so a
    // failed load does not leave it for a later visit; that load goes on to the ordinary path
    // below.
    if (!FHighlightPage.isEmpty() && FHighlightPage == pageView->currentLocalPath()) {
        FHighlightPage.clear();
        if (ok) {
            // The base search compares letter case; the page shows what it found.
            findBar->showPhrase(FSearchPhrase, true);
            return;
        }
    }
    // Back, Forward or a remembered place: the reader's place wins over the first occurrence
    // the bar finds again.
    if (const std::optional<QPointF> place = pageView->placeReturnedTo())
        findBar->pageLoaded([this, at = *place] { pageView->scrollToPlace(at); });
    else
        findBar->pageLoaded();
}

void TfMain::openFoundPage(const QString &path)
{
    // Set before navigate, because pageLoaded compares it when the load ends. The path must be
    // spelt as currentLocalPath gives it: the comparison is exact.
    FHighlightPage = path;
    navigate(path);
}

// The back and forward buttons of a mouse, anywhere in this window; the engine must not walk its
// own history.
bool TfMain::goBackByMouse(QObject *watched, QEvent *event)
{
    // The type is checked first, as only a mouse event may be cast to QMouseEvent below.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
    // Events of other windows, such as dialogs, are left alone. The isWidgetType test must come
    // before the cast to QWidget.
    if ((button != Qt::BackButton && button != Qt::ForwardButton) || !watched->isWidgetType()
        || static_cast<QWidget *>(watched)->window() != this)
        return false;
    QAction *walk = button == Qt::BackButton ? actBack : actForward;
    // Walks on the press alone, so a click is one step and not two.
    if (event->type() == QEvent::MouseButtonPress && walk->isEnabled())
        walk->trigger();
    // The release, and a press with nowhere to go, are reported as taken too; otherwise the engine
    // could act on them.
    return true;
}

void TfMain::showLinkAddress(const QString &address)
{
    // The engine sends an empty address when the pointer leaves a link.
    if (address.isEmpty()) {
        Status->clearMessage();
        return;
    }
    const QUrl url(address);
    const QString localPath = PageView::localPathOf(url);
    Status->showMessage(localPath.isEmpty() ? url.toDisplayString() : localPath);
}

void TfMain::showZoom(int percent)
{
    Status->showMessage(QStringLiteral("Масштаб: %1 %").arg(percent), kStatusMessageMs);
}

void TfMain::actPrintExecute()
{
    // FPrinter is set for as long as a job runs, so a second one cannot start and replace the
    // printer in use.
    if (FPrinter || pageView->currentLocalPath().isEmpty())
        return;
    // Kept in a local until the dialog is accepted: a cancelled dialog leaves FPrinter null, and
    // printing stays possible.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("Печать статьи"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    FPrinter = std::move(printer);
    PrintPage(FPrinter.get());
}

// Printed to a file, the page is written as «Сохранить как PDF…» writes it, a PDF with its text,
// in the page layout chosen: the engine's printing would make a picture of the page.
void TfMain::PrintPage(QPrinter *printer)
{
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // File name and layout are copied out first, because the reset below destroys the printer
        // they come from.
        const QString file = printer->outputFileName();
        const QPageLayout layout = printer->pageLayout();
        // printToPdf does not end in printFinished, so the printer is let go here; left in place,
        // it would block every later print. A printer that is not FPrinter stays its caller's.
        if (printer == FPrinter.get())
            FPrinter.reset();
        pageView->printToPdf(file, layout);
        return;
    }
    // Returns before the printing is done; the printer must live until printFinished.
    pageView->print(printer);
}

void TfMain::actSavePdfExecute()
{
    const QString page = pageView->currentLocalPath();
    if (page.isEmpty())
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // For a page x.html the name offered is x.pdf in the documents folder, or in the home folder
    // when there is none. Only the last suffix is dropped: a.b.html gives a.b.pdf.
    const QString suggested = folder + QLatin1Char('/') + QFileInfo(page).completeBaseName() + QStringLiteral(".pdf");
    QString file = ChooseFileToSave(this, QStringLiteral("Сохранить статью как PDF"), suggested,
                                                QStringLiteral("Документы PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    // A name typed without a suffix gets one: notes becomes notes.pdf. A name that has any suffix
    // is kept as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    SavePageAsPdf(file);
}

void TfMain::SavePageAsPdf(const QString &filePath)
{
    // A4 upright with margins of 15 mm. The call returns at once, and pdfPrintingFinished tells
    // how it went.
    pageView->printToPdf(filePath, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                           QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

// The tree's width and the zoom are kept beside the window placement, and read whatever
// version the placement has.
void TfMain::restoreReaderSettings()
{
    if (const std::optional<int> treeWidth = settings().treeWidth()) {
        // The two columns share the width they have now. With 1000 in all and a kept width of 200,
        // the tree column gets 208 and the page 792. Neither is asked to go below its minimum, and
        // without a kept width the splitter is not touched.
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        const int column = qMax(pnlTree->minimumWidth(), kTreeLeft + *treeWidth);
        splitter->setSizes({column, qMax(pnlPage->minimumWidth(), total - column)});
    }
    if (const std::optional<int> zoom = settings().zoom()) {
        // Keeps zoomChanged from reaching showZoom, so that restoring does not put a zoom message
        // in the status line.
        const QSignalBlocker quiet(pageView);
        pageView->setZoomPercent(*zoom);
    }
}

void TfMain::saveReaderSettings()
{
    // The reverse of restoreReaderSettings: a column of 208 is kept as 200.
    settings().setTreeWidth(splitter->sizes().value(0) - kTreeLeft);
    settings().setZoom(pageView->zoomPercent());
}
