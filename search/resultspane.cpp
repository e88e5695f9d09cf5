/*
 * Searches the article texts as a phrase is typed and lists the pages found, each with its hit in
 * bold. Once the typing pauses, startSearch puts a new PageSearch into FSearches under the next
 * FSerial; showProgress polls it and may show early rows, and searchEnded takes it out and sets
 * the final ones. FSearched belongs to the latest search, FShown to the rows on screen. FShown
 * must be set before the model gets its pages, because the rows are described with it later, one
 * by one.
 */
#include "search/resultspane.h"

#include "basefs/codepage.h"
#include "core/basecontroller.h"
#include "core/basefolder.h"
#include "index/foundpage.h"
#include "index/pagescan.h"
#include "index/pagesearch.h"
#include "search/foundpagesmodel.h"
#include "widgets/accessibility.h"
#include "widgets/messagebox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The pane is narrow: so many characters at most stand before the hit.
constexpr int kCharactersBeforeTheHit = 12;

// Two lines a row: the title in bold with its category, then the text around the hit, the hit
// in bold.
class FoundRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // With the text emptied the style draws just the row's background and selection; the
        // document below draws the words over them.
        item.text.clear();
        QStyle *style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        QTextDocument document;
        document.setDefaultFont(option.font);
        document.setDocumentMargin(2);
        document.setHtml(rowHtml(index));
        document.setTextWidth(option.rect.width());
        const bool selected = option.state & QStyle::State_Selected;
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = option.palette;
        // The document takes its text colour from this palette and knows nothing of the selection,
        // so the highlighted colour is put in by hand.
        context.palette.setColor(QPalette::Text, option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->save();
        painter->translate(option.rect.topLeft());
        // The painter's origin is now the row's corner, so the clip is moved back by the same
        // amount. It keeps a line longer than the row from running into its neighbours.
        painter->setClipRect(option.rect.translated(-option.rect.topLeft()));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The 8 covers the document margin of 2 above and below and leaves 4 to spare. The height
        // must not depend on the index, because the list is set to uniform item sizes.
        return {0, 2 * option.fontMetrics.lineSpacing() + 8}; // as wide as the list, never wider
    }

private:
    static QString rowHtml(const QModelIndex &index)
    {
        const QString title = index.data(Qt::DisplayRole).toString().toHtmlEscaped();
        const QString category = index.data(FoundPagesModel::CategoryRole).toString().toHtmlEscaped();
        HitContext hit;
        hit.text = index.data(FoundPagesModel::ContextRole).toString();
        hit.at = index.data(FoundPagesModel::HitStartRole).toInt();
        hit.length = index.data(FoundPagesModel::HitLengthRole).toInt();
        QString line;
        // The pieces are cut first and escaped after, because at and length count characters of
        // the plain text. In "a<b" a hit on "b" is at 2, but in the escaped "a&lt;b" it would be
        // at 5. With no hit the second line stays empty.
        if (hit.at >= 0) // cut round the hit already
            line = hit.text.left(hit.at).toHtmlEscaped() + QStringLiteral("<b>")
                   + hit.text.mid(hit.at, hit.length).toHtmlEscaped() + QStringLiteral("</b>")
                   + hit.text.mid(hit.at + hit.length).toHtmlEscaped();
        QString html = QStringLiteral("<div style='white-space:pre'><b>%1</b>").arg(title);
        if (!category.isEmpty())
            html += QStringLiteral(" <span style='opacity:0.7'>— %1</span>").arg(category);
        // Here arg fills in the last literal alone, so a "%1" inside a title or category is left
        // as it is.
        return html + QStringLiteral("<br>%1</div>").arg(line);
    }
};

} // namespace

