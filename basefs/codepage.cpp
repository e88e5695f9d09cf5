#include "basefs/codepage.h"

#include "basefs/pathcoding.h"

#include <QDir>
#include <QHash>
#include <QStringList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace {

const char *const Cp1251Name = "windows-1251";

// The encoder marks a character the code page cannot hold with its own substitute byte (SUB),
// which a text may also hold for real; so such a text is encoded again one character at a time.
QByteArray Characterwise(const QString &text, QByteArray (*substitute)(char32_t code))
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                         && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        QStringEncoder encoder(Cp1251Name); // an error, once seen, stays with an encoder
        const QStringView one = QStringView(text).mid(i, length);
        const QByteArray encoded = encoder.encode(one);
        bytes.append(encoder.hasError() ? substitute(one.toUcs4().value(0)) : encoded);
        i += length - 1;
    }
    return bytes;
}

QByteArray QuestionMark(char32_t) { return QByteArrayLiteral("?"); }
QByteArray CharacterReference(char32_t code) { return "&#" + QByteArray::number(uint(code)) + ';'; }

QByteArray WithQuestionMarks(const QString &text)
{
    return Characterwise(text, QuestionMark);
}

bool IsAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

bool IsAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// ---- names on disk --------------------------------------------------------------------------

enum class LetterCase { NotALetter, Small, Capital };
using LetterCaseOf = LetterCase (*)(uchar);

// The Russian letters of each code page's upper half, the bytes a Cyrillic name is made of.
// Only they count: the other letters of 1251's upper half (Ђ, Љ, Ў, Є...) are what 866 names
// look like in it.
LetterCase Cp1251Case(uchar b)
{
    if ((b >= 0xC0 && b <= 0xDF) || b == 0xA8)
        return LetterCase::Capital;
    if (b >= 0xE0 || b == 0xB8)
        return LetterCase::Small;
    return LetterCase::NotALetter;
}

LetterCase Cp866Case(uchar b)
{
    if ((b >= 0x80 && b <= 0x9F) || b == 0xF0)
        return LetterCase::Capital;
    if ((b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF) || b == 0xF1)
        return LetterCase::Small;
    return LetterCase::NotALetter;
}

// The typographic signs of 1251's upper half a Russian text holds: quotes, dashes, the ellipsis,
// «№», the bullet and the no-break space.
bool IsCp1251Sign(uchar b)
{
    return QByteArrayView("\x85\x91\x92\x93\x94\x95\x96\x97\xA0\xAB\xB7\xB9\xBB").contains(char(b));
}

bool EveryHighByteALetter(const QByteArray &name, LetterCaseOf caseOf)
{
    for (const char c : name) {
        if (uchar(c) >= 0x80 && caseOf(uchar(c)) == LetterCase::NotALetter)
            return false;
    }
    return true;
}

// No Russian capital right after a small Russian letter (Latin ones may: "iPhone"). KOI8-R
// keeps the small letters where 1251 has the capitals, so "Ремонт и уход" in KOI8-R bytes reads
// "тЕНПОФ Й ХИПД" in 1251: that is how a name read in the wrong one of the two shows itself.
bool CapitalsInPlace(const QByteArray &name, LetterCaseOf caseOf)
{
    bool afterSmallRussian = false;
    for (const char c : name) {
        const LetterCase current = caseOf(uchar(c));
        if (current == LetterCase::Capital && afterSmallRussian)
            return false;
        afterSmallRussian = current == LetterCase::Small;
    }
    return true;
}

bool IsRussianIn(const QByteArray &name, LetterCaseOf caseOf)
{
    return EveryHighByteALetter(name, caseOf) && CapitalsInPlace(name, caseOf);
}

