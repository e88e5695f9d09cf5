#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

// Folder listings in directory-listing order (no sorting of our own). Masks mean what they mean
// on Windows: "*.*" is every entry; "*.html" is the exact extension ".html" (".HTML", ".htm"
// and ".html5" do not count). Temporary files a write cut short left behind are never listed
// (storage/leftovers.h).

// Appends the bare name of every entry of Dir matching Mask, files and folders alike, except
// "." and "..", as code page 1251. A missing folder lists nothing.
void ListFiles(const QString &Dir, const QString &Mask, QByteArrayList &List);

// Appends the full native path of every entry of Dir matching Mask; with Recurse, the entries
// of a subfolder come right before the subfolder's own entry. A missing folder lists nothing.
void FindFiles(const QString &Dir, const QString &Mask, bool Recurse, QStringList &List);
