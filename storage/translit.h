#pragma once

#include <QByteArray>

// Title or category name (code page 1251) to the Latin file name the base uses:
// "Как почистить экран" -> "Kak_pochistit'_ekran". Only the part after the last '\\' or ':'
// is converted. When a file of the converted name exists in the current folder, S comes back
// unchanged.
QByteArray Translit(const QByteArray &S);
