#pragma once

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

struct BookArticle;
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

    // The menu's items; disabled while a book is being printed.
    QAction *action() const { return FAction; }
    QAction *bookmarksAction() const { return FBookmarksAction; }
    // What the owner's status line says when the book is printed or saved.
    std::function<void(const QString &message)> tell;

    void actPrintCategoryExecute();
    void actPrintBookmarksExecute();
    // Writes the category's book (or the bookmarks') as a PDF into file, in layout; finished
    // tells when it is there.
    void SaveCategoryAsPdf(const QByteArray &category, const QString &file, const QPageLayout &layout);
    void SaveBookmarksAsPdf(const QString &file, const QPageLayout &layout);

signals:
    void finished(const QString &file, bool ok);

private:
    void PrintBook(const QString &caption, const std::function<QVector<BookArticle>()> &articles);
    void LayOutBook(const QString &caption, const QVector<BookArticle> &articles);
    QVector<BookArticle> Bookmarks() const;
    void BookLoaded(bool ok);
    void Done(bool ok, const QString &message);

    BaseController *FController;
    QWidget *FOwner;
    QAction *FAction = nullptr;
    QAction *FBookmarksAction = nullptr;
    PageView *FView = nullptr; // made at the first print
    std::unique_ptr<QPrinter> FPrinter; // while a print to a printer runs
    QString FPdfFile;                   // while a PDF is written
    QPageLayout FPdfLayout;
    QString FCaption; // of the book being printed
};
