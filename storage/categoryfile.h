#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The title rule of category files: a line holding both brackets names a title.
// "[Как почистить экран]" -> "Как почистить экран"; "path=a]b[c" -> "" (the "]" comes first).
bool TitleOfLine(const QByteArray &line, QByteArray &title);

// Every title of the category file at path, in the file's order, as the tree lists them; read a
// piece at a time, however large the file. Throws StorageError naming the file when it cannot
// be read.
QByteArrayList ReadCategoryTitles(const QString &path);