// Bytes that are no UTF-8 read as lone surrogates; a surrogate pair is a character ("📱").
bool HasRawBytes(const QString &lossless)
{
    for (qsizetype i = 0; i < lossless.size(); ++i) {
        const QChar c = lossless.at(i);
        if (c.isHighSurrogate() && i + 1 < lossless.size() && lossless.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return true;
    }
    return false;
}

// Pictographs and emoji (U+1F000 to U+1FFFF: "📱", "💩") begin with the bytes F0 9F, "ЁЯ" in 866
// and "рџ" in 1251, which begin no Russian word: such a name is UTF-8.
bool HasPictograph(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            if (c >= 0x1F000 && c <= 0x1FFFF)
                return true;
        }
    }
    return false;
}

// Short Russian words in 866 or 1251 can be valid UTF-8 by chance ("Ёлка" in 866 is the bytes of
// one CJK ideograph); a name of the base holds only what code page 1251 holds, so a UTF-8 reading
// with anything else gives way to a Russian one.
bool IsRussianUtf8Name(const QByteArray &name, const QString &text)
{
    bool fits = false;
    ToCp1251(text, &fits);
    return fits || HasPictograph(text) || !(IsRussianIn(name, Cp866Case) || IsRussianIn(name, Cp1251Case));
}


// ---- the roads a name takes from Windows ------------------------------------------------------
//
// Each Russian letter (and «№», which Russian names often hold) as it arrives on disk by each
// road a base takes from Windows to here: the bytes of a code page, or what an unpacker makes of
// the code page 866 bytes in a ZIP archive written by Windows' own packer (no UTF-8 flag).
// The unpackers' columns are what they really write, recorded from such an archive: Debian's
// unzip drops the byte of «Ш» altogether and writes «Я» as 0x83.
struct LetterForms
{
    char16_t letter;
    uchar cp1251;        // the base's own code page; a stick mounted with iocharset=cp1251
    uchar cp866;         // 7-Zip without a code page option and bsdtar keep the archive's bytes
    uchar koi8r;         // a stick mounted with iocharset=koi8-r; 0: KOI8-R has no such sign
    const char *unzip;   // Debian's unzip: the 866 byte's code page 850 character as Latin-1
    const char *zipfile; // Python's zipfile: the 866 byte's code page 437 character, in UTF-8
};

