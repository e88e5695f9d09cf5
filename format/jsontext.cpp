/*
 * Turns byte strings into JSON values and back: the writers decode the bytes, encode the text
 * again and keep it only when the same bytes come out, otherwise the bytes go into a hex object,
 * which BytesOf tells from text by its JSON type.
 */
#include "format/jsontext.h"

#include "basefs/codepage.h"

#include <QJsonObject>
#include <QStringDecoder>

namespace {

const QString kHex = QStringLiteral("hex");

QJsonValue HexOf(const QByteArray &bytes)
{
    return QJsonObject{{kHex, QString::fromLatin1(bytes.toHex())}};
}

// The bytes of a {"hex": …} value, or of a string read by text.
QByteArray BytesOf(const QJsonValue &value, bool latin1, QByteArray (*text)(const QString &))
{
    if (value.isObject())
        return QByteArray::fromHex(value.toObject().value(kHex).toString().toLatin1());
    return latin1 ? value.toString().toLatin1() : text(value.toString());
}

QByteArray Cp1251OfText(const QString &text) { return ToCp1251(text); }
QByteArray Utf8OfText(const QString &text) { return text.toUtf8(); }

} // namespace

QJsonValue JsonOfCp1251(const QByteArray &bytes)
{
    const QString text = FromCp1251(bytes);
    bool ok = false;
    if (ToCp1251(text, &ok) == bytes && ok)
        return text;
    return HexOf(bytes);
}

QByteArray Cp1251OfJson(const QJsonValue &value, bool latin1)
{
    return BytesOf(value, latin1, Cp1251OfText);
}

QJsonValue JsonOfFileName(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // The decoder drops a leading byte order mark without an error, so only the comparison sends a
    // name starting with EF BB BF to hex.
    if (!utf8.hasError() && text.toUtf8() == bytes)
        return text;
    return HexOf(bytes);
}

QByteArray FileNameOfJson(const QJsonValue &value, bool latin1)
{
    return BytesOf(value, latin1, Utf8OfText);
}
