// The reader pane (once part of unit1): the page view and its find bar, the page's context menu,
// the phrase of a search result shown in its page, link addresses, print and PDF.

#include "browser/readerpane.h"

#include "core/basecontroller.h"
#include "core/readerstate.h"
#include "widgets/accessibility.h"
#include "widgets/filedialogs.h"
#include "widgets/findbar.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"
#include "widgets/weblinks.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebEnginePage>

// Shows an article and handles what the reader does with it: following links, copying, finding a
// phrase, printing and saving as PDF. The page view does the loading; before a navigation it calls
// back into the pane, which prepares and records the page, and after the load pageLoaded decides
// what to show in it. A search result leaves its page and phrase in FHighlightPage and
// FSearchPhrase for that moment. Printing and PDF writing end later, through signals connected in
// connectView, so the printer is kept in FPrinter meanwhile. The pane tells the outside what
// happened by signals of its own.
ReaderPane::ReaderPane(BaseController *controller, QWidget *parent) : QWidget(parent), FController(controller)
{
    setObjectName(QStringLiteral("reader"));
    // Comes first: connectView connects signals of pageView and hands FFindBar to connect(), so
    // both must exist by then.
    createControls();
    createHistoryLists();
    createContextMenu();
    connectView();
    Describe(pageView, QStringLiteral("Статья"), QStringLiteral("Текст открытой статьи"));
}

// Nothing the page view reports on its way out (its last change of address) may reach the pane.
ReaderPane::~ReaderPane()
{
    pageView->disconnect(this);
    pageView->page()->disconnect(this);
    // A plain function and not a connection, so disconnect() does not reach it. The page view is a
    // child and is deleted after this body, when the pane's own members are already gone.
    pageView->beforeNavigate = nullptr;
}

const QString &ReaderPane::programFolder() const
{
    return FController->folder();
}

void ReaderPane::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pageView = new PageView(this);
    pageView->setObjectName(QStringLiteral("text"));
    // A folder dropped onto the page opens as a base (the window takes it), not in the page.
    pageView->setAcceptDrops(false);
    layout->addWidget(pageView, 1);
    FFindBar = new FindBar(pageView, this);
    layout->addWidget(FFindBar);
    // notePageShown stands outside the guarded call, so it also hears of a page that
    // textBeforeNavigate2 left unrecorded because it is not there.
    pageView->beforeNavigate = [this](const QString &address) {
        Guarded(this, [this, &address] { textBeforeNavigate2(address); });
        notePageShown(address);
    };
    pageView->openWebAddress = [this](const QUrl &address) { OpenWebAddress(this, address); };
    pageView->openWindowsPath = [this](const QString &link) {
        Guarded(this, [this, &link] { openWindowsLink(link); });
    };
}

void ReaderPane::connectView()
{
    connect(pageView, &QWebEngineView::loadFinished, this, &ReaderPane::pageLoaded);
    connect(pageView, &QWebEngineView::urlChanged, this, &ReaderPane::updatePageActions);
    connect(pageView->page(), &QWebEnginePage::linkHovered, this, &ReaderPane::showLinkAddress);
    connect(pageView, &PageView::pointerLeft, this, [this] { emit linkHovered(QString()); });
    connect(pageView, &PageView::zoomChanged, this, &ReaderPane::zoomChanged);
    connect(pageView, &PageView::sideButtonPressed, this, &ReaderPane::sideButtonPressed);
    // Escape goes to the innermost thing open: a visible find bar takes it, and otherwise the
    // signal lets the pane's owner decide.
    connect(pageView, &PageView::escapePressed, FFindBar, [this] {
        if (FFindBar->isVisible())
            FFindBar->closeBar();
        else
            emit escapeWithNothingOpen();
    });
    connect(pageView, &QWebEngineView::printFinished, this, [this](bool ok) {
        // The engine prints in the background and needs the printer until this signal. Freeing it
        // also lets print() start again, since print() refuses while FPrinter is set.
        FPrinter.reset();
        if (!ok)
            ShowFailure(this, QStringLiteral("Не удалось напечатать статью."));
    });
    // Both ways to a PDF end here: SavePageAsPdf, and PrintPage when the printer chosen writes to
    // a file.
    connect(pageView->page(), &QWebEnginePage::pdfPrintingFinished, this, [this](const QString &file, bool ok) {
        if (ok)
            emit message(QStringLiteral("Статья сохранена в файл %1").arg(QDir::toNativeSeparators(file)));
        else
            ShowFailure(this, QStringLiteral("Не удалось сохранить статью в файл %1.").arg(QDir::toNativeSeparators(file)));
    });
    connect(pageView, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // The selection is looked at when the menu opens, so no signal has to keep the action up
        // to date.
        actCopy->setEnabled(pageView->hasSelection());
        actOpenLinkInNewTab->setVisible(!FHoveredPage.isEmpty());
        tmenu->popup(pageView->mapToGlobal(position));
    });
}

