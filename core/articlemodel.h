#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>

class IniReader;

// The rows of the main window's article tree: one root, the category shown (by its name) or the
// pages a search found ("Найдено"), with a child for each article under it.
//
// The children come in as the view asks for them (canFetchMore / fetchMore), a batch at a time,
// and their texts and paths are made only when asked: a category of a hundred thousand titles
// shows at once. The paths of a category's entries are read in the background as it is shown,
// the way the file was then.
class ArticleListModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArticleListModel)

public:
    enum Role {
        // The article's page, its full native path as it opens; empty for an entry whose path
        // leads out of the base.
        PathRole = Qt::UserRole + 1,
    };
    enum class Mode { Empty, Category, Found };

    // Children a fetchMore brings in; small enough that the first screenful comes at once.
    static constexpr int kBatch = 1000;

    explicit ArticleListModel(QObject *parent = nullptr);
    ~ArticleListModel() override;

    // Category mode: the root is named name; titles are those of categoryFile (empty when there
    // is no such file), whose entries name their pages ("Articles\\template.html" when one names
    // none). Folder is the base's, with a trailing '/'.
    void showCategory(const QString &folder, const QByteArray &name, const QString &categoryFile,
                      const QByteArrayList &titles);
    // Search mode: "Найдено", and "Как заряжать — зарядка №k" for the k-th page of pages (full
    // native paths), named as the namer names it; each tells in its tooltip which page it is.
    void showFound(const QString &folder, const QString &phrase, const QStringList &pages);
    // Names a page found: its title, or its file name when no category lists it.
    using PageNamer = std::function<QString(const QString &page)>;
    void setPageNamer(PageNamer namer);
    // The namer knows more now (the titles of the base have been read): the rows say so.
    void pageNamesChanged();
    // No root at all: the folder holds no base.
    void clear();

    Mode mode() const { return FMode; }
    int articleCount() const;
    // The root; invalid in Empty mode.
    QModelIndex rootIndex() const;
    // The row-th article, brought in first when it is not yet.
    QModelIndex articleIndex(int row);
    // Brings in every article (the keyboard's search and End look at them all).
    void fetchAll();

    // The page of the row-th article, resolved on disk the way Windows finds it. Throws
    // StorageError when the entry's path leads out of the base.
    QString pagePath(int row) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    bool isRoot(const QModelIndex &index) const;
    bool isArticle(const QModelIndex &index) const;
    QString articleText(int row) const;
    QString toolTip(int row) const;
    QByteArray storedPath(int row) const;
    void fetchUpTo(int rows);
    void reset(Mode mode, const QString &folder, const QString &rootText);

    Mode FMode = Mode::Empty;
    QString FFolder;
    QString FRootText;
    int FFetched = 0;
    bool FChanging = false;
    // Category mode: the titles, and the reader of the entries' paths, made in the background.
    QByteArrayList FTitles;
    mutable std::shared_future<std::shared_ptr<const IniReader>> FEntries;
    // Search mode.
    QString FPhrase;
    QStringList FPages;
    PageNamer FNamer;
    mutable QHash<int, QString> FToolTips;
};