constexpr LetterForms kLetterForms[] = {
    {u'А', 0xC0, 0x80, 0xE1, "\xC7", "\xC3\x87"},
    {u'Б', 0xC1, 0x81, 0xE2, "\xFC", "\xC3\xBC"},
    {u'В', 0xC2, 0x82, 0xF7, "\xE9", "\xC3\xA9"},
    {u'Г', 0xC3, 0x83, 0xE7, "\xE2", "\xC3\xA2"},
    {u'Д', 0xC4, 0x84, 0xE4, "\xE4", "\xC3\xA4"},
    {u'Е', 0xC5, 0x85, 0xE5, "\xE0", "\xC3\xA0"},
    {u'Ж', 0xC6, 0x86, 0xF6, "\xE5", "\xC3\xA5"},
    {u'З', 0xC7, 0x87, 0xFA, "\xE7", "\xC3\xA7"},
    {u'И', 0xC8, 0x88, 0xE9, "\xEA", "\xC3\xAA"},
    {u'Й', 0xC9, 0x89, 0xEA, "\xEB", "\xC3\xAB"},
    {u'К', 0xCA, 0x8A, 0xEB, "\xE8", "\xC3\xA8"},
    {u'Л', 0xCB, 0x8B, 0xEC, "\xEF", "\xC3\xAF"},
    {u'М', 0xCC, 0x8C, 0xED, "\xEE", "\xC3\xAE"},
    {u'Н', 0xCD, 0x8D, 0xEE, "\xEC", "\xC3\xAC"},
    {u'О', 0xCE, 0x8E, 0xEF, "\xC4", "\xC3\x84"},
    {u'П', 0xCF, 0x8F, 0xF0, "\xC5", "\xC3\x85"},
    {u'Р', 0xD0, 0x90, 0xF2, "\xC9", "\xC3\x89"},
    {u'С', 0xD1, 0x91, 0xF3, "\xE6", "\xC3\xA6"},
    {u'Т', 0xD2, 0x92, 0xF4, "\xC6", "\xC3\x86"},
    {u'У', 0xD3, 0x93, 0xF5, "\xF4", "\xC3\xB4"},
    {u'Ф', 0xD4, 0x94, 0xE6, "\xF6", "\xC3\xB6"},
    {u'Х', 0xD5, 0x95, 0xE8, "\xF2", "\xC3\xB2"},
    {u'Ц', 0xD6, 0x96, 0xE3, "\xFB", "\xC3\xBB"},
    {u'Ч', 0xD7, 0x97, 0xFE, "\xF9", "\xC3\xB9"},
    {u'Ш', 0xD8, 0x98, 0xFB, "", "\xC3\xBF"},
    {u'Щ', 0xD9, 0x99, 0xFD, "\xD6", "\xC3\x96"},
    {u'Ъ', 0xDA, 0x9A, 0xFF, "\xDC", "\xC3\x9C"},
    {u'Ы', 0xDB, 0x9B, 0xF9, "\xF8", "\xC2\xA2"},
    {u'Ь', 0xDC, 0x9C, 0xF8, "\xA3", "\xC2\xA3"},
    {u'Э', 0xDD, 0x9D, 0xFC, "\xD8", "\xC2\xA5"},
    {u'Ю', 0xDE, 0x9E, 0xE0, "\xD7", "\xE2\x82\xA7"},
    {u'Я', 0xDF, 0x9F, 0xF1, "\x83", "\xC6\x92"},
    {u'а', 0xE0, 0xA0, 0xC1, "\xE1", "\xC3\xA1"},
    {u'б', 0xE1, 0xA1, 0xC2, "\xED", "\xC3\xAD"},
    {u'в', 0xE2, 0xA2, 0xD7, "\xF3", "\xC3\xB3"},
    {u'г', 0xE3, 0xA3, 0xC7, "\xFA", "\xC3\xBA"},
    {u'д', 0xE4, 0xA4, 0xC4, "\xF1", "\xC3\xB1"},
    {u'е', 0xE5, 0xA5, 0xC5, "\xD1", "\xC3\x91"},
    {u'ж', 0xE6, 0xA6, 0xD6, "\xAA", "\xC2\xAA"},
    {u'з', 0xE7, 0xA7, 0xDA, "\xBA", "\xC2\xBA"},
    {u'и', 0xE8, 0xA8, 0xC9, "\xBF", "\xC2\xBF"},
    {u'й', 0xE9, 0xA9, 0xCA, "\xAE", "\xE2\x8C\x90"},
    {u'к', 0xEA, 0xAA, 0xCB, "\xAC", "\xC2\xAC"},
    {u'л', 0xEB, 0xAB, 0xCC, "\xBD", "\xC2\xBD"},
    {u'м', 0xEC, 0xAC, 0xCD, "\xBC", "\xC2\xBC"},
    {u'н', 0xED, 0xAD, 0xCE, "\xA1", "\xC2\xA1"},
    {u'о', 0xEE, 0xAE, 0xCF, "\xAB", "\xC2\xAB"},
    {u'п', 0xEF, 0xAF, 0xD0, "\xBB", "\xC2\xBB"},
    {u'р', 0xF0, 0xE0, 0xD2, "\xD3", "\xCE\xB1"},
    {u'с', 0xF1, 0xE1, 0xD3, "\xDF", "\xC3\x9F"},
    {u'т', 0xF2, 0xE2, 0xD4, "\xD4", "\xCE\x93"},
    {u'у', 0xF3, 0xE3, 0xD5, "\xD2", "\xCF\x80"},
    {u'ф', 0xF4, 0xE4, 0xC6, "\xF5", "\xCE\xA3"},
    {u'х', 0xF5, 0xE5, 0xC8, "\xD5", "\xCF\x83"},
    {u'ц', 0xF6, 0xE6, 0xC3, "\xB5", "\xC2\xB5"},
    {u'ч', 0xF7, 0xE7, 0xDE, "\xFE", "\xCF\x84"},
    {u'ш', 0xF8, 0xE8, 0xDB, "\xDE", "\xCE\xA6"},
    {u'щ', 0xF9, 0xE9, 0xDD, "\xDA", "\xCE\x98"},
    {u'ъ', 0xFA, 0xEA, 0xDF, "\xDB", "\xCE\xA9"},
    {u'ы', 0xFB, 0xEB, 0xD9, "\xD9", "\xCE\xB4"},
    {u'ь', 0xFC, 0xEC, 0xD8, "\xFD", "\xE2\x88\x9E"},
    {u'э', 0xFD, 0xED, 0xDC, "\xDD", "\xCF\x86"},
    {u'ю', 0xFE, 0xEE, 0xC0, "\xAF", "\xCE\xB5"},
    {u'я', 0xFF, 0xEF, 0xD1, "\xB4", "\xE2\x88\xA9"},
    {u'Ё', 0xA8, 0xF0, 0xB3, "\xAD", "\xE2\x89\xA1"},
    {u'ё', 0xB8, 0xF1, 0xA3, "\xB1", "\xC2\xB1"},
    {u'№', 0xB9, 0xFC, 0x00, "\xB3", "\xE2\x81\xBF"},
};

