#include "storage/codepage.h"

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

} // namespace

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
