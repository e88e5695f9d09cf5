#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The way back to Windows. A base that lived on this system may hold what a Windows disk or a
// FAT stick cannot take: names that are not UTF-8 (a stick shows them garbled, and the
// category paths no longer meet their folders), names that differ only in letter case (they
// collapse into one there, and one's entries are lost), names or paths Windows refuses. The
// check lists them, with the base's own faults a user should hear of on the way; the repairs
// mend what can be mended without a choice only the user can make, each step atomic.

enum class BaseFault {
    NameNotUtf8,            // a name on disk is not the UTF-8 of the text it reads as
    NamesEqualIgnoringCase, // two names of one folder that Windows takes for one
    NameWindowsRefuses,     // a character, a device name or an ending Windows cannot hold
    PathTooLong,            // longer than Windows' path limit, or a name longer than FAT's
    EntryPageMissing,       // a category entry whose page is not there
    EntryOutsideBase,       // a category entry whose path leads out of the base
    EntryNotAsOnDisk,       // an entry that finds its page here, but not by the page's own name
                            // (an 8.3 alias, which a copy makes anew): Windows may not find it
    PageNotListed,          // a page no category lists
    CategoryNotCp1251,      // a category file that is not code page 1251 text
    NameReadingGuessed,     // a name not in UTF-8 whose reading is a guess (codepage.h) that no
                            // category entry proves: renamed only when the user accepts it
    EntryAliasAmbiguous,    // an entry naming its page by an 8.3 alias more than one file of a
                            // copy may have had: nothing is opened by guess; repairable when the
                            // entry's title transliterates to one of them
};

struct BaseFinding
{
    BaseFault fault;
    QString path;    // the name concerned, relative to the base: "Category/Аккумуляторы"
    QString message; // what is wrong, in Russian, the path included
    bool repairable = false; // RepairBase mends it
    QString proposal;        // NameReadingGuessed: the text the name would be renamed to, once accepted
};

// Everything the check finds in the base in programFolder: Category/ and Articles/ at any
// depth, names first, then the entries and pages, in listing order. The program's own files
// (the filing lock, temporary files of cut-short writes) are none of the base's.
QList<BaseFinding> CheckBase(const QString &programFolder);

// The first part of CheckBase alone: the names of Category/ and Articles/ at any depth.
QList<BaseFinding> CheckBaseNames(const QString &programFolder);

struct BaseRepairReport
{
    QStringList done;    // each step taken, in Russian
    QStringList notDone; // each repair that could not be made, and why
};

// The safe repairs, under the filing lock, in this order:
//   - categories whose names are equal ignoring letter case are merged into one: the entries of
//     the others are added to the first (the one with a UTF-8 name, if any), those it already
//     has left out, and the others removed;
//   - folders of Articles/ whose names are equal ignoring letter case are merged the same way,
//     when no two of their files are one name for Windows, a file a rename: every entry finds
//     its page at every step (the resolver looks in the other folder where one lacks it);
//   - names that are not UTF-8 are renamed to the UTF-8 of the text they read as, or of the
//     text the category entries that find them spell them with; a name whose reading is a guess
//     that no entry proves only with acceptGuessedReadings, the user's yes to the proposals;
//   - category entries whose paths Windows would not take to their pages (an 8.3 alias, another
//     spelling of a renamed name) are rewritten to the page's path as it is on disk; an alias
//     several pages may have had only where the title names one of them;
//   - category files saved in UTF-8 are written back in code page 1251 when every character
//     fits.
// Each file is replaced atomically and each rename is one step; nothing else is touched.
// Throws StorageError when the filing lock cannot be taken.
BaseRepairReport RepairBase(const QString &programFolder, bool acceptGuessedReadings = false);

// The program's own files in a base: the filing lock and what cut-short writes leave. A copy of
// the base leaves them out.
bool IsProgramOwnFile(const QString &folder, const QByteArray &name);

// One entry of a folder of the base, as the check and the copy for Windows see it.
struct BaseName
{
    QByteArray bytes;    // as on disk
    QString text;        // TextOfFileName: what the name is on Windows
    QString upper;       // UpperCaseName of the text: what Windows compares
    bool folder = false; // a real folder, not a link to one
    bool file = false;   // a regular file, links followed
    bool link = false;   // a symbolic link

    bool isUtf8() const; // the bytes are the UTF-8 of the text
};

// The entries of a folder in the order Windows lists them, without the program's own files.
QList<BaseName> BaseNamesIn(const QString &folder);

// The names of a folder Windows takes for one, each group in listing order, the groups too.
QList<QList<BaseName>> NamesSameForWindows(const QList<BaseName> &names);