// A road by its column of the table. The byte roads are read a byte at a time; the zipfile
// road's names are UTF-8, read a character at a time.
enum Road { Cp1251Road, Cp866Road, Koi8Road, UnzipRoad, ZipfileRoad, RoadCount };

// For one road: each unit of a name (a byte as U+0080..U+00FF, or a character of UTF-8) that
// stands for a letter of the table, and that letter.
using RoadLetters = QHash<char16_t, char16_t>;

QString FormOn(Road road, const LetterForms &forms)
{
    switch (road) {
    case Cp1251Road: return QString(QChar(char16_t(forms.cp1251)));
    case Cp866Road: return QString(QChar(char16_t(forms.cp866)));
    case Koi8Road: return forms.koi8r ? QString(QChar(char16_t(forms.koi8r))) : QString();
    case UnzipRoad: return QString::fromLatin1(forms.unzip);
    case ZipfileRoad: return QString::fromUtf8(forms.zipfile);
    case RoadCount: break;
    }
    return QString();
}

const std::array<RoadLetters, RoadCount> &LettersByRoad()
{
    static const std::array<RoadLetters, RoadCount> roads = [] {
        std::array<RoadLetters, RoadCount> letters;
        for (int road = 0; road < RoadCount; ++road) {
            for (const LetterForms &forms : kLetterForms) {
                const QString form = FormOn(Road(road), forms);
                if (form.size() == 1)
                    letters[size_t(road)].insert(form.at(0).unicode(), forms.letter);
            }
        }
        return letters;
    }();
    return roads;
}

// The name read along road, or a null string when some unit of it is no letter of the road.
// Units below 0x80 are themselves. "\x8D\xAE\xA2\xAE\xE1\xE2\xA8 \xFC 1" on the 866 road ->
// "Новости № 1"; on the 1251 road the null string (0x8D is «Ќ», no Russian letter).
QString ReadingOn(Road road, const QByteArray &name)
{
    const QString units = road == ZipfileRoad ? QString::fromUtf8(name) : QString::fromLatin1(name);
    const RoadLetters &letters = LettersByRoad()[size_t(road)];
    QString text;
    text.reserve(units.size());
    for (const QChar unit : units) {
        if (unit.unicode() < 0x80) {
            text.append(unit);
            continue;
        }
        const auto letter = letters.constFind(unit.unicode());
        if (letter == letters.cend())
            return QString();
        text.append(QChar(*letter));
    }
    return text;
}

