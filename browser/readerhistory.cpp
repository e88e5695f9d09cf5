// The reader pane's history both ways (once part of unit1): the pages Back and Forward lead to
// and the lists of them behind either button.

#include "browser/readerpane.h"

#include "basefs/codepage.h"
#include "browser/placesmenu.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace {

constexpr int kListedPages = 20;

} // namespace

void ReaderPane::createHistoryLists()
{
    menuBackList = new QMenu(this);
    menuBackList->setObjectName(QStringLiteral("menuBackList"));
    menuForwardList = new QMenu(this);
    menuForwardList->setObjectName(QStringLiteral("menuForwardList"));
    connect(menuBackList, &QMenu::aboutToShow, this, [this] { fillHistoryMenu(menuBackList, true); });
    connect(menuForwardList, &QMenu::aboutToShow, this, [this] { fillHistoryMenu(menuForwardList, false); });
}

QString ReaderPane::titleOf(const QString &page) const
{
    return pageTitle ? pageTitle(page) : ShownFileName(QDir::fromNativeSeparators(page));
}

// Back: the pages behind the one shown, the nearest first. Forward: the pages Back has left.
void ReaderPane::fillHistoryMenu(QMenu *menu, bool back)
{
    menu->clear();
    const QStringList &pages = back ? FHistory : FForward;
    for (int i = back ? 1 : 0, listed = 0; i < pages.size() && listed < kListedPages; ++i, ++listed) {
        QAction *item = menu->addAction(MenuItemText(titleOf(pages.at(i))));
        item->setToolTip(pages.at(i));
        connect(item, &QAction::triggered, this, [this, back, i] {
            Guarded(this, [&] {
                if (back)
                    goBackTo(i);
                else
                    goForwardTo(i);
            });
        });
    }
    menu->setToolTipsVisible(true);
}

// The pages passed over on the way back wait in FForward, the nearest first, with the one left.
void ReaderPane::goBackTo(int index)
{
    if (index < 1 || index >= FHistory.size())
        return;
    for (int i = 0; i < index; ++i)
        FForward.prepend(FHistory.takeFirst());
    walkTo(FHistory.first());
}

// Forward to FForward[index]: the pages passed over join FHistory as if visited on the way.
void ReaderPane::goForwardTo(int index)
{
    if (index < 0 || index >= FForward.size())
        return;
    for (int i = 0; i < index; ++i) {
        const QString passed = FForward.takeFirst();
        if (!FHistory.contains(passed, Qt::CaseSensitive))
            FHistory.prepend(passed);
    }
    walkTo(FForward.takeFirst());
}

void ReaderPane::walkTo(const QString &Address)
{
    FWalkTo = Address;
    pageView->navigateBack(Address); // where the reader left it
    emit historyChanged();
    emit historyWalked();
}

// Before every navigation: one the reader did not make through Back or Forward forgets where
// Forward would have led.
void ReaderPane::noteWalk(const QString &Address)
{
    if (Address != std::exchange(FWalkTo, QString()) && !FForward.isEmpty()) {
        FForward.clear();
        emit historyChanged();
    }
}

void ReaderPane::restartHistory()
{
    FHistory.clear();
    FForward.clear();
    emit historyChanged();
}
