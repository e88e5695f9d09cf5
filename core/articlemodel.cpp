/*
 * Feeds a tree view two levels of rows, a root and its articles, and works out texts, tooltips and
 * paths when they are asked for. Showing a category, showing found pages and clearing each replace
 * the whole state inside a model reset; the mode then decides which list the rows are drawn from.
 * FFetched counts the children the view has been told of, and between resets it grows only in
 * fetchUpTo. FChanging holds that growth back while a reset or an insertion is being announced.
 * Paths of a category wait for the background reader if it has not finished.
 */
#include "core/articlemodel.h"

#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "index/foundpage.h"
#include "format/inifile.h"
#include "format/categoryfile.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace {

// An entry without a path stands for the template page.
const QByteArray kDefaultPagePath = QByteArrayLiteral("Articles\\template.html");

// The two kinds of rows, told apart by their index's internal id.
constexpr quintptr kRootId = 1;
constexpr quintptr kArticleId = 2;

} // namespace

ArticleListModel::ArticleListModel(QObject *parent) : QAbstractItemModel(parent) {}

ArticleListModel::~ArticleListModel() = default;

// Call it only between beginResetModel and endResetModel. It leaves no children fetched, so the
// caller fills its list and then sets FFetched. The namer is kept.
void ArticleListModel::reset(Mode mode, const QString &folder, const QString &rootText)
{
    FMode = mode;
    FFolder = folder;
    FRootText = rootText;
    FTitles.clear();
    // Letting go of the last hold on a std::async result waits for its task, so a file still being
    // read is finished first.
    FEntries = {};
    FPhrase.clear();
    FPages.clear();
    // Keyed by row number, so they would describe the wrong pages in a new list.
    FToolTips.clear();
    FFetched = 0;
}

void ArticleListModel::showCategory(const QString &folder, const QByteArray &name, const QString &categoryFile,
                                    const QByteArrayList &titles)
{
    const QScopedValueRollback changing(FChanging, true);
    beginResetModel();
    reset(Mode::Category, folder, ShownCategoryName(folder, name));
    FTitles = titles;
    // Without a file or titles FEntries stays invalid, and storedPath answers with the template
    // page.
    if (!categoryFile.isEmpty() && !titles.isEmpty()) {
        // The file name is captured by copy because the task outlives this call. An exception
        // thrown while reading is kept and comes out of get() in storedPath.
        FEntries = std::async(std::launch::async, [categoryFile] {
                       return std::make_shared<const IniReader>(categoryFile);
                   }).share();
    }
    // The first batch needs no beginInsertRows, as the reset covers it. Of 2500 titles 1000 are
    // there at once, then 2000, then all 2500.
    FFetched = std::min(articleCount(), kBatch);
    endResetModel();
}

// "Найдено" with "зарядка №1", "зарядка №2", ... ("Как заряжать — зарядка №1" once the page is
// named): the k-th child stands for the k-th page found.
void ArticleListModel::showFound(const QString &folder, const QString &phrase, const QStringList &pages)
{
    const QScopedValueRollback changing(FChanging, true);
    beginResetModel();
    reset(Mode::Found, folder, QStringLiteral("Найдено"));
    FPhrase = phrase;
    FPages = pages;
    FFetched = std::min(articleCount(), kBatch);
    endResetModel();
}

void ArticleListModel::clear()
{
    const QScopedValueRollback changing(FChanging, true);
    beginResetModel();
    reset(Mode::Empty, QString(), QString());
    endResetModel();
}

int ArticleListModel::articleCount() const
{
    return int(FMode == Mode::Found ? FPages.size() : FTitles.size());
}

QModelIndex ArticleListModel::rootIndex() const
{
    return FMode == Mode::Empty ? QModelIndex() : createIndex(0, 0, kRootId);
}

QModelIndex ArticleListModel::articleIndex(int row)
{
    if (row < 0 || row >= articleCount())
        return QModelIndex();
    // Row 1700 brings in 1701 rows. While FChanging is set nothing comes in, and the index may
    // point past FFetched; data() answers such a row with nothing.
    fetchUpTo(row + 1);
    return createIndex(row, 0, kArticleId);
}

void ArticleListModel::fetchAll()
{
    fetchUpTo(articleCount());
}