// ---- Russian words ---------------------------------------------------------------------------
//
// A name read along the wrong road is Russian letters too, often in a plausible letter case
// (KOI8-R's small letters are 1251's capitals), but it is no Russian: "новости" in KOI8-R bytes
// reads "ОПЧПУФЙ" in 1251. What tells them apart is which letters follow which.

constexpr char16_t kRussianLetters[] = u"абвгдежзийклмнопрстуфхцчшщъыьэюяё";
constexpr int kRussianLetterCount = 33;

// How often each letter follows another in Russian words: row 0 is the start of a word, row
// 1 + i follows letter i of kRussianLetters; column i is letter i, the last column the end of
// the word. Each digit is log2 of the share of the pair among the pairs of its row, shifted into
// 0..9 (scripts/make-letter-pairs.py, which says over what text they were counted).
constexpr const char *kLetterPairs[kRussianLetterCount + 1] = {
    "7896964891968999898885575101072500", // ^
    "2787887949898918989546785500006849", // а
    "9320590480993892962907710889110537", // б
    "9061490290896895876806004409300539", // в
    "9457790090287991953903030002021019", // г
    "9074796490795897873804344007202458", // д
    "4587867667899967999334665600002329", // е
    "9600990090714952041700002000210056", // ж
    "9591972280659990750900420008100809", // з
    "6787794888889957899176776300007919", // и
    "1232740230695663399010344001001309", // й
    "9250084190392691898802802000041009", // к
    "9614297090652891052710060007908959", // л
    "9681190090448797050700000009010949", // м
    "9035890490600990078763442009504748", // н
    "2998988868999868999234577300020509", // о
    "9000090090570596945900500006302507", // п
    "9376498290647894677936226008300629", // р
    "8663494090996699689826356007801939", // с
    "9380390290854894992721050007911319", // т
    "6767998737989839899064285800049309", // у
    "9003080091183390847971000003400105", // ф
    "8370180090035790964633001001140109", // х
    "9282190190710076041702200009001009", // ц
    "9000093090852961239601024000500088", // ч
    "9050090090973971767600010001500278", // ш
    "9000090090000400000700000000800084", // щ
    "2222292222222222222222222222222982", // ъ
    "0794793609789308869009066100000209", // ы
    "0323240920804931087020527000007519", // ь
    "0356400426997706779374208000000006", // э
    "1602506322424513659010190900025009", // ю
    "0272682703247813659106540500017609", // я
    "1153615513578911979116111111111119", // ё
};

int RussianLetterIndex(QChar c)
{
    const char16_t small = c.toLower().unicode();
    for (int i = 0; i < kRussianLetterCount; ++i) {
        if (kRussianLetters[i] == small)
            return i;
    }
    return -1;
}

int PairScore(int previous, int next) // previous -1: the word's start; next -1: its end
{
    return kLetterPairs[previous + 1][next < 0 ? kRussianLetterCount : next] - '0';
}

// The letters Russian has words of one letter of: the conjunctions and prepositions (the
// particles "б" and "ж" are left out: a lone "Б" is what unzip's form of «№» reads as).
bool IsOneLetterWord(QChar c)
{
    return QStringView(u"авикосуя").contains(c.toLower());
}

struct WordsScore
{
    bool russian = true; // every word with a Russian letter is a Russian word
    int letters = 0;
    int pairs = 0;
    int score = 0;
    double mean() const { return pairs > 0 ? double(score) / pairs : 0.0; }
};

