#pragma once

#include <QByteArray>

// Title or category name (code page 1251) to the Latin file name the base uses:
// "Как почистить экран" -> "Kak_pochistit'_ekran". Only the part after the last '\\' or ':'
// is converted. When a file of the converted name exists in the current folder, S comes back
// unchanged.
QByteArray Translit(const QByteArray &S);

// The names the editor gives the files it makes: every character of name converted as Translit
// converts it, whatever its length, and nothing else. The result depends on name alone (never on
// the files of the current folder), and a '\\' or ':' stays in it as it is.
QByteArray LatinName(const QByteArray &name);
