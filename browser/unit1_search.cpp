#include "browser/unit1.h"

#include "resources/resources.h"
#include "storage/baseidentity.h"
#include "storage/codepage.h"
#include "storage/pagescan.h"
#include "storage/pagesearch.h"

#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

constexpr int kProgressWidth = 240;
constexpr int kProgressHeight = 12;
constexpr int kProgressTop = 4;
// The bar stands right of the status text, with this much room after it.
constexpr int kGapAfterText = 12;
// The bar is brought up to date once a frame; the screen shows no more.
constexpr int kProgressIntervalMs = 16;

QProgressBar *NewProgressBar(QStatusBar *status, const QString &statusText, int pages)
{
    auto *bar = new QProgressBar(status);
    bar->setObjectName(QStringLiteral("FProgress"));
    bar->setTextVisible(false);
    const int left = qBound(0, status->fontMetrics().horizontalAdvance(statusText) + kGapAfterText,
                            qMax(0, status->width() - kProgressWidth));
    bar->setGeometry(left, kProgressTop, kProgressWidth, kProgressHeight);
    bar->setMaximum(pages - 1);
    bar->setMinimum(0);
    bar->setValue(0);
    bar->show();
    return bar;
}

// "Найдено" with "зарядка №1", "зарядка №2", ...: the k-th child stands for the k-th page found.
void FillFoundTree(QTreeWidget *tree, const QString &Phrase, int found)
{
    tree->setUpdatesEnabled(false);
    const auto endUpdate = qScopeGuard([tree] { tree->setUpdatesEnabled(true); });
    tree->clear();
    auto *root = new QTreeWidgetItem(tree, {QStringLiteral("Найдено")});
    root->setIcon(0, QIcon(Res::imgPath(Res::ImgCategory)));
    const QIcon pageIcon(Res::imgPath(Res::ImgArticle));
    QList<QTreeWidgetItem *> children;
    children.reserve(found);
    for (int k = 1; k <= found; ++k) {
        auto *child = new QTreeWidgetItem({Phrase + QStringLiteral(" №") + QString::number(k)});
        child->setIcon(0, pageIcon);
        children.append(child);
    }
    root->addChildren(children);
    root->setExpanded(true);
}

// Runs the search while this thread keeps serving the window: the bar follows the pages read,
// at most once a frame, and the wait ends as soon as the search's last thread has.
PageSearchResult WaitServingWindow(PageSearch &search, QProgressBar *bar)
{
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(kProgressIntervalMs);
    QObject::connect(&ticker, &QTimer::timeout, bar, [&search, bar] {
        if (search.listingDone())
            bar->setMaximum(qMax(0, search.pagesListed() - 1));
        bar->setValue(qMin(search.pagesDone(), bar->maximum()));
    });
    search.start([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    ticker.start();
    loop.exec();
    return search.wait();
}

// " Не удалось прочитать страниц: 2, первая: C:\base\Articles\Uhod\x.html." or nothing.
QString UnreadableNote(const PageSearchResult &result)
{
    if (result.unreadable == 0)
        return QString();
    return QStringLiteral(" Не удалось прочитать страниц: %1, первая: %2.")
        .arg(result.unreadable)
        .arg(QDir::toNativeSeparators(result.firstUnreadable));
}

} // namespace

// The whole base is searched whatever category is shown, on every processor core, while this
// thread goes on serving the window. The tree, the page table and search mode change only when
// the search has run to its end; a cancelled one leaves them as they were. Pages that cannot be
// read are left out, and the status line says how many there were and names the first.
bool TfMain::SearchBase(const QString &Phrase)
{
    if (FProgress)
        return false; // a search is running; no search inside it
    bool fits = false;
    const QByteArray phrase = ToCp1251(Phrase, &fits);
    if (!fits) {
        setStatusText(QStringLiteral("Ничего не найдено. Во фразе есть знаки, которых нет в кодировке базы."));
        return true;
    }

    FProgress = NewProgressBar(Status, statusText(), FTotalArticles);
    const auto removeProgress = qScopeGuard([this] {
        delete FProgress;
        FProgress = nullptr;
    });
    PageSearch search(BasePages(FProgramFolder), phrase, PagesFolder(FProgramFolder));
    FSearch = &search;
    FSearchCancelled = false;
    const auto forgetSearch = qScopeGuard([this] { FSearch = nullptr; });
    const PageSearchResult result = WaitServingWindow(search, FProgress);
    if (FSearchCancelled) {
        setStatusText(QStringLiteral("Поиск прерван."));
        return false;
    }

    if (result.found.isEmpty()) {
        VerifyOpenedBase(FProgramFolder); // a base gone meanwhile is said to be gone
        // Nothing to show: the tree, the category and Back stay as they were.
        setStatusText(QStringLiteral("Ничего не найдено.") + UnreadableNote(result), result.whyUnreadable);
        return true;
    }
    FFoundFiles = result.found;
    FArticlePaths = result.found;
    FSearchMode = true;
    FSearchPhrase = Phrase;
    FillFoundTree(tree, Phrase, int(result.found.size()));
    btnBack->setEnabled(true);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    setStatusText(QStringLiteral("Найдено: %1.").arg(result.found.size()) + UnreadableNote(result),
                  result.whyUnreadable);
    return true;
}

// Takes effect within one page read on each thread of the search.
void TfMain::CancelSearch()
{
    if (!FSearch)
        return;
    FSearchCancelled = true;
    FSearch->cancel();
}
