/*
 * Lays out the site links and a tabbed set of reader panes, and reports link and tab choices by
 * signals. The column starts without a pane: addReader gets each one from the maker passed to the
 * constructor, and the tab widget's own list is the single record of which panes exist, in what
 * order, and which is current. Link clicks and keys arrive through the event filter, since plain
 * labels have no click signal. Resizing, new site names and a new reading width all end in
 * layoutControls, which places the panels by hand.
 */
#include "browser/pagecolumn.h"

#include "browser/readerpane.h"

#include "widgets/accessibility.h"
#include "widgets/themecolours.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The classic places, measured from the top of the window's client area under a menu bar this
// high: the page panel at 200, 32 growing both ways.
constexpr int kMenuHeight = 27;

// Widest tab title in pixels, measured in the tab widget's font; longer titles are cut with an
// ellipsis.
constexpr int kTabTitleWidth = 160;

// A click on a site link, or Enter or Space while it has the keyboard; a key held down opens the
// site once, not once for each repeat.
bool ActivatesLink(const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *press = static_cast<const QKeyEvent *>(event);
    const int key = press->key();
    return !press->isAutoRepeat() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
}

} // namespace

PageColumn::PageColumn(PaneMaker makePane, QWidget *parent) : QWidget(parent), FMakePane(std::move(makePane))
{
    setObjectName(QStringLiteral("pnlPage"));
    pnlMain = new QFrame(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setFrameShape(QFrame::Panel);
    pnlMain->setFrameShadow(QFrame::Sunken);

    lblLink = new QLabel(QStringLiteral("Документация взята с сайтов"), pnlMain);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    lblLink->move(16, 8);
    lblLink1 = new QLabel(pnlMain);
    lblLink1->setObjectName(QStringLiteral("lblLink1"));
    lblLink2 = new QLabel(pnlMain);
    lblLink2->setObjectName(QStringLiteral("lblLink2"));
    for (QLabel *link : {lblLink1, lblLink2}) {
        ShowTextIn(link, QPalette::Link);
        QFont underlined = link->font();
        underlined.setUnderline(true);
        link->setFont(underlined);
        link->setCursor(Qt::PointingHandCursor);
        // Tab reaches the links, Enter or Space opens them; the frame shows which has the keyboard.
        link->setFocusPolicy(Qt::StrongFocus);
        // The transparent border takes the same pixel as the dotted one, so the text does not
        // shift when focus comes or goes.
        link->setStyleSheet(QStringLiteral("QLabel { border: 1px solid transparent; }"
                                           "QLabel:focus { border: 1px dotted palette(highlight); }"));
        link->installEventFilter(this);
    }

    pnlText = new QFrame(pnlMain);
    pnlText->setObjectName(QStringLiteral("pnlText"));
    pnlText->setFrameShape(QFrame::Panel);
    pnlText->setFrameShadow(QFrame::Sunken);
    auto *textLayout = new QVBoxLayout(pnlText);
    textLayout->setContentsMargins(1, 1, 1, 1);
    textLayout->setSpacing(0);
    tabsReader = new QTabWidget(pnlText);
    tabsReader->setObjectName(QStringLiteral("tabsReader"));
    tabsReader->setDocumentMode(true);
    tabsReader->setTabBarAutoHide(true);
    tabsReader->setTabsClosable(true);
    tabsReader->setMovable(true);
    tabsReader->setElideMode(Qt::ElideRight);
    tabsReader->setFocusPolicy(Qt::NoFocus);
    tabsReader->tabBar()->setFocusPolicy(Qt::NoFocus); // Tab goes from the tree to the page, as before
    for (QToolButton *scroll : tabsReader->tabBar()->findChildren<QToolButton *>())
        scroll->setFocusPolicy(Qt::NoFocus); // the mouse's; Ctrl+Tab moves between the tabs
    textLayout->addWidget(tabsReader);
    // Removing or inserting tabs can also change the current one, so this covers more than clicks
    // on tabs. With no tab left the reader is null and nothing is emitted.
    connect(tabsReader, &QTabWidget::currentChanged, this, [this] {
        if (ReaderPane *reader = currentReader())
            emit currentReaderChanged(reader);
    });
    // Tabs can be dragged, so the index is turned into a pane at the moment of the request.
    connect(tabsReader, &QTabWidget::tabCloseRequested, this,
            [this](int index) { closeReader(qobject_cast<ReaderPane *>(tabsReader->widget(index))); });
}

// Hiding these labels does not move the text panel: layoutControls gives it the same top either
// way.
QList<QWidget *> PageColumn::siteLine() const
{
    return {lblLink, lblLink1, lblLink2};
}

ReaderPane *PageColumn::currentReader() const
{
    return qobject_cast<ReaderPane *>(tabsReader->currentWidget());
}

// In tab order, which changes when the reader drags a tab.
QList<ReaderPane *> PageColumn::readers() const
{
    QList<ReaderPane *> panes;
    for (int i = 0; i < tabsReader->count(); ++i)
        panes << qobject_cast<ReaderPane *>(tabsReader->widget(i));
    return panes;
}

int PageColumn::currentIndex() const
{
    return tabsReader->currentIndex();
}

void PageColumn::setCurrentIndex(int index)
{
    tabsReader->setCurrentIndex(index);
}

ReaderPane *PageColumn::addReader(bool makeCurrent)
{
    ReaderPane *reader = FMakePane(tabsReader);
    // Must come before insertTab: the first tab inserted becomes current at once and emits
    // currentReaderChanged, and listeners should know the pane by then.
    emit readerAdded(reader);
    // With three tabs and the first current, a front tab goes to index 1 and a background one to
    // index 3.
    const int at = makeCurrent && tabsReader->count() ? tabsReader->currentIndex() + 1 : tabsReader->count();
    const int index = tabsReader->insertTab(at, reader, QStringLiteral("Новая вкладка"));
    if (makeCurrent)
        tabsReader->setCurrentIndex(index);
    return reader;
}

void PageColumn::closeReader(ReaderPane *reader)
{
    const int index = tabsReader->indexOf(reader);
    if (index < 0 || tabsReader->count() < 2)
        return;
    // removeTab takes the pane out without deleting it, and may emit currentReaderChanged for its
    // neighbour. Deferred deletion keeps the closed pane alive until control returns to the event
    // loop.
    tabsReader->removeTab(index);
    reader->deleteLater();
}

void PageColumn::stepReader(int step)
{
    const int count = tabsReader->count();
    // Adding count keeps the remainder from going negative: from tab 0 of 3, step -1 gives (0 - 1
    // + 3) % 3 = 2.
    if (count > 1)
        tabsReader->setCurrentIndex((tabsReader->currentIndex() + step + count) % count);
}

void PageColumn::setReaderTitle(ReaderPane *reader, const QString &title)
{
    const int index = tabsReader->indexOf(reader);
    if (index < 0)
        return;
    // Shortened first, then ampersands doubled, because a tab reads a single one as a shortcut
    // mark. In the other order the cut could split a pair and the doubled signs would count
    // towards the width.
    tabsReader->setTabText(index, tabsReader->fontMetrics().elidedText(title, Qt::ElideRight, kTabTitleWidth)
                                      .replace(QLatin1Char('&'), QStringLiteral("&&")));
    tabsReader->setTabToolTip(index, title);
}

void PageColumn::setSites(const QString &first, const QString &second)
{
    lblLink1->setText(first);
    lblLink2->setText(second);
    for (QLabel *link : {lblLink1, lblLink2})
        Describe(link, QStringLiteral("Сайт %1").arg(link->text()),
                 QStringLiteral("Открыть сайт, с которого взята документация, в браузере (Enter или пробел)"));
    // The new names have other widths, so the links must be placed again.
    layoutControls();
}

void PageColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void PageColumn::layoutControls()
{
    const int w = width();
    const int h = height();
    // The panel's top is 32 - 27 = 5; a column of 808 by 612 gives it 800 by 600.
    pnlMain->setGeometry(0, 32 - kMenuHeight, w - 8, h - (32 - kMenuHeight) - 7);
    // The classic places assume the classic font; a wider font pushes the links right.
    lblLink->adjustSize();
    lblLink1->adjustSize();
    lblLink2->adjustSize();
    // Each link starts at its classic place or just past its left neighbour, whichever is further
    // right, so sizes are settled first and the first link is moved before the second is measured.
    lblLink1->move(qMax(176, lblLink->geometry().right() + 6), 8);
    lblLink2->move(qMax(256, lblLink1->geometry().right() + 8), 8);
    const int available = pnlMain->width() - 16;
    const int width = FReadingWidth > 0 ? qMin(FReadingWidth, available) : available;
    // In a panel 800 wide, 784 is available; a reading width of 600 puts the text at 8 + (784 -
    // 600) / 2 = 100, and 0 fills all 784 from 8.
    pnlText->setGeometry(8 + (available - width) / 2, 24, width, pnlMain->height() - 32);
}

void PageColumn::setReadingWidth(int width)
{
    FReadingWidth = qMax(0, width);
    layoutControls();
}

// The panel's width as last laid out, its frame and margins included.
int PageColumn::textWidth() const
{
    return pnlText->width();
}

bool PageColumn::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == lblLink1 || watched == lblLink2) && ActivatesLink(event)) {
        // The event is consumed here, so the label does not handle it as well.
        emit siteChosen(watched == lblLink1 ? 1 : 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
