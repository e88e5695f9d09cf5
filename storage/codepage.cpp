#include "storage/codepage.h"

#include "storage/basefile.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const char *const Cp1251Name = "windows-1251";

// The encoder marks a character the code page cannot hold with its own substitute byte (SUB),
// which a text may also hold for real; so such a text is encoded again one character at a time.
QByteArray WithQuestionMarks(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                         && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        QStringEncoder encoder(Cp1251Name); // an error, once seen, stays with an encoder
        const QByteArray one = encoder.encode(QStringView(text).mid(i, length));
        bytes.append(encoder.hasError() ? QByteArray(1, '?') : one);
        i += length - 1;
    }
    return bytes;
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

LetterCase Koi8Case(uchar b)
{
    if (b >= 0xE0 || b == 0xB3)
        return LetterCase::Capital;
    if ((b >= 0xC0 && b <= 0xDF) || b == 0xA3)
        return LetterCase::Small;
    return LetterCase::NotALetter;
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

QString Decoded(const char *codePage, const QByteArray &bytes)
{
    QStringDecoder decoder(codePage);
    return decoder.decode(bytes);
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

} // namespace

QString TextOfFileName(const QByteArray &name)
{
    if (IsAscii(name))
        return QString::fromLatin1(name);
    const QString lossless = DecodePath(name);
    if (!HasRawBytes(lossless) && IsRussianUtf8Name(name, lossless))
        return lossless;
    if (IsRussianIn(name, Koi8Case) && !IsRussianIn(name, Cp1251Case))
        return Decoded("KOI8-R", name);
    if (!EveryHighByteALetter(name, Cp1251Case) && EveryHighByteALetter(name, Cp866Case))
        return Decoded("IBM866", name);
    return FromCp1251(name);
}

QByteArray Cp1251OfFileName(const QByteArray &name)
{
    return ToCp1251(TextOfFileName(name));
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
