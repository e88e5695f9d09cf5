/*
 * Hands a view the pages of a search in portions and describes a row when data first needs it.
 * setPages starts over with the first portion, the view draws more through canFetchMore and
 * fetchMore, and data answers from the cache that row fills. That cache is keyed by position in
 * FPages, so it must be emptied whenever the list is replaced. AroundTheHit stands apart from the
 * model and cuts a text down to the part around its hit.
 */
#include "search/foundpagesmodel.h"

#include <QScopedValueRollback>

FoundPagesModel::FoundPagesModel(Describe describe, QObject *parent)
    : QAbstractListModel(parent), FDescribe(std::move(describe))
{
}

void FoundPagesModel::setPages(QStringList pages)
{
    const QScopedValueRollback<bool> changing(FChanging, true);
    beginResetModel();
    FPages = std::move(pages);
    FFetched = qMin(int(FPages.size()), kRowsAtATime);
    FDescribed.clear();
    endResetModel();
}

void FoundPagesModel::describeAgain()
{
    FDescribed.clear();
    if (FFetched > 0)
        emit dataChanged(index(0), index(FFetched - 1));
}

int FoundPagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FFetched;
}

bool FoundPagesModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !FChanging && FFetched < FPages.size();
}

void FoundPagesModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const QScopedValueRollback<bool> changing(FChanging, true);
    const int more = qMin(kRowsAtATime, int(FPages.size()) - FFetched);
    // Both ends are inclusive: with 250 pages and 100 rows out, this announces rows 100 to 199,
    // and the next call 200 to 249.
    beginInsertRows(QModelIndex(), FFetched, FFetched + more - 1);
    FFetched += more;
    endInsertRows();
}

const FoundRow &FoundPagesModel::row(int row) const
{
    auto found = FDescribed.find(row);
    if (found == FDescribed.end())
        found = FDescribed.insert(row, FDescribe ? FDescribe(FPages.at(row)) : FoundRow());
    return *found;
}

QVariant FoundPagesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    // Answered before row is called, so asking for the path does not run FDescribe.
    if (role == PageRole)
        return FPages.at(index.row());
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role < CategoryRole)
        return QVariant();
    const FoundRow &found = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return found.title;
    case Qt::ToolTipRole:
        return found.hit.text;
    case CategoryRole:
        return found.category;
    case ContextRole:
        return found.hit.text;
    case HitStartRole:
        return found.hit.at;
    case HitLengthRole:
        return found.hit.length;
    default:
        return QVariant();
    }
}

HitContext AroundTheHit(const HitContext &hit, int before, int after)
{
    if (hit.at < 0)
        return hit;
    const QString &text = hit.text;
    qsizetype from = qMax<qsizetype>(0, hit.at - before);
    if (from > 0) { // from a word on: after the first space of the part left in
        const qsizetype space = text.indexOf(QLatin1Char(' '), from);
        // A space at or past the hit is passed over, since starting after it would cut into the
        // hit.
        if (space >= 0 && space < hit.at)
            from = space + 1;
    }
    while (from < hit.at && text.at(from).isSpace())
        ++from;
    qsizetype to = qMin(text.size(), hit.at + hit.length + after);
    // Taken before the trimming below, so dropping mere trailing spaces adds no "…".
    const bool cutAtEnd = to < text.size();
    while (to > hit.at + hit.length && text.at(to - 1).isSpace())
        --to;
    HitContext cut;
    const QString lead = from > 0 ? QStringLiteral("…") : QString();
    cut.text = lead + text.mid(from, to - from) + (cutAtEnd ? QStringLiteral("…") : QString());
    // In the header's example the hit is at 45: from starts at 21, moves past the space at 28 to
    // 29, and the hit lands at 1 + 45 - 29 = 17.
    cut.at = lead.size() + hit.at - from;
    cut.length = hit.length;
    return cut;
}