// Copying and selecting belong to the page alone: their keys are the engine's own, and the menu
// only names them.
void ReaderPane::createContextMenu()
{
    tmenu = new QMenu(this);
    tmenu->setObjectName(QStringLiteral("tmenu"));
    actCopy = new QAction(QStringLiteral("&Копировать"), this);
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setShortcut(QKeySequence::Copy);
    // Limits the key to widgets that hold the action. It is added to the menu and not to the page
    // view, so Ctrl+C still reaches the engine.
    actCopy->setShortcutContext(Qt::WidgetShortcut);
    connect(actCopy, &QAction::triggered, this, [this] { pageView->triggerPageAction(QWebEnginePage::Copy); });
    actSelectAll = new QAction(QStringLiteral("Выделить &всё"), this);
    actSelectAll->setObjectName(QStringLiteral("actSelectAll"));
    actSelectAll->setShortcut(QKeySequence::SelectAll);
    actSelectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(actSelectAll, &QAction::triggered, this, [this] { pageView->triggerPageAction(QWebEnginePage::SelectAll); });
    tmenu->addActions({actCopy, actSelectAll});
    actOpenLinkInNewTab = new QAction(QStringLiteral("&Открыть в новой вкладке"), this);
    actOpenLinkInNewTab->setObjectName(QStringLiteral("actOpenLinkInNewTab"));
    actOpenLinkInNewTab->setVisible(false);
    connect(actOpenLinkInNewTab, &QAction::triggered, this, [this] {
        if (!FHoveredPage.isEmpty())
            emit openInNewTab(FHoveredPage);
    });
}

// A null in actions stands for a separator. Copy and Select all go in after the first one, with a
// separator of their own behind them, or at the end when there is none: A, null, B becomes A,
// separator, Copy, Select all, separator, B.
void ReaderPane::setContextActions(const QList<QAction *> &actions)
{
    // Deletes the separators, which the menu owns, but takes actCopy and actSelectAll out
    // unharmed, because the pane is their parent; so they can be added again.
    tmenu->clear();
    tmenu->addAction(actOpenLinkInNewTab);
    bool ownAdded = false;
    for (QAction *action : actions) {
        if (action) {
            tmenu->addAction(action);
            continue;
        }
        tmenu->addSeparator();
        // True just for the first null: exchange returns the old value and sets the flag in one
        // step.
        if (!std::exchange(ownAdded, true)) {
            tmenu->addActions({actCopy, actSelectAll});
            tmenu->addSeparator();
        }
    }
    if (!ownAdded)
        tmenu->addActions({actCopy, actSelectAll});
    actOpenLinkInNewTab = new QAction(QStringLiteral("&Открыть в новой вкладке"), this);
    actOpenLinkInNewTab->setObjectName(QStringLiteral("actOpenLinkInNewTab"));
    actOpenLinkInNewTab->setVisible(false);
    connect(actOpenLinkInNewTab, &QAction::triggered, this, [this] {
        if (!FHoveredPage.isEmpty())
            emit openInNewTab(FHoveredPage);
    });
}

void ReaderPane::updatePageActions()
{
    emit pageStateChanged(!pageView->currentLocalPath().isEmpty());
}

void ReaderPane::pageLoaded(bool ok)
{
    updatePageActions();
    // The paths must match exactly. If another page finishes loading first, the request stays and
    // waits for its own page.
    if (!FHighlightPage.isEmpty() && FHighlightPage == pageView->currentLocalPath()) {
        // Cleared before ok is looked at, so a request serves one load: reloading the page later
        // does not jump to the phrase again. A failed load goes on to the ordinary case below.
        FHighlightPage.clear();
        if (ok) {
            // The base search compares letter case; the page shows what it found.
            FFindBar->showPhrase(FSearchPhrase, true);
            return;
        }
    }
    // Back, Forward or a remembered place: the reader's place wins over the first occurrence
    // the bar finds again.
    if (const std::optional<QPointF> place = pageView->placeReturnedTo())
        FFindBar->pageLoaded([this, at = *place] { pageView->scrollToPlace(at); });
    else
        FFindBar->pageLoaded();
}