// A word with a Russian letter must be all Russian letters, with no capital after a small one
// (all small, all capitals or a capital first), and a word of one letter must be one Russian
// has; the score adds up its letter pairs. Words are runs of letters: digits, spaces and signs
// part them. "Кабель USB-ПК" is Russian words; "ОПЧПУФЙ" is too, but scores low; "тЕНПОФ"
// and "cafв" are not.
WordsScore ScoreRussianWords(const QString &text)
{
    WordsScore words;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text.at(i).isLetter()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end).isLetter())
            ++end;
        const QStringView word = QStringView(text).mid(i, end - i);
        i = end;
        bool anyRussian = false;
        for (const QChar c : word)
            anyRussian = anyRussian || RussianLetterIndex(c) >= 0;
        if (!anyRussian)
            continue;
        if (word.size() == 1 && !IsOneLetterWord(word.at(0)))
            words.russian = false;
        int previous = -1;
        bool afterSmall = false;
        for (const QChar c : word) {
            const int letter = RussianLetterIndex(c);
            if (letter < 0 || (afterSmall && c.isUpper()))
                words.russian = false;
            if (letter < 0)
                break;
            words.score += PairScore(previous, letter);
            ++words.pairs;
            ++words.letters;
            previous = letter;
            afterSmall = c.isLower();
        }
        words.score += PairScore(previous, -1);
        ++words.pairs;
    }
    return words;
}

// Where two roads read a name as Russian words, the likelier words win, but the roads by which
// bases usually come have a lead in mean pair score: code page 1251, the base's own, over every
// other, then 866 (every archive from Windows) over KOI8-R and unzip's bytes. Of all the others,
// only KOI8-R can beat 1251 at all, and only in a name of three letters or more: its small
// letters are 1251's capitals and the other way round, while 866 or unzip's bytes that read as
// 1251 Russian are short words by chance, and so are the shortest names.
double RoadLead(Road road)
{
    switch (road) {
    case Cp1251Road: return 1.0;
    case Cp866Road: return 0.25;
    default: return 0.0;
    }
}

bool CanBeatCp1251(Road road, const WordsScore &words)
{
    return road == Koi8Road && words.letters >= 3;
}

// A reading along a road other than 1251 counts only with a letter of its own: a byte that
// 1251 takes for a letter too, not one of its signs. In 1251 «—» is 0x97 and «…» 0x85, 866's
// «Ч» and «Е», so "Zaryadka_—_kak" would otherwise read "Zaryadka_Ч_kak": signs are no
// evidence of a code page.
bool HasLetterBeyondSigns(const QByteArray &name)
{
    for (const char c : name) {
        if (uchar(c) >= 0x80 && !IsCp1251Sign(uchar(c)))
            return true;
    }
    return false;
}

// The name in 1251 with its signs, when every byte of its upper half is a Russian letter or a
// sign of 1251; else a null string.
QString Cp1251ReadingWithSigns(const QByteArray &name)
{
    for (const char c : name) {
        if (uchar(c) >= 0x80 && Cp1251Case(uchar(c)) == LetterCase::NotALetter && !IsCp1251Sign(uchar(c)))
            return QString();
    }
    return FromCp1251(name);
}

struct RoadReading
{
    Road road = Cp1251Road;
    QString text;
    WordsScore words;
};

// Every byte road along which name is Russian words, a letter of its own counted (see
// HasLetterBeyondSigns), in the order of the roads. 1251 with its signs comes last, where only
// its signs kept the 1251 road from reading the name, and counts only where no other road reads
// Russian words: 866's «Старт» is "‘в ав" in 1251 («С» and «а» are 1251's signs), while a 1251
// name with signs between its words reads as no Russian in 866 (0x97 «—» alone is «Ч»).
QList<RoadReading> RussianReadings(const QByteArray &name)
{
    QList<RoadReading> readings;
    const bool ownLetter = HasLetterBeyondSigns(name);
    for (const Road road : {Cp1251Road, Cp866Road, Koi8Road, UnzipRoad}) {
        const QString text = ReadingOn(road, name);
        if (text.isNull() || (road != Cp1251Road && !ownLetter))
            continue;
        const WordsScore words = ScoreRussianWords(text);
        if (words.russian)
            readings.append({road, text, words});
    }
    if (readings.isEmpty() && ReadingOn(Cp1251Road, name).isNull()) {
        const QString text = Cp1251ReadingWithSigns(name);
        const WordsScore words = text.isNull() ? WordsScore{false} : ScoreRussianWords(text);
        if (words.russian)
            readings.append({Cp1251Road, text, words});
    }
    return readings;
}

