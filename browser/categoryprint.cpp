#include "browser/categoryprint.h"

#include "storage/basecontroller.h"
#include "storage/basefile.h"
#include "storage/pageexport.h"
#include "storage/codepage.h"
#include "storage/errors.h"
#include "storage/workdir.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>

namespace {

const QString kBookFile = QStringLiteral("category-book.html");

} // namespace

CategoryPrinting::CategoryPrinting(BaseController *controller, QWidget *owner)
    : QObject(owner), FController(controller), FOwner(owner)
{
    FAction = new QAction(QStringLiteral("Печать ка&тегории..."), owner);
    FAction->setObjectName(QStringLiteral("actPrintCategory"));
    connect(FAction, &QAction::triggered, this, [this] { Guarded(FOwner, [this] { actPrintCategoryExecute(); }); });
}

CategoryPrinting::~CategoryPrinting() = default;

void CategoryPrinting::actPrintCategoryExecute()
{
    const QByteArray category = FController->shownCategory();
    if (category.isEmpty() || !FAction->isEnabled())
        return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), FOwner);
    dialog.setWindowTitle(QStringLiteral("Печать категории «%1»").arg(FromCp1251(category)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // To a file, the book is a PDF with its text, as «Сохранить как PDF…» writes a page.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        SaveCategoryAsPdf(category, printer->outputFileName(), printer->pageLayout());
        return;
    }
    FPrinter = std::move(printer);
    LayOutBook(category);
}

void CategoryPrinting::SaveCategoryAsPdf(const QByteArray &category, const QString &file, const QPageLayout &layout)
{
    FPdfFile = file;
    FPdfLayout = layout;
    LayOutBook(category);
}

void CategoryPrinting::LayOutBook(const QByteArray &category)
{
    FCategory = category;
    const QString workDir = WorkDirWithResources();
    const QString book = workDir + kBookFile;
    try {
        WriteFileAtomic(book, MakeBook(category, CategoryArticles(FController->folder(), category), FController->folder(), workDir));
    } catch (...) {
        FPrinter.reset();
        FPdfFile.clear();
        throw;
    }
    if (!FView) {
        FView = new PageView(FOwner);
        FView->setObjectName(QStringLiteral("bookView"));
        FView->hide();
        connect(FView, &QWebEngineView::loadFinished, this, &CategoryPrinting::BookLoaded);
        connect(FView, &QWebEngineView::printFinished, this, [this](bool ok) {
            FPrinter.reset();
            Done(ok, ok ? QStringLiteral("Категория «%1» отправлена на печать.").arg(FromCp1251(FCategory))
                        : QStringLiteral("Не удалось напечатать категорию «%1».").arg(FromCp1251(FCategory)));
        });
        connect(FView->page(), &QWebEnginePage::pdfPrintingFinished, this, [this](const QString &file, bool ok) {
            FPdfFile.clear();
            Done(ok, ok ? QStringLiteral("Категория «%1» сохранена в файл %2").arg(FromCp1251(FCategory), QDir::toNativeSeparators(file))
                        : QStringLiteral("Не удалось сохранить категорию «%1» в файл %2.").arg(FromCp1251(FCategory), QDir::toNativeSeparators(file)));
            emit finished(file, ok);
        });
    }
    FAction->setEnabled(false);
    FView->setServedFolders(FController->folder(), workDir);
    if (FView->currentLocalPath() == book)
        FView->reload();
    else
        FView->navigate(book);
}

void CategoryPrinting::BookLoaded(bool ok)
{
    if (!ok) {
        const QString file = FPdfFile;
        FPrinter.reset();
        FPdfFile.clear();
        Done(false, QStringLiteral("Не удалось подготовить категорию «%1» к печати.").arg(FromCp1251(FCategory)));
        if (!file.isEmpty())
            emit finished(file, false);
        return;
    }
    if (!FPdfFile.isEmpty())
        FView->printToPdf(FPdfFile, FPdfLayout);
    else if (FPrinter)
        FView->print(FPrinter.get());
}

void CategoryPrinting::Done(bool ok, const QString &message)
{
    FAction->setEnabled(true);
    if (!ok)
        ShowFailure(FOwner, message);
    else if (tell)
        tell(message);
}