// Who hears of rows coming in, or of the list made anew, may ask for more at once: they come
// after these have.
void ArticleListModel::fetchUpTo(int rows)
{
    rows = std::min(rows, articleCount());
    if (rows <= FFetched || FChanging)
        return;
    const QScopedValueRollback changing(FChanging, true);
    // The last row is inclusive: going from 1000 to 2000 announces rows 1000 to 1999. FFetched
    // must change between begin and end, where the view expects the row count to change.
    beginInsertRows(rootIndex(), FFetched, rows - 1);
    FFetched = rows;
    endInsertRows();
}

bool ArticleListModel::isRoot(const QModelIndex &index) const
{
    return index.isValid() && index.internalId() == kRootId;
}

bool ArticleListModel::isArticle(const QModelIndex &index) const
{
    return index.isValid() && index.internalId() == kArticleId;
}

QModelIndex ArticleListModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex goes by rowCount, so a row not fetched yet has no index here, while articleIndex
    // fetches it.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column, parent.isValid() ? kArticleId : kRootId);
}

QModelIndex ArticleListModel::parent(const QModelIndex &child) const
{
    return isArticle(child) ? rootIndex() : QModelIndex();
}

int ArticleListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return FMode == Mode::Empty ? 0 : 1;
    return isRoot(parent) && parent.column() == 0 ? FFetched : 0;
}

int ArticleListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool ArticleListModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return FMode != Mode::Empty;
    // Goes by all the articles and not by those fetched, so the root can be expanded before any
    // has come in.
    return isRoot(parent) && parent.column() == 0 && articleCount() > 0;
}

bool ArticleListModel::canFetchMore(const QModelIndex &parent) const
{
    return isRoot(parent) && FFetched < articleCount();
}

void ArticleListModel::fetchMore(const QModelIndex &parent)
{
    if (isRoot(parent))
        fetchUpTo(FFetched + kBatch);
}

QVariant ArticleListModel::data(const QModelIndex &index, int role) const
{
    if (isRoot(index))
        return role == Qt::DisplayRole ? QVariant(FRootText) : QVariant();
    if (!isArticle(index) || index.row() >= FFetched)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return articleText(index.row());
    case Qt::ToolTipRole:
        return toolTip(index.row());
    case PathRole:
        // An exception must not escape into the view that asks, so a path leading out of the base
        // becomes an empty string. Callers of pagePath itself get the exception.
        try {
            return pagePath(index.row());
        } catch (const StorageError &) {
            return QString();
        }
    default:
        return QVariant();
    }
}

QString ArticleListModel::articleText(int row) const
{
    if (FMode == Mode::Found) {
        const QString number = FPhrase + QStringLiteral(" №") + QString::number(row + 1);
        const QString name = FNamer ? FNamer(FPages.at(row)) : QString();
        // The title first: in a narrow tree it is what the reader looks for.
        return name.isEmpty() ? number : name + QStringLiteral(" — ") + number;
    }
    // Titles are kept as the bytes of the file and decoded for the rows asked for.
    return FromCp1251(FTitles.at(row));
}

// A long title does not fit the narrow tree; a page found is told by its title, its category
// and the line that holds the phrase, read the first time it is asked for.
void ArticleListModel::setPageNamer(PageNamer namer)
{
    FNamer = std::move(namer);
}

void ArticleListModel::pageNamesChanged()
{
    // Only fetched rows are announced, as the view knows no others. Tooltips already made are
    // kept.
    if (FMode == Mode::Found && FFetched > 0)
        emit dataChanged(index(0, 0, rootIndex()), index(FFetched - 1, 0, rootIndex()), {Qt::DisplayRole});
}

QString ArticleListModel::toolTip(int row) const
{
    if (FMode != Mode::Found)
        return articleText(row);
    auto known = FToolTips.constFind(row);
    // Made once per row and kept until the next reset.
    if (known == FToolTips.constEnd())
        known = FToolTips.insert(row, FoundPageToolTip(FFolder, FPages.at(row), FPhrase));
    return *known;
}

QByteArray ArticleListModel::storedPath(int row) const
{
    if (!FEntries.valid())
        return kDefaultPagePath;
    // Waits here until the background reader is done.
    return FEntries.get()->readString(FTitles.at(row), QByteArrayLiteral("path"), kDefaultPagePath);
}

QString ArticleListModel::pagePath(int row) const
{
    if (row < 0 || row >= articleCount())
        return QString();
    if (FMode == Mode::Found)
        return FPages.at(row);
    // Found pages are full paths already; a category's entry is made native and then resolved
    // against the base folder.
    return ResolveBasePath(FFolder, NativeBasePath(FFolder, storedPath(row)));
}