// The likeliest of the readings, or -1 when there is none.
qsizetype LikeliestReading(const QList<RoadReading> &readings)
{
    qsizetype best = -1;
    double bestMean = 0;
    bool cp1251 = false;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const RoadReading &reading = readings.at(i);
        if (cp1251 && !CanBeatCp1251(reading.road, reading.words))
            continue;
        const double mean = reading.words.mean() + RoadLead(reading.road);
        if (best < 0 || mean > bestMean) {
            best = i;
            bestMean = mean;
            cp1251 = reading.road == Cp1251Road;
        }
    }
    return best;
}

// A UTF-8 name that Python's zipfile wrote for a name in code page 866, read back.
QString ZipfileReading(const QByteArray &name)
{
    const QString text = ReadingOn(ZipfileRoad, name);
    return !text.isNull() && ScoreRussianWords(text).russian ? text : QString();
}

} // namespace

QString TextOfFileName(const QByteArray &name)
{
    if (IsAscii(name))
        return QString::fromLatin1(name);
    const QString lossless = DecodePath(name);
    if (!HasRawBytes(lossless)) {
        if (const QString zipped = ZipfileReading(name); !zipped.isNull())
            return zipped;
        if (IsRussianUtf8Name(name, lossless))
            return lossless;
    }
    const QList<RoadReading> readings = RussianReadings(name);
    if (const qsizetype best = LikeliestReading(readings); best >= 0)
        return readings.at(best).text;
    // Not Russian words along any road, but the letters of 866 only: mixed-case names like
    // "МегаФон" from an archive.
    if (Cp1251ReadingWithSigns(name).isNull() && HasLetterBeyondSigns(name)) {
        if (const QString cp866 = ReadingOn(Cp866Road, name); !cp866.isNull())
            return cp866;
    }
    return FromCp1251(name);
}

namespace {

// Fewer Russian letters than this, or capitals only, give the letter pairs too little to go on.
constexpr int kSureLetters = 5;
// Another road's words count as a rival reading while their mean pair score is within this of
// the chosen one's.
constexpr double kRivalMargin = 2.0;

bool HasSmallRussianLetter(const QString &text)
{
    for (const QChar c : text) {
        if (c.isLower() && RussianLetterIndex(c) >= 0)
            return true;
    }
    return false;
}

} // namespace

FileNameReading ReadingOfFileName(const QByteArray &name)
{
    FileNameReading reading;
    reading.text = TextOfFileName(name);
    if (IsAscii(name) || (!HasRawBytes(DecodePath(name)) && reading.text == DecodePath(name)))
        return reading;
    const QList<RoadReading> readings = RussianReadings(name);
    const qsizetype best = LikeliestReading(readings);
    if (best < 0 || readings.at(best).text != reading.text)
        return reading; // Python's zipfile's names, or bytes that are Russian words nowhere
    const RoadReading &chosen = readings.at(best);
    const double chosenMean = chosen.words.mean() + RoadLead(chosen.road);
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const RoadReading &other = readings.at(i);
        if (i != best && other.words.letters > 0
            && other.words.mean() + RoadLead(other.road) >= chosenMean - kRivalMargin)
            reading.rivals << other.text;
    }
    reading.byteMayBeLost = chosen.road == UnzipRoad;
    const bool weak = chosen.words.letters < kSureLetters || !HasSmallRussianLetter(chosen.text);
    reading.guess = reading.byteMayBeLost || (weak && !reading.rivals.isEmpty());
    return reading;
}

QByteArray Cp1251OfFileName(const QByteArray &name)
{
    return ToCp1251(TextOfFileName(name));
}

QString ShownFileName(const QString &path)
{
    return TextOfFileName(EncodePath(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)));
}

