/*
 * Makes one HTML book of a category or of the bookmarks, loads it into a hidden page view and
 * sends it to a printer or a PDF file. The work is asynchronous: the target is stored in FPrinter
 * or FPdfFile, LayOutBook writes the book and starts the load, BookLoaded starts the output, and
 * the view's signals lead to Done. These fields serve one job at a time, so both actions are
 * disabled from the load until Done. The two Save methods go straight to LayOutBook and must not
 * be called while a job runs; for a PDF, the finished signal tells that it has ended.
 */
#include "browser/categoryprint.h"

#include "core/basecontroller.h"
#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "core/readerstate.h"
#include "filing/pageexport.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "format/workdir.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>

namespace {

const QString kBookFile = QStringLiteral("category-book.html");
// From how many articles on a book is asked for first.
constexpr int kLargeBook = 300;

} // namespace

CategoryPrinting::CategoryPrinting(BaseController *controller, QWidget *owner)
    : QObject(owner), FController(controller), FOwner(owner)
{
    FAction = new QAction(QStringLiteral("Печать ка&тегории..."), owner);
    FAction->setObjectName(QStringLiteral("actPrintCategory"));
    connect(FAction, &QAction::triggered, this, [this] { Guarded(FOwner, [this] { actPrintCategoryExecute(); }); });
    FBookmarksAction = new QAction(QStringLiteral("Печать &закладок..."), owner);
    FBookmarksAction->setObjectName(QStringLiteral("actPrintBookmarks"));
    connect(FBookmarksAction, &QAction::triggered, this, [this] { Guarded(FOwner, [this] { actPrintBookmarksExecute(); }); });
}

CategoryPrinting::~CategoryPrinting() = default;

void CategoryPrinting::actPrintCategoryExecute()
{
    const QByteArray category = FController->shownCategory();
    if (category.isEmpty())
        return;
    // The category is captured by value, and its articles are gathered only once PrintBook has
    // found that no book is in progress.
    PrintBook(QStringLiteral("Категория «%1»").arg(FromCp1251(category)),
              [this, category] { return CategoryArticles(FController->folder(), category); });
}

void CategoryPrinting::actPrintBookmarksExecute()
{
    PrintBook(QStringLiteral("Закладки"), [this] { return Bookmarks(); });
}

// Bookmarks keep their pages relative to the base folder. One whose file is gone still gets its
// entry in the book, with an empty path.
QVector<BookArticle> CategoryPrinting::Bookmarks() const
{
    QVector<BookArticle> articles;
    for (const ReaderPlace &place : FController->readerState().bookmarks()) {
        const QString page = ResolveBasePath(FController->folder(), FController->folder() + place.page);
        articles.append({ToCp1251WithReferences(place.title), IsRegularFile(page) ? page : QString()});
    }
    return articles;
}

void CategoryPrinting::PrintBook(const QString &caption, const std::function<QVector<BookArticle>()> &articles)
{
    // FAction stands for both actions here, as they are enabled and disabled together.
    if (!FAction->isEnabled())
        return;
    // Gathered before the question because its size decides whether to ask: 300 articles go
    // through unasked, 301 do not.
    const QVector<BookArticle> book = articles();
    // A base's category may hold thousands of articles: a book of them takes the engine a long
    // while and much memory, so the user says first.
    if (book.size() > kLargeBook
        && !AskYesNo(FOwner, QStringLiteral("%1: статей %2, книга выйдет на тысячи страниц и будет готовиться долго. "
                                            "Печатать?").arg(caption).arg(book.size())))
        return;
    // Kept local until the dialog is accepted, so a cancel frees the printer and leaves the job
    // fields untouched.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), FOwner);
    dialog.setWindowTitle(QStringLiteral("Печать: %1").arg(caption));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // To a file, the book is a PDF with its text, as «Сохранить как PDF…» writes a page.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // Only the file name and the layout are needed from here on; the view writes the PDF
        // itself and this printer goes when the method returns.
        FPdfFile = printer->outputFileName();
        FPdfLayout = printer->pageLayout();
    } else {
        // Printing goes on after this method returns and the view uses the printer until
        // printFinished, so the member takes ownership.
        FPrinter = std::move(printer);
    }
    LayOutBook(caption, book);
}