ResultsPane::ResultsPane(BaseController *controller, QWidget *parent)
    : QWidget(parent), FController(controller), FPause(new QTimer(this)), FProgress(new QTimer(this))
{
    setObjectName(QStringLiteral("pnlResults"));
    const QString linkFolder = PagesFolder(controller->folder());
    // Runs when the view first asks for a row, perhaps long after the search. It reads FShown at
    // that moment, not FSearched, so old rows still on screen keep the phrase they were found by
    // while a newer search runs. The model has to exist before createControls, which hands it to
    // the list.
    FModel = new FoundPagesModel([this, linkFolder](const QString &page) {
        FoundRow row;
        if (const std::optional<BaseArticle> article = FController->articleOfPage(page)) {
            row.title = FromCp1251(article->title);
            row.category = FromCp1251(article->category);
        } else {
            row.title = QFileInfo(page).fileName();
        }
        row.hit = AroundTheHit(FirstHitOfPage(page, FShown, linkFolder), kCharactersBeforeTheHit);
        return row;
    }, this);
    // Rows described before the titles were there carry a file name; this has them looked up
    // again.
    connect(controller, &BaseController::titleIndexReady, FModel, &FoundPagesModel::describeAgain);
    createControls();
    FPause->setSingleShot(true);
    FPause->setInterval(kPauseMs);
    connect(FPause, &QTimer::timeout, this, &ResultsPane::startSearch);
    FProgress->setInterval(kProgressMs);
    connect(FProgress, &QTimer::timeout, this, &ResultsPane::showProgress);
}

// While a search runs: how far it got ("Поиск… 41 000 из 200 000"), and once a screen of pages
// has been found, those pages, before the search has read the whole base.
void ResultsPane::showProgress()
{
    // Looks at the latest serial alone, so an older search still winding down reports nothing.
    // Once the latest has ended, or none was started for a short phrase, the timer stops itself
    // here.
    const auto running = FSearches.find(FSerial);
    if (running == FSearches.end()) {
        FProgress->stop();
        return;
    }
    const PageSearch &search = *running->second;
    const PageSearchPreview preview = search.preview(FoundPagesModel::kRowsAtATime);
    // Done at most once a search: FShowingPreview stays set until the next startSearch, so later
    // ticks do not reset the list under a reader who is scrolling it. A search that finds fewer
    // than 100 pages shows its rows at the end only.
    if (!FShowingPreview && preview.first.size() >= FoundPagesModel::kRowsAtATime) {
        FShowingPreview = true;
        FShown = FSearched;
        FModel->setPages(preview.first);
        showFirstRow();
    }
    // Until the pages are listed there is no total to show, and the label keeps the plain text
    // startSearch gave it.
    if (search.listingDone() && search.pagesListed() > 0)
        lblFound->setText(QStringLiteral("Поиск… %1 из %2, найдено: %3")
                              .arg(QLocale().toString(search.pagesDone()), QLocale().toString(search.pagesListed()),
                                   QLocale().toString(preview.found)));
}

ResultsPane::~ResultsPane() = default; // every search stops and ends with FSearches

