#pragma once

#include "basefs/errors.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QString>

// Filing writes into a base that other running copies of the program may be filing into at the
// same moment, on this computer or on another one sharing the base's folder over the network.
// Each filing reads the category file, chooses free page and picture names and writes them all
// while holding one lock for the whole base. One lock for the base rather than one per category
// file: categories share article folders (names that differ only in Й/И or in letter case
// transliterate alike), the free names must be chosen and taken in one step, and a lock file in
// Category/ would show as a category. A filing takes milliseconds, so filings queue behind each
// other unnoticed.
//
// The lock is two locks, taken in this order, both in the program folder:
//  - ".~mobirum-filing.lock", locked with flock: copies on one computer. Never written; opened
//    read-only where another user's file cannot be opened for writing (flock works on it), and
//    made as writable for the group and the others as the folder is.
//  - ".~mobirum-filing.owner", created exclusively and removed at the end: copies on other
//    computers, for which a network folder's flock excludes nothing, while its server makes an
//    exclusive create atomic. It names its holder (computer, process, time) and holds a note of
//    the filing under way. A holder that went away without removing it (killed, its computer
//    off) leaves it behind; it is taken over only when provably stale: its holder was on this
//    computer and is gone, or it is older than StaleLockAge, far beyond any filing.
// Whoever takes over a stale lock removes what the interrupted filing left: the atomic writer's
// temporary files in Category/ and in the article folder the note names, and a new page and new
// pictures that no entry names yet (an entry that did reach the category file keeps its page and
// pictures).
struct FilingNote
{
    QByteArray folder;       // the article folder written into: "Articles\\Uhod"
    QByteArray category;     // the category file: "Category\\Уход"
    QByteArray title;
    QByteArray page;         // the page, when the filing makes it new: "Articles\\Uhod\\Kak.html"
    QByteArrayList pictures; // the pictures the filing adds to the base
};

// A lock older than this is taken over even when its holder cannot be asked (another computer).
constexpr int StaleLockAge = 10 * 60;

// Who holds the lock, as far as its lock file tells.
struct LockHolder
{
    QString host;      // empty when unknown
    qint64 process = 0;
    QDateTime since;   // invalid when unknown
    bool thisComputer = false;

    // "компьютер «pc-7», процесс 4711, с 14:02:11"; the date too when not today.
    QString description() const;
};

// Another copy of the program holds the lock at this moment; trying again later may succeed.
class FilingLockBusy : public StorageError
{
public:
    explicit FilingLockBusy(const LockHolder &holder);
    const LockHolder &holder() const { return FHolder; }

private:
    LockHolder FHolder;
};

class FilingLock
{
public:
    // Takes the lock, trying again for up to waitMs while another copy holds it; 0 tries once
    // and returns at once (a window tries so, again on a timer, and never blocks). Throws
    // FilingLockBusy while another copy holds it, StorageError in Russian naming the real cause
    // when it cannot be taken at all (a read-only base, a link or a FIFO in its place).
    explicit FilingLock(const QString &programFolder, int waitMs = 0);
    // A filing noted by writing() and not done() is undone at once: its new page and pictures go.
    ~FilingLock();
    FilingLock(const FilingLock &) = delete;
    FilingLock &operator=(const FilingLock &) = delete;

    // Empty, or what the user is to read when the lock was taken over from a holder that was gone.
    const QString &takenOver() const { return FTakenOver; }

    // Notes the filing before its first write; done() clears the note after its last.
    void writing(const FilingNote &note);
    void done();
    // The filing failed: takes away now what the note names and no entry does, as the
    // destructor would (before the folders the filing made are taken away too).
    void undo();

private:
    void take();
    void release();

    QString FProgramFolder;
    int FLocalFd = -1;
    int FSharedFd = -1;
    QByteArray FHeader; // the holder's lines at the start of the shared lock file
    QByteArray FNote;   // the note written after them, empty when none
    QString FTakenOver;
};

// Page display rewrites a page on disk; a filing in another copy may be replacing that very page
// at the same moment, and the display's older text must not be written back over it. Display
// takes the lock too, never waiting: held() is false while a filing runs (or when the lock cannot
// be taken at all), and the page is then left as it is on disk. It takes over a stale lock only
// when no filing was under way (else the next filing does, and tidies), and it leaves no lock
// file behind.
class PageWriteLock
{
public:
    explicit PageWriteLock(const QString &programFolder);
    ~PageWriteLock();
    PageWriteLock(const PageWriteLock &) = delete;
    PageWriteLock &operator=(const PageWriteLock &) = delete;

    bool held() const { return FHeld; }

private:
    QString FProgramFolder;
    int FLocalFd = -1;
    int FSharedFd = -1;
    QByteArray FHeader;
    bool FHeld = false;
};

// At start: when no one is filing and the last filing was interrupted (its lock is stale),
// removes what it left. Never creates a lock file where there is none and never waits; does
// nothing on a base that cannot be written.
void TidyAfterInterruptedFiling(const QString &programFolder);

// Removes the atomic writer's temporary files from folder, however young: only for a folder no
// one else writes into at this moment (Category/ while holding the lock; see basefs/leftovers.h
// for the start's removal of old ones everywhere).
void RemoveWriterTemporaryFiles(const QString &folder);