// Joins the same path as PrintBook after its dialog, with file and layout given by the caller and
// no question about a large book.
void CategoryPrinting::SaveCategoryAsPdf(const QByteArray &category, const QString &file, const QPageLayout &layout)
{
    FPdfFile = file;
    FPdfLayout = layout;
    LayOutBook(QStringLiteral("Категория «%1»").arg(FromCp1251(category)), CategoryArticles(FController->folder(), category));
}

void CategoryPrinting::SaveBookmarksAsPdf(const QString &file, const QPageLayout &layout)
{
    FPdfFile = file;
    FPdfLayout = layout;
    LayOutBook(QStringLiteral("Закладки"), Bookmarks());
}

void CategoryPrinting::LayOutBook(const QString &caption, const QVector<BookArticle> &articles)
{
    FCaption = caption;
    const QString workDir = WorkDirWithResources();
    const QString book = workDir + kBookFile;
    try {
        WriteFileAtomic(book, MakeBook(ToCp1251WithReferences(caption), articles, FController->folder(), workDir));
    } catch (...) {
        // The target is forgotten before the error goes on, so that the next job does not find it
        // still set. The actions are not yet disabled here and need no enabling.
        FPrinter.reset();
        FPdfFile.clear();
        throw;
    }
    // The view and its connections are made once and serve later jobs too; the handlers read
    // FCaption when they run, so they name the book of the current job.
    if (!FView) {
        FView = new PageView(FOwner);
        FView->setObjectName(QStringLiteral("bookView"));
        FView->hide();
        connect(FView, &QWebEngineView::loadFinished, this, &CategoryPrinting::BookLoaded);
        connect(FView, &QWebEngineView::printFinished, this, [this](bool ok) {
            // The printer may be freed only now, when the engine has finished with it.
            FPrinter.reset();
            Done(ok, ok ? QStringLiteral("%1: отправлено на печать.").arg(FCaption)
                        : QStringLiteral("%1: напечатать не удалось.").arg(FCaption));
        });
        connect(FView->page(), &QWebEnginePage::pdfPrintingFinished, this, [this](const QString &file, bool ok) {
            // Cleared before Done enables the actions, so a new job starts with no old target; the
            // messages use the name the signal brings.
            FPdfFile.clear();
            Done(ok, ok ? QStringLiteral("%1: сохранено в файл %2").arg(FCaption, QDir::toNativeSeparators(file))
                        : QStringLiteral("%1: не удалось сохранить в файл %2.").arg(FCaption, QDir::toNativeSeparators(file)));
            emit finished(file, ok);
        });
    }
    FAction->setEnabled(false);
    FBookmarksAction->setEnabled(false);
    FView->setServedFolders(FController->folder(), workDir);
    // Every book has the same file name, so from the second job on the view may already be at this
    // path; a reload makes it read the new contents.
    if (FView->currentLocalPath() == book)
        FView->reload();
    else
        FView->navigate(book);
}

void CategoryPrinting::BookLoaded(bool ok)
{
    if (!ok) {
        // Copied because the member is cleared before the signal that carries the name. For a
        // printer job it is empty, and finished is not sent.
        const QString file = FPdfFile;
        FPrinter.reset();
        FPdfFile.clear();
        Done(false, QStringLiteral("%1: не удалось подготовить к печати.").arg(FCaption));
        if (!file.isEmpty())
            emit finished(file, false);
        return;
    }
    // A PDF file name takes precedence; the printer is used only when there is none. The job is
    // not over here: Done follows from the view's signals.
    if (!FPdfFile.isEmpty())
        FView->printToPdf(FPdfFile, FPdfLayout);
    else if (FPrinter)
        FView->print(FPrinter.get());
}

// Ends a job, whether it worked or not. The actions are enabled before anything is reported. The
// tell callback is optional, and calling an empty std::function would throw, hence the test.
void CategoryPrinting::Done(bool ok, const QString &message)
{
    FAction->setEnabled(true);
    FBookmarksAction->setEnabled(true);
    if (!ok)
        ShowFailure(FOwner, message);
    else if (tell)
        tell(message);
}
