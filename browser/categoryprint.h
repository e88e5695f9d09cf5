#pragma once

#include <QObject>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>

class BaseController;
class PageView;
class QAction;
class QPrinter;
class QWidget;

// «Печать категории…»: the category the main window shows, whole, to a printer or to a PDF with
// its text (a printer's «Печать в файл»): a contents page, then every article of the category
// in its order, each from a new page (storage/pageexport.h). The book is laid out in a page
// view of its own that is never shown.
class CategoryPrinting : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoryPrinting)

public:
    CategoryPrinting(BaseController *controller, QWidget *owner);
    ~CategoryPrinting() override;

    // The menu's item; disabled while a category is being printed.
    QAction *action() const { return FAction; }
    // What the owner's status line says when the book is printed or saved.
    std::function<void(const QString &message)> tell;

    void actPrintCategoryExecute();
    // Writes the category's book as a PDF into file, in layout; finished tells when it is there.
    void SaveCategoryAsPdf(const QByteArray &category, const QString &file, const QPageLayout &layout);

signals:
    void finished(const QString &file, bool ok);

private:
    void LayOutBook(const QByteArray &category);
    void BookLoaded(bool ok);
    void Done(bool ok, const QString &message);

    BaseController *FController;
    QWidget *FOwner;
    QAction *FAction = nullptr;
    PageView *FView = nullptr; // made at the first print
    std::unique_ptr<QPrinter> FPrinter; // while a print to a printer runs
    QString FPdfFile;                   // while a PDF is written
    QPageLayout FPdfLayout;
    QByteArray FCategory;
};
