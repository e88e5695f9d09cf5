/*
 * Splits a file's bytes into lines held without their line ends, and joins them back with CR LF
 * after each, so loading and saving can change a file's bytes.
 */
#include "storage/linelist.h"

#include "storage/basefile.h"
#include "storage/codepage.h"
#include "storage/errors.h"
#include "storage/linescan.h"

#include <cstring>

void LineList::loadFromFile(const QString &path)
{
    setText(ReadRegularFile(path));
}

void LineList::loadTextFromFile(const QString &path)
{
    setText(Cp1251OfText(ReadRegularFile(path)));
}

void LineList::setText(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    // The text ends at its first NUL: "ab\0cd" gives the single line "ab".
    const void *nul = std::memchr(data, '\0', size_t(bytes.size()));
    const qsizetype size = nul ? static_cast<const char *>(nul) - data : bytes.size();

    FLines.clear();
    LineScanner scanner(data, size);
    LineSpan line;
    while (scanner.next(line))
        FLines.append(QByteArray(data + line.start, line.end - line.start));
}

void LineList::saveToFile(const QString &path) const
{
    WriteFileAtomic(path, text());
}

QByteArray LineList::text() const
{
    // Two more bytes per line for its CR LF: "a\nb" comes back as "a\r\nb\r\n", 6 bytes.
    qsizetype size = 0;
    for (const QByteArray &line : FLines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QByteArray &line : FLines) {
        bytes.append(line);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

void LineList::replace(int i, const QByteArray &line)
{
    // Checked before the list changes; after the insert the old line stands at i + 1.
    checkIndex(i, count() - 1);
    insert(i, line);
    removeAt(i + 1);
}

void LineList::throwIndexError(int i)
{
    throw StorageError(QStringLiteral("Номер строки %1 за пределами списка.").arg(i));
}