void ResultsPane::createControls()
{
    eFindText = new QLineEdit(this);
    eFindText->setObjectName(QStringLiteral("eFindText"));
    eFindText->setPlaceholderText(QStringLiteral("Найти в тексте статей"));
    eFindText->setClearButtonEnabled(true);
    eFindText->installEventFilter(this);
    connect(eFindText, &QLineEdit::textChanged, this, &ResultsPane::phraseChanged);

    btnCloseResults = new QToolButton(this);
    btnCloseResults->setObjectName(QStringLiteral("btnCloseResults"));
    btnCloseResults->setAutoRaise(true);
    btnCloseResults->setText(QStringLiteral("×"));
    btnCloseResults->setToolTip(QStringLiteral("Закрыть панель поиска"));
    // This only hides the pane: a running search goes on, and the phrase and rows are kept.
    connect(btnCloseResults, &QToolButton::clicked, this, &QWidget::hide);

    const SearchMode remembered = RememberedPaneSearchMode();
    cbMatchCase = new QCheckBox(QStringLiteral("Учитывать &регистр"), this);
    cbMatchCase->setObjectName(QStringLiteral("cbMatchCase"));
    // Both boxes get their remembered state before toggled is connected, so restoring them neither
    // starts a search nor stores the mode again.
    cbMatchCase->setChecked(remembered.matchCase);
    cbPageTextOnly = new QCheckBox(QStringLiteral("Только в &тексте страницы"), this);
    cbPageTextOnly->setObjectName(QStringLiteral("cbPageTextOnly"));
    cbPageTextOnly->setChecked(remembered.pageTextOnly);
    connect(cbMatchCase, &QCheckBox::toggled, this, &ResultsPane::switchesChanged);
    connect(cbPageTextOnly, &QCheckBox::toggled, this, &ResultsPane::switchesChanged);

    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));

    lstFound = new QListView(this);
    lstFound->setObjectName(QStringLiteral("lstFound"));
    lstFound->setModel(FModel);
    lstFound->setItemDelegate(new FoundRowDelegate(lstFound));
    lstFound->setUniformItemSizes(true);
    lstFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFound->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstFound->installEventFilter(this);
    connect(lstFound, &QAbstractItemView::activated, this, &ResultsPane::choose);
    connect(lstFound, &QAbstractItemView::clicked, this, &ResultsPane::choose);

    auto *field = new QHBoxLayout;
    field->setContentsMargins(0, 0, 0, 0);
    field->addWidget(eFindText, 1);
    field->addWidget(btnCloseResults);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addLayout(field);
    layout->addWidget(cbMatchCase);
    layout->addWidget(cbPageTextOnly);
    layout->addWidget(lblFound);
    layout->addWidget(lstFound, 1);
    setFocusProxy(eFindText);

    Describe(this, QStringLiteral("Поиск по тексту статей"),
             QStringLiteral("Ищет фразу во всех статьях базы по мере ввода; Ctrl+Shift+F."));
    DescribeControls(this, {
        {"eFindText", QStringLiteral("Фраза для поиска"),
         QStringLiteral("Статьи находятся по мере ввода; стрелка вниз ведёт в список, Enter открывает первую.")},
        {"btnCloseResults", QStringLiteral("Закрыть"), QStringLiteral("Прячет панель поиска.")},
        {"cbMatchCase", QStringLiteral("Учитывать регистр"),
         QStringLiteral("Если выключено, прописные и строчные буквы не различаются, а «ё» и «е» считаются одной буквой.")},
        {"cbPageTextOnly", QStringLiteral("Только в тексте страницы"),
         QStringLiteral("Если включено, ищется текст, каким его видно на странице: без тегов, со знаками вместо их кодов.")},
        {"lstFound", QStringLiteral("Найденные статьи"),
         QStringLiteral("Заголовок, категория и строка с найденной фразой; Enter или щелчок открывает статью, Escape возвращает к фразе.")},
    });
}

void ResultsPane::focusField()
{
    show();
    eFindText->setFocus(Qt::ShortcutFocusReason);
    eFindText->selectAll();
}

SearchQuery ResultsPane::query() const
{
    return {eFindText->text(), {cbMatchCase->isChecked(), cbPageTextOnly->isChecked()}};
}

bool ResultsPane::isSearching() const
{
    // A cancelled search still counts as running until searchEnded has removed it.
    return FSearches.count(FSerial) > 0;
}

void ResultsPane::switchesChanged()
{
    // Whatever Guarded returns, the search starts, so the rows follow the switches even if the
    // mode was not remembered. Unlike typing, a switch does not wait for the pause.
    Guarded(this, [this] { RememberPaneSearchMode(query().mode); });
    startSearch();
}

// The search of what was there before stops at once; the next waits for the pause.
void ResultsPane::phraseChanged()
{
    cancelRunning();
    // Starting a running timer sets it back to its full 250 ms, so quick typing leads to one
    // search after the last key.
    FPause->start();
}

void ResultsPane::cancelRunning()
{
    // The entry is only told to stop and stays in FSearches; searchEnded takes it out when its end
    // is reported.
    if (const auto running = FSearches.find(FSerial); running != FSearches.end())
        running->second->cancel(); // it goes when its end comes
}

