/*
 * Turns a line edit into a title look-up with a drop-down list. An edit leads to answer(), which
 * runs the query, hands the matches and an optional note to the model, and has showList() measure
 * and place the list. The field keeps the keyboard focus and moves the list's current row itself.
 * Enter and a click both end in choose(), which hides the list and emits the match's raw title and
 * category bytes. FReady decides whether the query may run at all.
 */
#include "browser/titleindexfield.h"

#include "basefs/codepage.h"

#include <QAbstractTableModel>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTreeView>

namespace {

// More would not be read: the reader types another letter instead.
constexpr int kShownTitles = 50;
// Beyond this many rows the list scrolls; the page keys step by one less.
constexpr int kVisibleRows = 12;
// The category keeps at least this much of a narrow list, elided; the title the rest.
constexpr int kMinCategoryWidth = 60;
// Added to the measured text of a column, because font metrics leave out the cell's margins.
constexpr int kCellPadding = 12;

} // namespace

// The titles found, each with its category; a last line, when there is one, says what the list
// does not show (more titles, none, an index still being read) and cannot be chosen.
class TitleMatchModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // count: what the header says, "Найдено: 376"; empty for none.
    void show(const QVector<TitleMatch> &matches, const QString &note, const QString &count = QString())
    {
        // A full reset also drops the view's current row, which is why answer() sets it again
        // after show().
        beginResetModel();
        FMatches = matches;
        FNote = note;
        FCount = count;
        endResetModel();
    }
    void setCategoryText(TitleIndexField::CategoryText text) { FCategoryText = std::move(text); }
    int matchCount() const { return int(FMatches.size()); }
    const TitleMatch &match(int row) const { return FMatches.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // The note counts as one more row: 50 matches with a note give 51 rows, the note at index
        // 50.
        return parent.isValid() ? 0 : int(FMatches.size()) + (FNote.isEmpty() ? 0 : 1);
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        const bool note = index.row() >= FMatches.size();
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            if (note)
                return index.column() == 0 ? QVariant(FNote) : QVariant();
            const TitleMatch &found = FMatches.at(index.row());
            // The callback gets the raw bytes; without a callback the category is decoded from
            // code page 1251 like the title.
            if (index.column() == 1 && FCategoryText)
                return FCategoryText(found.category);
            return FromCp1251(index.column() == 0 ? found.title : found.category);
        }
        if (role == Qt::ForegroundRole && (note || index.column() == 1))
            return QPalette().brush(QPalette::Disabled, QPalette::Text);
        return QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        return section == 0 ? FCount : QStringLiteral("Категория");
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Without flags the note row can't be selected; choose() refuses its row number as well.
        if (!index.isValid() || index.row() >= FMatches.size())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    QVector<TitleMatch> FMatches;
    QString FNote;
    QString FCount;
    TitleIndexField::CategoryText FCategoryText;
};

