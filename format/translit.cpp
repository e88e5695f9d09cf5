#include "format/translit.h"

#include "basefs/codepage.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Latin spelling of the code page 1251 letters А (192) .. я (255), in code order.
const char *const Letters[64] = {
    "A",  "B", "V",  "G",  "D",    "E",  "Zh", "Z", "I",  "I",  "K",  "L",  "M",  "N",  "O", "P",
    "R",  "S", "T",  "U",  "F",    "H",  "Ts", "Ch", "Sh", "Chsh", "''", "Y", "'",  "E",  "Yu", "Ya",
    "a",  "b", "v",  "g",  "d",    "e",  "zh", "z", "i",  "i",  "k",  "l",  "m",  "n",  "o", "p",
    "r",  "s", "t",  "u",  "f",    "h",  "ts", "ch", "sh", "chsh", "''", "y", "'",  "e",  "yu", "ya",
};

const uchar UpperYo = 168;
const uchar LowerYo = 184;

void AppendLatin(uchar c, QByteArray &out)
{
    if (c >= 192)
        out.append(Letters[c - 192]);
    else if (c == UpperYo)
        out.append("Yo");
    else if (c == LowerYo)
        out.append("yo");
    else if (c == ' ')
        out.append('_');
    else
        out.append(char(c));
}

// The name part: what follows the last '\\' or ':'.
QByteArray FileNamePart(const QByteArray &s)
{
    const qsizetype cut = qMax(s.lastIndexOf('\\'), s.lastIndexOf(':'));
    return s.mid(cut + 1);
}

bool FileExistsInCurrentFolder(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    const QFileInfo file(QDir::current(), FileNameFromCp1251(name));
    return file.exists() && !file.isDir();
}

} // namespace

// "Как почистить экран" -> "Kak_pochistit'_ekran"; "Мобилы\\Щит Ёжа" -> "Chshit_Yozha".
// The length of the name is counted in eight bits: of a 300-character name only the first
// 300 mod 256 = 44 characters are converted, and a 256-character name gives "".
QByteArray Translit(const QByteArray &S)
{
    const QByteArray name = FileNamePart(S);
    const int count = int(name.size() % 256);
    QByteArray latin;
    latin.reserve(count * 2);
    for (int i = 0; i < count; ++i)
        AppendLatin(uchar(name.at(i)), latin);
    return FileExistsInCurrentFolder(latin) ? S : latin;
}

QByteArray LatinName(const QByteArray &name)
{
    QByteArray latin;
    latin.reserve(name.size() * 2);
    for (const char c : name)
        AppendLatin(uchar(c), latin);
    return latin;
}
