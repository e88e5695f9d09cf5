// The main window's history both ways: Forward beside Back, and the lists of pages behind either
// button (pressed and held, or a right click) to jump to.
//
// FHistory keeps its classic rules (the pages visited, the latest first, each once; a tree click
// or a category picked starts it anew). FForward holds the pages Back has left, the one left last
// first; any navigation other than a walk through the two lists forgets it.

#include "browser/mainwindow.h"

#include "browser/placesmenu.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

constexpr int kListedPages = 20;

} // namespace

void TfMain::createForwardButton()
{
    btnForward = new QToolButton(pnlTree);
    btnForward->setObjectName(QStringLiteral("btnForward"));
    btnForward->setAutoRaise(true);
    btnForward->setEnabled(false);
    btnForward->setToolTip(QStringLiteral("Вперёд (Alt+Вправо)"));
    btnForward->installEventFilter(this);
    connect(btnForward, &QToolButton::clicked, this, [this] { Guarded(this, [this] { btnForwardClick(); }); });
    QWidget::setTabOrder(btnBack, btnForward);

    // Held down, either button lists where it leads.
    menuBackList = new QMenu(this);
    menuBackList->setObjectName(QStringLiteral("menuBackList"));
    menuForwardList = new QMenu(this);
    menuForwardList->setObjectName(QStringLiteral("menuForwardList"));
    connect(menuBackList, &QMenu::aboutToShow, this, [this] { fillHistoryMenu(menuBackList, true); });
    connect(menuForwardList, &QMenu::aboutToShow, this, [this] { fillHistoryMenu(menuForwardList, false); });
    for (QToolButton *button : {btnBack, btnForward}) {
        button->setMenu(button == btnBack ? menuBackList : menuForwardList);
        button->setPopupMode(QToolButton::DelayedPopup);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [button](const QPoint &at) {
            if (button->isEnabled())
                button->menu()->popup(button->mapToGlobal(at));
        });
    }
}

void TfMain::addForwardAction()
{
    actForward = new QAction(QStringLiteral("Вп&ерёд"), this);
    actForward->setObjectName(QStringLiteral("actForward"));
    actForward->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_Forward)});
    actForward->setEnabled(false);
    connect(actForward, &QAction::triggered, this, [this] {
        if (btnForward->isEnabled())
            Guarded(this, [this] { btnForwardClick(); });
    });
    QWidget::addAction(actForward);
}

void TfMain::btnForwardClick()
{
    goForwardTo(0);
}

// Back: the pages behind the one shown, the nearest first. Forward: the pages Back has left.
void TfMain::fillHistoryMenu(QMenu *menu, bool back)
{
    menu->clear();
    const QStringList &pages = back ? FHistory : FForward;
    for (int i = back ? 1 : 0, listed = 0; i < pages.size() && listed < kListedPages; ++i, ++listed) {
        QAction *item = menu->addAction(MenuItemText(titleOfPage(pages.at(i))));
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
void TfMain::goBackTo(int index)
{
    if (index < 1 || index >= FHistory.size())
        return;
    for (int i = 0; i < index; ++i)
        FForward.prepend(FHistory.takeFirst());
    walkTo(FHistory.first());
    btnBack->setEnabled(FSearchMode || FHistory.size() > 1); // in search mode Back leaves the results
}

// Forward to FForward[index]: the pages passed over join FHistory as if visited on the way.
void TfMain::goForwardTo(int index)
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

void TfMain::walkTo(const QString &Address)
{
    FWalkTo = Address;
    btnForward->setEnabled(!FForward.isEmpty());
    pageView->navigateBack(Address); // where the reader left it
}

// Before every navigation: one the reader did not make through Back or Forward forgets where
// Forward would have led.
void TfMain::noteWalk(const QString &Address)
{
    if (Address != std::exchange(FWalkTo, QString()))
        clearForward();
}

void TfMain::clearForward()
{
    FForward.clear();
    btnForward->setEnabled(false);
}
