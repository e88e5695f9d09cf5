#pragma once

#include <QByteArray>
#include <QString>

// The base's text is code page 1251 bytes; widgets and the file system speak Unicode.
// Every conversion between the two goes through here.

QString FromCp1251(const QByteArray &bytes);

// Characters code page 1251 cannot hold become '?'; ok (when given) tells whether all fit.
QByteArray ToCp1251(const QString &text, bool *ok = nullptr);

// Names on disk are in the platform's own encoding (UTF-8 here); in memory they are code page 1251.
inline QString FileNameFromCp1251(const QByteArray &name) { return FromCp1251(name); }
inline QByteArray Cp1251FromFileName(const QString &name) { return ToCp1251(name); }
