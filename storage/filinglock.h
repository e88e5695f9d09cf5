#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// Filing writes into a base that other running copies of the program may be filing into at the
// same moment. Each filing reads the category file, chooses free page and picture names and
// writes them all while holding one lock for the whole base: the file ".~mobirum-filing.lock" in
// the program folder, locked with flock. One lock for the base rather than one per category file:
// categories share article folders (names that differ only in Й/И or in letter case transliterate
// alike), the free names must be chosen and taken in one step, and a lock file in Category/ would
// show as a category. A filing takes milliseconds, so filings queue behind each other unnoticed.
//
// The lock file also holds a note of the filing under way until it is done. A run killed
// half-way leaves the atomic writer's temporary files in Category/ and in the article folder, and
// perhaps a new page and new pictures that no entry names yet; whoever takes the lock next
// removes them (an entry that did reach the category file keeps its page and pictures).
struct FilingNote
{
    QByteArray folder;       // the article folder written into: "Articles\\Uhod"
    QByteArray category;     // the category file: "Category\\Уход"
    QByteArray title;
    QByteArray page;         // the page, when the filing makes it new: "Articles\\Uhod\\Kak.html"
    QByteArrayList pictures; // the pictures the filing adds to the base
};

class FilingLock
{
public:
    // Waits up to waitMs for the lock, then tidies after an interrupted filing. Throws
    // StorageError, in Russian, when the lock file cannot be made (a read-only base, a link in
    // its place) or another copy holds the lock that long.
    explicit FilingLock(const QString &programFolder, int waitMs = 10000);
    ~FilingLock();
    FilingLock(const FilingLock &) = delete;
    FilingLock &operator=(const FilingLock &) = delete;

    // Notes the filing before its first write; done() clears the note after its last.
    void writing(const FilingNote &note);
    void done();

private:
    QString FProgramFolder;
    int FFd = -1;
};

// Page display rewrites a page on disk; a filing in another copy may be replacing that very page
// at the same moment, and the display's older text must not be written back over it. Display
// takes the lock shared, never waiting: held() is false while a filing runs (or when the lock
// file cannot be opened), and the page is then left as it is on disk. A base no copy ever filed
// into has no lock file: held() is true without one.
class PageWriteLock
{
public:
    explicit PageWriteLock(const QString &programFolder);
    ~PageWriteLock();
    PageWriteLock(const PageWriteLock &) = delete;
    PageWriteLock &operator=(const PageWriteLock &) = delete;

    bool held() const { return FHeld; }

private:
    int FFd = -1;
    bool FHeld = false;
};

// At start: when no one is filing and the last filing was interrupted, removes what it left.
// Never creates the lock file and never waits; does nothing on a base that cannot be written.
void TidyAfterInterruptedFiling(const QString &programFolder);

// Removes the atomic writer's temporary files from folder, however young: only for a folder no
// one else writes into at this moment (Category/ while holding the lock; see storage/leftovers.h
// for the start's removal of old ones everywhere).
void RemoveWriterTemporaryFiles(const QString &folder);