void ReaderPane::openFound(const QString &Address, const QString &phrase)
{
    // Both fields are set before navigate(), since pageLoaded reads them when the load ends.
    FHighlightPage = Address;
    FSearchPhrase = phrase;
    navigate(Address);
}

// A page of the base is named by its place in the base ("Articles/Uhod/Kak.html"), any other
// link by its address.
void ReaderPane::showLinkAddress(const QString &address)
{
    // Cleared first, so that leaving a link or hovering over one outside the page scheme does not
    // keep the page hovered before.
    FHoveredPage.clear();
    if (address.isEmpty()) {
        emit linkHovered(QString());
        return;
    }
    const QUrl url(address);
    const QString localPath = PageView::localPathOf(url);
    FHoveredPage = localPath;
    if (localPath.isEmpty()) {
        // localPathOf gives an empty path for addresses that are not of the page scheme; these are
        // shown readably, and toDisplayString leaves out a password.
        emit linkHovered(url.toDisplayString());
        return;
    }
    const QString inBase = PageInBase(programFolder(), QDir::fromNativeSeparators(localPath));
    // A local page with no place in the base is shown by its full path.
    emit linkHovered(inBase.isEmpty() ? localPath : QDir::toNativeSeparators(inBase));
}

void ReaderPane::print()
{
    // One print job at a time: FPrinter is set while one runs. With no page open there is nothing
    // to print.
    if (FPrinter || pageView->currentLocalPath().isEmpty())
        return;
    // Held locally while the dialog is open, so cancelling frees the printer and leaves FPrinter
    // empty.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("Печать статьи"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Handed over before printing starts, because the job outlives this method and the local
    // pointer.
    FPrinter = std::move(printer);
    PrintPage(FPrinter.get());
}

// Printed to a file, the page is written as «Сохранить как PDF…» writes it, a PDF with its text,
// in the page layout chosen: the engine's printing would make a picture of the page.
void ReaderPane::PrintPage(QPrinter *printer)
{
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // File name and layout are copied out first: the reset below deletes the printer they come
        // from.
        const QString file = printer->outputFileName();
        const QPageLayout layout = printer->pageLayout();
        // Writing a PDF does not end in printFinished, so FPrinter is released here, or print()
        // would refuse from then on. A printer that belongs to the caller is not touched.
        if (printer == FPrinter.get())
            FPrinter.reset();
        pageView->printToPdf(file, layout);
        return;
    }
    pageView->print(printer);
}

void ReaderPane::savePdf()
{
    const QString page = pageView->currentLocalPath();
    if (page.isEmpty())
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be unknown or not exist on disk; the home folder then takes its
    // place.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // completeBaseName cuts off just the last suffix: "Kak.v2.html" suggests "Kak.v2.pdf".
    const QString suggested = folder + QLatin1Char('/') + QFileInfo(page).completeBaseName() + QStringLiteral(".pdf");
    QString file = ChooseFileToSave(this, QStringLiteral("Сохранить статью как PDF"), suggested,
                                    QStringLiteral("Документы PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    // A name typed without a suffix gets one, "Kak" becoming "Kak.pdf"; any other suffix the
    // reader typed stays.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    SavePageAsPdf(file);
}

void ReaderPane::SavePageAsPdf(const QString &filePath)
{
    // A4 upright with margins of 15 mm on each side. The call returns before the file is written;
    // success or failure is reported by the handler in connectView.
    pageView->printToPdf(filePath, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                           QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

// Swaps the page for a message, or brings the page back when message is empty. The text is read as
// rich text, so a literal '<' or '&' in it has to be escaped by the caller.
void ReaderPane::showNoBase(const QString &message)
{
    // The label is made on the first message and then reused; an empty message before that creates
    // nothing.
    if (!message.isEmpty() && !lblNoBase) {
        lblNoBase = new QLabel(this);
        lblNoBase->setObjectName(QStringLiteral("lblNoBase"));
        lblNoBase->setTextFormat(Qt::RichText);
        lblNoBase->setWordWrap(true);
        lblNoBase->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblNoBase->setMargin(12);
        lblNoBase->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lblNoBase->setAutoFillBackground(true);
        lblNoBase->setBackgroundRole(QPalette::Base);
        layout()->addWidget(lblNoBase);
    }
    if (lblNoBase) {
        lblNoBase->setText(message);
        lblNoBase->setVisible(!message.isEmpty());
    }
    // Page and label share one layout, so hiding the page view gives its space to the message.
    pageView->setVisible(message.isEmpty());
}