QString ShownPath(const QString &path)
{
    QStringList names = path.split(QLatin1Char('/'));
    for (QString &name : names)
        name = TextOfFileName(EncodePath(name));
    return QDir::toNativeSeparators(names.join(QLatin1Char('/')));
}

// Page paths are plain ASCII (transliterated) and come through here once per title, so they
// skip the converter.
QString FromCp1251(const QByteArray &bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(Cp1251Name);
    return decoder.decode(bytes);
}

QByteArray ToCp1251(const QString &text, bool *ok)
{
    if (IsAscii(text)) {
        if (ok)
            *ok = true;
        return text.toLatin1();
    }
    QStringEncoder encoder(Cp1251Name);
    const QByteArray bytes = encoder.encode(text);
    const bool fits = !encoder.hasError();
    if (ok)
        *ok = fits;
    return fits ? bytes : WithQuestionMarks(text);
}

QByteArray ToCp1251WithReferences(const QString &text)
{
    bool ok = false;
    const QByteArray bytes = ToCp1251(text, &ok);
    return ok ? bytes : Characterwise(text, CharacterReference);
}

// ---- text files saved in UTF-8 or UTF-16 --------------------------------------------------------

namespace {

const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kUtf16LEBom = QByteArrayLiteral("\xFF\xFE");
const QByteArray kUtf16BEBom = QByteArrayLiteral("\xFE\xFF");

bool IsCp1251Text(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80 && Cp1251Case(uchar(c)) == LetterCase::NotALetter && !IsCp1251Sign(uchar(c)))
            return false;
    }
    return true;
}

bool IsValidUtf8(QByteArrayView bytes, QString &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString Utf16Text(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    return decoder.decode(bytes);
}

} // namespace

TextEncoding EncodingOfText(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith(kUtf8Bom))
        return IsValidUtf8(QByteArrayView(bytes).sliced(kUtf8Bom.size()), text) ? TextEncoding::Utf8WithBom
                                                                             : TextEncoding::Cp1251WithUtf8Bom;
    if (bytes.startsWith(kUtf16LEBom))
        return TextEncoding::Utf16LE;
    if (bytes.startsWith(kUtf16BEBom))
        return TextEncoding::Utf16BE;
    if (IsAscii(bytes))
        return TextEncoding::Cp1251;
    if (!IsValidUtf8(bytes, text))
        return TextEncoding::Cp1251;
    bool fits = false;
    ToCp1251(text, &fits);
    return fits || !IsCp1251Text(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp1251;
}

QString NameOfEncoding(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8WithBom:
        return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return QStringLiteral("UTF-16");
    case TextEncoding::Cp1251:
    case TextEncoding::Cp1251WithUtf8Bom:
        break;
    }
    return QStringLiteral("Windows-1251");
}

QString UnicodeOfText(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    switch (EncodingOfText(bytes)) {
    case TextEncoding::Cp1251:
        return FromCp1251(bytes);
    case TextEncoding::Cp1251WithUtf8Bom:
        return FromCp1251(bytes.mid(kUtf8Bom.size()));
    case TextEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case TextEncoding::Utf8WithBom:
        return QString::fromUtf8(view.sliced(kUtf8Bom.size()));
    case TextEncoding::Utf16LE:
        return Utf16Text(view.sliced(kUtf16LEBom.size()), QStringConverter::Utf16LE);
    case TextEncoding::Utf16BE:
        return Utf16Text(view.sliced(kUtf16BEBom.size()), QStringConverter::Utf16BE);
    }
    return FromCp1251(bytes);
}

QByteArray Cp1251OfText(const QByteArray &bytes, bool *ok)
{
    switch (EncodingOfText(bytes)) {
    case TextEncoding::Cp1251:
        if (ok)
            *ok = true;
        return bytes;
    case TextEncoding::Cp1251WithUtf8Bom:
        if (ok)
            *ok = true;
        return bytes.mid(kUtf8Bom.size());
    default:
        return ToCp1251(UnicodeOfText(bytes), ok);
    }
}
