#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The base's text is code page 1251 bytes; widgets and the file system speak Unicode.
// Every conversion between the two goes through here.

QString FromCp1251(const QByteArray &bytes);

// Characters code page 1251 cannot hold become '?'; ok (when given) tells whether all fit.
QByteArray ToCp1251(const QString &text, bool *ok = nullptr);

// HTML text in code page 1251: a character it cannot hold becomes a numeric character
// reference, which a page shows as that character: "1 → 2 ≥ 1" -> "1 &#8594; 2 &#8805; 1".
QByteArray ToCp1251WithReferences(const QString &text);

// Names the program makes on disk are UTF-8; in memory they are code page 1251.
inline QString FileNameFromCp1251(const QByteArray &name) { return FromCp1251(name); }
inline QByteArray Cp1251FromFileName(const QString &name) { return ToCp1251(name); }

// A name found on disk as the text it stands for: the name the program shows and compares.
// Bases come from Windows by several roads (basefs/codepage.cpp has the table of the bytes each
// road gives a Russian letter), so the bytes decide:
//   - valid UTF-8 is UTF-8 (unless it is the UTF-8 that Python's zipfile writes for an archive's
//     code page 866 name, or reads as characters code page 1251 has no place for while the bytes
//     read as Russian in 866 or 1251: short words there can be valid UTF-8 by chance);
//   - otherwise the road along which the bytes are Russian words: code page 1251, the base's
//     own; 866 (archives made by Windows' own packer, unpacked by 7-Zip or bsdtar, «№» included);
//     KOI8-R (a stick mounted with that character set), in any letter case; or the bytes Debian's
//     unzip writes for an archive's 866 name. Where two roads give Russian words, the likelier
//     words win, the base's own code page unless the other is clearly likelier;
//   - else code page 866 when the bytes are its letters only, else code page 1251.
// The signs of 1251's upper half (quotes, «—», «–», «…», «№», the no-break space) are no
// evidence of another code page: 0x97 and 0x85 are «Ч» and «Е» in 866, but "Zaryadka_\x97_kak"
// reads "Zaryadka_—_kak", as 1251 gives it; another road needs a byte of its own letters.
// The bytes "\x80\xAA\xAA\xE3\xAC\xE3\xAB\xEF\xE2\xAE\xE0\xEB" (866),
// "\xC0\xEA\xEA\xF3\xEC\xF3\xEB\xFF\xF2\xEE\xF0\xFB" (1251),
// "\xC7\xAC\xAC\xD2\xBC\xD2\xBD\xB4\xD4\xAB\xD3\xD9" (866 after unzip) and the UTF-8 form all
// read "Аккумуляторы". A name that reads sensibly in none of them still gets its code page 1251
// text, which maps every byte to a character of its own. Nothing is ever renamed: the name on
// disk stays as it is, and opens by its bytes.
QString TextOfFileName(const QByteArray &name);

// How sure that text is. A name in ASCII or UTF-8 is sure, and so is one whose bytes read as
// Russian words along one road only, or as words long enough and in small letters enough for
// the letter pairs to tell the roads apart. The rest is a guess, to be confirmed by the user or
// by a category entry before anything is renamed to it:
//   - a name read along unzip's road: its «Ш» left no byte, and nothing shows where it was
//     ("\xBD\xD1\xAE\xF5 ..." reads «лейф экрана» for «Шлейф экрана»);
//   - a short name or one of capitals only that another road reads as Russian words too: unzip's
//     bytes of «СМС» read «жож» in 1251, its «ИК» «ки», the KOI8-R bytes of «СМС» «уну».
struct FileNameReading
{
    QString text;               // TextOfFileName
    bool guess = false;
    bool byteMayBeLost = false; // read along unzip's road
    QStringList rivals;         // the other readings that are Russian words about as likely
};
FileNameReading ReadingOfFileName(const QByteArray &name);

// The same name as code page 1251 bytes, the way category names are kept (conf.ini, the lists).
QByteArray Cp1251OfFileName(const QByteArray &name);

// Names on disk as every window shows them: each name the text it reads as (TextOfFileName), with
// every character it has, never passed through code page 1251 (which has no «📱» or «Ω»). For a
// path as DecodePath gives it: "…/Articles/Uhod/\xC2\xF2\xEE\xF0\xEE\xE9.html" -> "Второй.html";
// the UTF-8 of "📱 Смартфоны" -> "📱 Смартфоны".
QString ShownFileName(const QString &path);
// The same for every name of a path, with native separators: "Articles\Uhod\Второй.html".
QString ShownPath(const QString &path);

// ---- text files saved in UTF-8 or UTF-16 --------------------------------------------------------
//
// The base's text files (category files, conf.ini, Articles/version.txt) are code page 1251, but
// one saved by an editor on Linux, or by Notepad, may be UTF-8, with a byte order mark or
// without, or UTF-16 with its byte order mark (Notepad's "Unicode", which the Windows profile
// functions read too). Such a file is read as what it is; the program still writes 1251.
enum class TextEncoding {
    Cp1251,
    Utf8,
    Utf8WithBom,
    Cp1251WithUtf8Bom, // a UTF-8 byte order mark before text that is no UTF-8: a 1251 file
                       // that a Windows tool gave the mark
    Utf16LE,           // with its byte order mark, FF FE
    Utf16BE,           // FE FF
};

// Which of them the bytes are: a byte order mark before valid UTF-8 is UTF-8, before anything
// else code page 1251; the UTF-16 marks are UTF-16; valid UTF-8 that holds more than ASCII is
// UTF-8, unless it reads as characters code page 1251 has no place for while every byte of the
// upper half is a Russian letter or a sign of 1251 ("Её" in 1251 is the UTF-8 of «Ÿ»).
TextEncoding EncodingOfText(const QByteArray &bytes);

// "UTF-8", "UTF-16", "Windows-1251": the encoding's name in what the program says.
QString NameOfEncoding(TextEncoding encoding);

// The bytes as the text they stand for, whatever their encoding (without a byte order mark).
QString UnicodeOfText(const QByteArray &bytes);

// The bytes as the code page 1251 text the program works in: UTF-8 and UTF-16 converted, a byte
// order mark left out, characters 1251 cannot hold as '?'; ok (when given) tells whether all fit.
// "\xEF\xBB\xBF1.5 \xD0\xB1\xD0\xB5\xD1\x82\xD0\xB0" -> "1.5 \xE1\xE5\xF2\xE0" ("1.5 бета").
QByteArray Cp1251OfText(const QByteArray &bytes, bool *ok = nullptr);