// A phrase is two characters or more, as in the search dialog; white space aside, since the
// pane searches as the reader types.
void ResultsPane::startSearch()
{
    // Enter and the switches come here without the timer, and a pause still running would start
    // the same search a second time.
    FPause->stop();
    cancelRunning();
    // The old search is found by FSerial, so it has to be cancelled before this step. The serial
    // moves on even when the phrase proves too short, which makes the end of the old search count
    // as outdated.
    const int serial = ++FSerial;
    FSearched = query();
    // Only the length is taken from the trimmed phrase: " a " counts as 1 and clears the list,
    // while "ab " is searched for with its space.
    if (FSearched.phrase.trimmed().size() < 2) {
        FShown = FSearched;
        FModel->clear();
        lblFound->clear();
        return;
    }
    std::unique_ptr<PageSearch> search = FController->makeSearch(FSearched);
    PageSearch *started = search.get();
    // The map owns the search from here on, and it must be in place before start, since
    // searchEnded looks it up by serial. The plain pointer is kept because search is empty after
    // the move.
    FSearches[serial] = std::move(search);
    lblFound->setText(QStringLiteral("Поиск…"));
    FShowingPreview = false;
    FProgress->start();
    started->start([this, serial] {
        // Queued, so searchEnded runs later from the event loop in the pane's own thread. It
        // destroys the search, which must not happen inside that search's own callback.
        QMetaObject::invokeMethod(this, [this, serial] { searchEnded(serial); }, Qt::QueuedConnection);
    });
}

void ResultsPane::searchEnded(int serial)
{
    const auto ended = FSearches.find(serial);
    if (ended == FSearches.end())
        return;
    // Moved out of the map so that the search outlives its entry: wait is still called on it
    // below, and it is destroyed when this method returns, by whichever way.
    const std::unique_ptr<PageSearch> search = std::move(ended->second);
    FSearches.erase(ended);
    // If search 3 was cancelled and 4 has begun, the end of 3 removes its own entry and leaves the
    // rows of 4 alone.
    if (serial != FSerial)
        return;
    PageSearchResult result;
    // A search cancelled by a key press still has the latest serial until the pause is over, so
    // the check above lets it through and the cancelled flag stops it here. The rows on screen
    // stay.
    if (!Guarded(this, [&] { result = search->wait(); }) || result.cancelled)
        return;
    // The first page of the base first: the pane reads top down.
    std::reverse(result.found.begin(), result.found.end());
    FShown = FSearched;
    // Counted now because the list is moved into the model below.
    const qsizetype found = result.found.size();
    // The row the reader went to among the first pages shown stays the current one.
    const QString current = FShowingPreview ? FModel->page(lstFound->currentIndex().row()) : QString();
    FModel->setPages(std::move(result.found));
    QString text = found > 0 ? QStringLiteral("Найдено страниц: %1.").arg(found) : QStringLiteral("Ничего не найдено.");
    if (result.unreadable > 0)
        text += QStringLiteral(" Не удалось прочитать: %1.").arg(result.unreadable);
    lblFound->setText(text);
    lblFound->setToolTip(result.whyUnreadable);
    showFirstRow();
    // Looks only through the rows handed out so far, normally the first 100. If the reader's page
    // stands further down, the first row stays current.
    for (int row = 0; !current.isEmpty() && row < FModel->rowCount(); ++row) {
        if (FModel->page(row) == current) {
            lstFound->setCurrentIndex(FModel->index(row));
            break;
        }
    }
}

// The list starts at its top, the first row current (the keyboard stays in the field).
void ResultsPane::showFirstRow()
{
    lstFound->scrollToTop();
    // A reset leaves the list without a current row. Setting one here is what lets Enter in the
    // field open the first article.
    if (FModel->rowCount() > 0)
        lstFound->setCurrentIndex(FModel->index(0));
}

void ResultsPane::choose(const QModelIndex &index)
{
    if (index.isValid())
        emit articleChosen(FModel->page(index.row()), FShown.phrase, FShown.mode.matchCase);
}

bool ResultsPane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (watched == eFindText) {
        // With no rows the key is passed on and the focus stays in the field.
        if (key == Qt::Key_Down && FModel->rowCount() > 0) {
            if (!lstFound->currentIndex().isValid())
                lstFound->setCurrentIndex(FModel->index(0));
            lstFound->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Comparing phrases is not enough: a letter typed and deleted within the pause leaves
            // the same text, yet its search was cancelled, and only the active timer tells. If
            // neither test holds, Enter opens the current row.
            if (FPause->isActive() || FSearched.phrase != eFindText->text())
                startSearch(); // Enter does not wait for the pause
            else
                choose(lstFound->currentIndex());
            return true;
        }
    }
    // Other keys, Enter among them, go on to the list, which reports an opened row through
    // activated.
    if (watched == lstFound && key == Qt::Key_Escape) {
        eFindText->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
