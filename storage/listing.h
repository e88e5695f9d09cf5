#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <functional>

// Folder listings in directory-listing order (no sorting of our own). Masks mean what they mean
// on Windows: "*.*" is every entry; "*.html" is the exact extension ".html" (".HTML", ".htm"
// and ".html5" do not count).

// Appends the bare name of every entry of Dir matching Mask, files and folders alike, except
// "." and "..", as code page 1251. A missing folder lists nothing.
void ListFiles(const QString &Dir, const QString &Mask, QByteArrayList &List);

// Appends the full native path of every entry of Dir matching Mask; with Recurse, the entries
// of a subfolder come right before the subfolder's own entry. A missing folder lists nothing.
void FindFiles(const QString &Dir, const QString &Mask, bool Recurse, QStringList &List);

// FindFiles without the list: Visit hears each path FindFiles would append, in the same order, as
// the walk comes to it; the walk ends where Visit returns false.
void VisitFiles(const QString &Dir, const QString &Mask, bool Recurse,
                const std::function<bool(const QString &Path)> &Visit);

// FindFiles(Dir, Mask, true) cut at the subfolders of Dir, so that they can be walked apart: Visit
// hears the entries of Dir itself that FindFiles would list, Subfolder each subfolder of Dir (with
// a trailing '/') at the place where FindFiles would list its entries, all in FindFiles' order.
void VisitFilesAndSubfolders(const QString &Dir, const QString &Mask,
                             const std::function<bool(const QString &Path)> &Visit,
                             const std::function<void(const QString &Folder)> &Subfolder);

// The number of entries FindFiles would list, counted without making a path of any of them; the
// subfolders of Dir are counted side by side on all processor cores.
int CountFiles(const QString &Dir, const QString &Mask, bool Recurse);
