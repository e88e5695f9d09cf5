#include "browser/unit1.h"

#include "resources/resources.h"
#include "storage/codepage.h"
#include "storage/pagescan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

constexpr int kProgressWidth = 240;
constexpr int kProgressHeight = 12;
constexpr int kProgressTop = 4;
// The bar stands right of the status text, with this much room after it.
constexpr int kGapAfterText = 12;
// A progress bar repaints at once on every visible step; more often than the screen shows
// frames only slows the search down.
constexpr qint64 kProgressIntervalMs = 16;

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

} // namespace

// The whole base is searched whatever category is shown. The tree, the page table and search
// mode change only when every page has been read: a page that cannot be read ends the search
// with its error and leaves the window as it was.
void TfMain::SearchBase(const QString &Phrase)
{
    if (FProgress)
        return; // a search is running; no search inside it
    bool fits = false;
    const QByteArray phrase = ToCp1251(Phrase, &fits);
    if (!fits) {
        setStatusText(QStringLiteral("Ничего не найдено. Во фразе есть знаки, которых нет в кодировке базы."));
        return;
    }

    const QStringList pages = ListPages(FProgramFolder);
    FProgress = NewProgressBar(Status, statusText(), int(pages.size()));
    const auto removeProgress = qScopeGuard([this] {
        delete FProgress;
        FProgress = nullptr;
    });
    QElapsedTimer sinceShown;
    sinceShown.start();
    QStringList found;
    ScanPages(pages, phrase, [this, &sinceShown](int done) {
        if (sinceShown.elapsed() >= kProgressIntervalMs) {
            FProgress->setValue(qMin(done, FProgress->maximum()));
            sinceShown.restart();
        }
        QCoreApplication::processEvents();
    }, found);

    if (found.isEmpty()) {
        // Nothing to show: the tree, the category and Back stay as they were.
        setStatusText(QStringLiteral("Ничего не найдено."));
        return;
    }
    FFoundFiles = found;
    FArticlePaths = found;
    FSearchMode = true;
    FSearchPhrase = Phrase;
    FillFoundTree(tree, Phrase, int(found.size()));
    btnBack->setEnabled(true);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    setStatusText(QStringLiteral("Найдено: %1.").arg(found.size()));
}
