#pragma once

#include <QByteArray>
#include <QJsonValue>

// Titles, category names and names on disk in the program's own JSON files (the replaced
// articles, the article kept unfiled): kept as the text they stand for, so that the files read
// as they look to the user. Bytes that would not come back the same from that text (a 1251 byte
// that has no character, a name on disk that is not UTF-8) are kept as {"hex": "…"} instead.
// Files written before kept each byte as one Latin-1 character; they are still read.

QJsonValue JsonOfCp1251(const QByteArray &bytes);
// latin1: the value comes from a file of the older kind.
QByteArray Cp1251OfJson(const QJsonValue &value, bool latin1);

// A name on disk, as its bytes (EncodePath's).
QJsonValue JsonOfFileName(const QByteArray &bytes);
QByteArray FileNameOfJson(const QJsonValue &value, bool latin1);
