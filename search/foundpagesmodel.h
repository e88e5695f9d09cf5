#pragma once

#include "index/bodymatch.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

#include <functional>

// One row of the results pane: the article's title and category, and the text around the first
// hit with the hit in it.
struct FoundRow
{
    QString title; // the page's file name when no category lists it
    QString category;
    HitContext hit; // the text round the hit, as AroundTheHit cuts it
};

// The pages a search found, as rows. However many there are, the view gets a hundred at a time
// as it scrolls (canFetchMore, fetchMore), and a row is described (its title looked up, its page
// read for the hit) only when it is first shown.
class FoundPagesModel : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FoundPagesModel)

public:
    enum Role {
        CategoryRole = Qt::UserRole + 1,
        ContextRole,    // the text around the hit
        HitStartRole,   // where the hit stands in it, -1 for none
        HitLengthRole,
        PageRole,       // the page's full path
    };
    static constexpr int kRowsAtATime = 100;

    using Describe = std::function<FoundRow(const QString &page)>;
    explicit FoundPagesModel(Describe describe, QObject *parent = nullptr);

    // The rows of a new search; the first hundred are there at once.
    void setPages(QStringList pages);
    void clear() { setPages({}); }
    // The rows are described again when next shown (the titles have been read since).
    void describeAgain();
    // Every page found, shown or not yet.
    int pagesFound() const { return int(FPages.size()); }
    QString page(int row) const { return FPages.value(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    const FoundRow &row(int row) const;

    Describe FDescribe;
    QStringList FPages;
    int FFetched = 0;
    // While rows come or go, one who hears of it and asks for more waits for the next time.
    bool FChanging = false;
    mutable QHash<int, FoundRow> FDescribed;
};

// The text around a hit cut to a row's width: a few words before it, more after, "…" where
// text was left out, the hit moved with it.
// ("Очень длинное начало строки, в которой стоит фраза", hit "фраза") -> "…в которой стоит фраза"
HitContext AroundTheHit(const HitContext &hit, int before = 24, int after = 160);
