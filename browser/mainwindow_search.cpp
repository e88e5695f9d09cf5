// The main window and the search of the whole base: its progress in the status line and the
// pages found, which the sidebar shows.

#include "browser/mainwindow.h"

#include "browser/searchprogress.h"
#include "core/basecontroller.h"
#include "basefs/codepage.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

namespace {

constexpr int kProgressWidth = 240;
constexpr int kProgressHeight = 12;
constexpr int kProgressTop = 4;
// The bar stands right of the status text, with this much room after it.
constexpr int kGapAfterText = 12;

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

QProgressBar *NewSearchProgress(QStatusBar *status, const QString &statusText, int pages)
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

void ShowSearchProgress(QProgressBar *bar, int pagesRead, int pagesToRead)
{
    if (!bar)
        return;
    if (pagesToRead >= 0)
        bar->setMaximum(qMax(0, pagesToRead - 1));
    bar->setValue(qMin(pagesRead, bar->maximum()));
}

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

void TfMain::searchFinished(const BaseSearchResult &result)
{
    delete std::exchange(FProgress, nullptr);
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
    // Back past the pages opened from the results comes to the page shown now.
    if (!FSidebar->searchMode())
        FResultsFrom = FReader->history().size();
    FSidebar->showFound(result.phrase, pages.found);
    setStatusText(QStringLiteral("Найдено: %1.").arg(pages.found.size()) + UnreadableNote(pages), pages.whyUnreadable);
}
