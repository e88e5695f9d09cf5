#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Folder listings in the order Windows (NTFS) gives them, whatever order the file system here
// keeps: by each name's UpperCaseName of its text (TextOfFileName), compared as UTF-16 units,
// so Latin comes before Cyrillic and "Ё" before "А", letter case aside. Names that Windows could
// not hold side by side (they differ only in letter case, or only in the bytes of their
// encoding) follow the order of their bytes, so a base lists the same on every machine.
// Masks mean what they mean on Windows: "*.*" is every entry; "*.html" is the exact extension
// ".html" (".HTML", ".htm" and ".html5" do not count). Temporary files a write cut short left
// behind are never listed by ListFiles and FindFiles (basefs/leftovers.h).

// Appends the name of every entry of Dir matching Mask, files and folders alike, except "." and
// "..", as code page 1251 (Cp1251OfFileName). A missing folder lists nothing.
void ListFiles(const QString &Dir, const QString &Mask, QByteArrayList &List);

// Appends the full native path of every entry of Dir matching Mask; with Recurse, the entries
// of a subfolder come right before the subfolder's own entry. A missing folder lists nothing.
void FindFiles(const QString &Dir, const QString &Mask, bool Recurse, QStringList &List);

// Every entry of the folder (except "." and "..") as the bytes of its name on disk, in the file
// system's own order, for lookups that need no order. A missing folder lists nothing.
QByteArrayList FolderEntryNames(const QString &dir);

// A name as Windows compares names: every UTF-16 unit mapped to its capital, one to one
// ("ёлка.html" -> "ЁЛКА.HTML"; "е" and "ё" stay two letters).
QString UpperCaseName(const QString &name);

// FindFiles without the list: Visit hears each path FindFiles would append, in the same order, as
// the walk comes to it; the walk ends where Visit returns false, or as soon as Stop is set (also
// while a large folder is still being read).
void VisitFiles(const QString &Dir, const QString &Mask, bool Recurse,
                const std::function<bool(const QString &Path)> &Visit);
void VisitFiles(const QString &Dir, const QString &Mask, bool Recurse,
                const std::function<bool(const QString &Path)> &Visit, const std::atomic<bool> *Stop);

// FindFiles(Dir, Mask, true) cut at the subfolders of Dir, so that they can be walked apart: Visit
// hears the entries of Dir itself that FindFiles would list, Subfolder each subfolder of Dir (with
// a trailing '/') at the place where FindFiles would list its entries, all in FindFiles' order.
void VisitFilesAndSubfolders(const QString &Dir, const QString &Mask,
                             const std::function<bool(const QString &Path)> &Visit,
                             const std::function<void(const QString &Folder)> &Subfolder);

// Whether FindFiles takes an entry named name for Mask ("a.html" for "*.html", not "a.HTML").
bool MatchesMask(const QString &name, const QString &Mask);

// Whether FindFiles lists path a before path b of the same walk, both given relative to the
// folder walked as the bytes of their names on disk, separated by '/':
// "Kamery/b.html" before "kamery2/a.html" ("KAMERY" < "KAMERY2"), "Cat/x.html/in.html" before
// "Cat/x.html" (a folder's entries come before the folder). Equal paths are not before each other.
bool PathListedBefore(const QByteArray &a, const QByteArray &b);

// The number of entries FindFiles would list, counted without making a path of any of them; the
// subfolders of Dir are counted side by side on all processor cores. Only the writer's
// leftovers are not told apart here: they never end in ".html", so no page count holds them.
int CountFiles(const QString &Dir, const QString &Mask, bool Recurse);
