#pragma once

#include <QString>
#include <QVector>

// Where the reader was in one base, kept for the user apart from the base (which may be
// read-only, shared, or carried to another machine): the article last read and where in it, the
// articles read lately and the bookmarks. A page is named by its path inside the base
// ("Articles/Uhod/Kak.html"), so the places stay good when the base folder moves.
struct ReaderPlace
{
    QString page;  // relative to the base folder, '/' between names; empty: nowhere
    QString title; // as shown; the page's file name when no category lists it
    int scroll = 0; // the page's vertical scroll position, in CSS pixels

    bool operator==(const ReaderPlace &other) const
    {
        return page == other.page && title == other.title && scroll == other.scroll;
    }
};

class ReaderState
{
public:
    static constexpr int RecentLimit = 15;

    // file: the state's file (see ReaderStateFile). A file that is missing, unreadable or not the
    // program's gives an empty state: places are a convenience, never a reason to stop.
    explicit ReaderState(const QString &file);

    const ReaderPlace &lastPlace() const { return FLast; }
    const QVector<ReaderPlace> &recent() const { return FRecent; }
    const QVector<ReaderPlace> &bookmarks() const { return FBookmarks; }
    // The reader's tabs as they were left, each at its page and place, and which was in front;
    // none kept while only one tab was open.
    const QVector<ReaderPlace> &tabs() const { return FTabs; }
    int currentTab() const { return FCurrentTab; }
    void setTabs(const QVector<ReaderPlace> &tabs, int current);

    // The reader is at place: it becomes the last place and the first of the recent articles
    // (the same page is listed once).
    void noteReading(const ReaderPlace &place);
    // Only the scroll position of the last place changes (the reader scrolled, then closed).
    void noteScroll(int scroll);

    // A bookmark for a page already bookmarked moves it to the given scroll position.
    void addBookmark(const ReaderPlace &place);
    // The bookmarks as the user arranged them (renamed, reordered, some deleted).
    void setBookmarks(const QVector<ReaderPlace> &bookmarks);

    // Writes the state atomically, making its folder when missing. Throws StorageError.
    void save() const;
    // Whether anything has changed since the state was read or last saved.
    bool changed() const { return FChanged; }

private:
    QString FFile;
    ReaderPlace FLast;
    QVector<ReaderPlace> FRecent;
    QVector<ReaderPlace> FBookmarks;
    QVector<ReaderPlace> FTabs;
    int FCurrentTab = 0;
    mutable bool FChanged = false;
};

// The state file of the base known by baseKey, in the user's data folder:
// $XDG_DATA_HOME/mobirum/reader/<hash of baseKey>.json.
QString ReaderStateFile(const QString &baseKey);

// The page's path inside the base, as ReaderPlace keeps it; empty when page is not in the base.
// ("/media/stick/base/", "/media/stick/base/Articles/Uhod/Kak.html") -> "Articles/Uhod/Kak.html"
QString PageInBase(const QString &programFolder, const QString &page);
