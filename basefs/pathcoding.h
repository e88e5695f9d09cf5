#pragma once

#include <QByteArray>
#include <QString>

// Names on disk are bytes, and bases copied from Windows hold names that are not UTF-8 (code
// page 1251 or 866 bytes). Qt's own file classes turn such bytes into U+FFFD and can then open
// nothing, so paths in memory keep them losslessly: a valid UTF-8 sequence is its characters, and
// any other byte b is the lone surrogate U+DC00 + b. "Категории" in UTF-8 reads as itself;
// the 1251 bytes "\xCA\xE0\xF2" read as U+DCCA U+DCE0 U+DCF2 and go back to the same bytes.
// Only a lone surrogate is such a byte: in a surrogate pair it is half of a character ("📱" is
// U+D83D U+DCF1).
QString DecodePath(const QByteArray &bytes);
QByteArray EncodePath(const QString &path);
