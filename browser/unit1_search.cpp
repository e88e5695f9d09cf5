#include "browser/unit1.h"

#include "browser/articletree.h"
#include "core/articlemodel.h"
#include "core/basecontroller.h"
#include "basefs/codepage.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

namespace {

constexpr int kProgressWidth = 240;
constexpr int kProgressHeight = 12;
constexpr int kProgressTop = 4;
// The bar stands right of the status text, with this much room after it.
constexpr int kGapAfterText = 12;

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

// " Не удалось прочитать страниц: 2, первая: C:\base\Articles\Uhod\x.html." or nothing.
QString UnreadableNote(const PageSearchResult &result)
{
    if (result.unreadable == 0)
        return QString();
    return QStringLiteral(" Не удалось прочитать страниц: %1, первая: %2.")
        .arg(result.unreadable)
        .arg(ShownPath(result.firstUnreadable));
}

} // namespace

// The whole base is searched whatever category is shown, on every processor core, while this
// thread goes on serving the window. The tree, the page table and search mode change only when
// the search has run to its end; a cancelled one leaves them as they were. Pages that cannot be
// read are left out, and the status line says how many there were and names the first.
bool TfMain::SearchBase(const QString &Phrase)
{
    return FController->startSearch(Phrase);
}

// Takes effect within one page read on each thread of the search.
void TfMain::CancelSearch()
{
    FController->cancelSearch();
}

bool TfMain::isSearching() const
{
    return FController->isSearching();
}

void TfMain::searchStarted()
{
    removeProgressBar();
    FProgress = NewProgressBar(Status, statusText(), FTotalArticles);
}

void TfMain::showSearchProgress(int pagesRead, int pagesToRead)
{
    if (!FProgress)
        return;
    if (pagesToRead >= 0)
        FProgress->setMaximum(qMax(0, pagesToRead - 1));
    FProgress->setValue(qMin(pagesRead, FProgress->maximum()));
}

void TfMain::removeProgressBar()
{
    delete FProgress;
    FProgress = nullptr;
}

void TfMain::searchCancelled()
{
    removeProgressBar();
    setStatusText(QStringLiteral("Поиск прерван."));
}

void TfMain::searchFinished(const BaseSearchResult &result)
{
    removeProgressBar();
    if (!result.phraseFits) {
        setStatusText(QStringLiteral("Ничего не найдено. Во фразе есть знаки, которых нет в кодировке базы."));
        return;
    }
    if (!result.baseGone.isEmpty()) {
        setStatusText(result.baseGone);
        return;
    }
    const PageSearchResult &pages = result.pages;
    if (pages.found.isEmpty()) {
        // Nothing to show: the tree, the category and Back stay as they were.
        setStatusText(QStringLiteral("Ничего не найдено.") + UnreadableNote(pages), pages.whyUnreadable);
        return;
    }
    FFoundFiles = pages.found;
    FSearchMode = true;
    FSearchPhrase = result.phrase;
    FArticles->showFound(programFolder(), result.phrase, pages.found);
    btnBack->setEnabled(true);
    tree->selectionModel()->setCurrentIndex(FArticles->articleIndex(0), QItemSelectionModel::NoUpdate);
    markShownArticle(); // the page shown, when it is among the pages found
    setStatusText(QStringLiteral("Найдено: %1.").arg(pages.found.size()) + UnreadableNote(pages), pages.whyUnreadable);
}
