#include "basefs/pathcoding.h"

#include <algorithm>

namespace {

constexpr char16_t EscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence starting at data[i], or 0 when none starts there.
// Overlong forms, surrogates and values above U+10FFFF are not valid.
int Utf8SequenceLength(const unsigned char *data, qsizetype size, qsizetype i)
{
    const unsigned char lead = data[i];
    int length = 0;
    char32_t min = 0;
    char32_t value = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((data[i + k] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (data[i + k] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString DecodePath(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    // Most names are plain ASCII: a listing of thousands of pages decodes every one of them.
    if (std::all_of(data, data + size, [](unsigned char c) { return c < 0x80; }))
        return QString::fromLatin1(bytes);
    QString path;
    path.reserve(size);
    qsizetype runStart = 0; // the valid UTF-8 not yet appended
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            path.append(QString::fromUtf8(bytes.constData() + runStart, end - runStart));
    };
    qsizetype i = 0;
    while (i < size) {
        const int length = Utf8SequenceLength(data, size, i);
        if (length == 0) {
            flushRun(i);
            path.append(QChar(char16_t(EscapeBase + data[i])));
            runStart = ++i;
        } else {
            i += length;
        }
    }
    flushRun(size);
    return path;
}

QByteArray EncodePath(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(QStringView(path).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        // A surrogate pair is one character (U+1F4F1 is U+D83D U+DCF1), never an escape.
        if (path.at(i).isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        const char16_t c = path.at(i).unicode();
        if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            flushRun(i);
            bytes.append(char(c - EscapeBase));
            runStart = i + 1;
        }
    }
    flushRun(path.size());
    return bytes;
}