// The list belongs to listParent and the model to the field. listParent must be an ancestor of the
// field, since showList() maps coordinates to it with mapTo().
TitleIndexField::TitleIndexField(Query query, QWidget *listParent, QWidget *parent)
    : QLineEdit(parent), FQuery(std::move(query)), FListParent(listParent), FList(new QTreeView(listParent)),
      FModel(new TitleMatchModel(this))
{
    setObjectName(QStringLiteral("eIndex"));
    setPlaceholderText(QStringLiteral("Указатель статей (Ctrl+L)"));
    setClearButtonEnabled(true);
    setToolTip(QStringLiteral("Несколько букв или слов из заголовка статьи, в любом порядке"));

    FList->setObjectName(QStringLiteral("lstIndex"));
    FList->setModel(FModel);
    FList->setRootIsDecorated(false);
    FList->header()->setSectionsClickable(false);
    FList->header()->setSectionsMovable(false);
    // Lets showList() take the height of row 0 for all rows.
    FList->setUniformRowHeights(true);
    // If a click moved the focus to the list, focusOutEvent would hide it before the click was
    // complete.
    FList->setFocusPolicy(Qt::NoFocus);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setTextElideMode(Qt::ElideRight);
    FList->header()->setStretchLastSection(false);
    // showList() sets the title column's width; the category column takes what is left.
    FList->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    FList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    FList->hide();
    connect(FList, &QTreeView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    // textEdited, unlike textChanged, stays silent on setText(), so text set by code doesn't open
    // the list.
    connect(this, &QLineEdit::textEdited, this, &TitleIndexField::answer);
    FListParent->installEventFilter(this);
}

void TitleIndexField::setCategoryText(CategoryText text)
{
    FModel->setCategoryText(std::move(text));
}

void TitleIndexField::refresh()
{
    // A hidden list stays hidden: news about the index must not pop it up.
    if (FList->isVisible())
        answer();
}

void TitleIndexField::setIndexReady(bool ready)
{
    // Stored before refresh(), because answer() reads it. A list showing the waiting note then
    // gets the results for the text already typed.
    FReady = ready;
    refresh();
}

void TitleIndexField::answer()
{
    const QString typed = text();
    if (typed.trimmed().isEmpty()) {
        hideList();
        return;
    }
    if (!FReady) {
        FModel->show({}, QStringLiteral("Указатель ещё составляется…"));
        showList();
        return;
    }
    const TitleQueryResult result = FQuery(typed, kShownTitles);
    QString note;
    // With 376 found and 50 returned the note speaks of 326 more; when all are returned it stays
    // empty and adds no row.
    if (result.total == 0)
        note = QStringLiteral("Не найдено");
    else if (result.total > result.matches.size())
        note = QStringLiteral("… и ещё %1: уточните запрос").arg(result.total - result.matches.size());
    FModel->show(result.matches, note, QStringLiteral("Найдено: %1").arg(result.total));
    showList();
    // With no matches row 0 is the note, which must not become current.
    if (FModel->matchCount() > 0)
        FList->setCurrentIndex(FModel->index(0, 0));
}

// Under the field, as wide as the titles and their categories need and the window allows; when
// the window is too narrow, the categories are cut short first.
void TitleIndexField::showList()
{
    const QPoint at = mapTo(FListParent, QPoint(0, height()));
    // Never less than the field's own width, so the upper bound given to qBound below can't fall
    // under the lower one.
    const int room = qMax(this->width(), FListParent->width() - at.x() - 8);
    const QFontMetrics metrics = FList->fontMetrics();
    int titles = metrics.horizontalAdvance(FModel->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());
    int categories = metrics.horizontalAdvance(FModel->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString());
    for (int row = 0; row < FModel->rowCount(); ++row) {
        titles = qMax(titles, metrics.horizontalAdvance(FModel->index(row, 0).data().toString()));
        categories = qMax(categories, metrics.horizontalAdvance(FModel->index(row, 1).data().toString()));
    }
    titles += kCellPadding;
    categories += kCellPadding;
    const int rows = qBound(1, FModel->rowCount(), kVisibleRows);
    const int chrome = 2 * FList->frameWidth()
                       + (FModel->rowCount() > kVisibleRows ? FList->verticalScrollBar()->sizeHint().width() : 0);
    // With a field of 200, titles 412, categories 162, chrome 2 and room 500, the sum 576 is cut
    // to 500. The titles keep 412 and the categories get 86; titles of 600 would be cut to 438,
    // leaving the categories 60.
    const int width = qBound(this->width(), titles + categories + chrome, room);
    FList->header()->resizeSection(0, qMax(0, qMin(titles, width - chrome - kMinCategoryWidth)));
    // sizeHintForRow() gives -1 when there is no row, so the field's font height serves as a
    // floor.
    const int rowHeight = qMax(FList->sizeHintForRow(0), fontMetrics().height() + 2);
    const int height = rows * rowHeight + FList->header()->sizeHint().height() + 2 * FList->frameWidth();
    FList->setGeometry(at.x(), at.y(), width, height);
    FList->show();
    FList->raise();
}

void TitleIndexField::hideList()
{
    FList->hide();
}

void TitleIndexField::moveCurrent(int rows)
{
    if (!FList->isVisible() || FModel->matchCount() == 0)
        return;
    // Clamped to the matches, so the note is not reached: from row 3, Page Up (-11) stops at 0.
    // With no current row (-1), one step down lands on 0.
    const int row = qBound(0, FList->currentIndex().row() + rows, FModel->matchCount() - 1);
    FList->setCurrentIndex(FModel->index(row, 0));
}

void TitleIndexField::choose(int row)
{
    // Turns away the note row and the -1 of an invalid current index.
    if (row < 0 || row >= FModel->matchCount())
        return;
    // A copy, because a slot of articleChosen may refresh the model while the signal's arguments
    // are still in use.
    const TitleMatch found = FModel->match(row);
    hideList();
    emit articleChosen(found.title, found.category);
}

void TitleIndexField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        // On a hidden list Down asks again for the text in the field and stays on the first match.
        if (!FList->isVisible())
            answer();
        else
            moveCurrent(1);
        return;
    case Qt::Key_Up:
        moveCurrent(-1);
        return;
    case Qt::Key_PageDown:
        // One less than a full page, so a row of the previous page stays in sight.
        moveCurrent(kVisibleRows - 1);
        return;
    case Qt::Key_PageUp:
        moveCurrent(-(kVisibleRows - 1));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (FList->isVisible())
            choose(FList->currentIndex().row());
        return;
    case Qt::Key_Escape:
        hideList();
        emit left();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

// A menu or a box opened over the field leaves the list as it is.
void TitleIndexField::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        hideList();
    QLineEdit::focusOutEvent(event);
}

bool TitleIndexField::eventFilter(QObject *watched, QEvent *event)
{
    // The room depends on the parent's width, so the list is measured again. The event is only
    // observed and still reaches the parent.
    if (watched == FListParent && event->type() == QEvent::Resize && FList->isVisible())
        showList();
    return QLineEdit::eventFilter(watched, event);
}
