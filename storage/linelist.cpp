#include "storage/linelist.h"

#include "storage/errors.h"
#include "storage/linescan.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstring>

namespace {

QString NativeName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

void LineList::loadFromFile(const QString &path)
{
    QFile file(path);
    // Opening a folder for reading fails here too ("file to open is a directory").
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(NativeName(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StorageError(QStringLiteral("Cannot read file \"%1\". %2")
                               .arg(NativeName(path), file.errorString()));
    setText(bytes);
}

void LineList::setText(const QByteArray &bytes)
{
    const char *data = bytes.constData();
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
    QSaveFile file(path);
    const QByteArray bytes = text();
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
                         && file.commit();
    if (!written)
        throw StorageError(QStringLiteral("Cannot create file \"%1\". %2")
                               .arg(NativeName(path), file.errorString()));
}

QByteArray LineList::text() const
{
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
    checkIndex(i, count() - 1);
    insert(i, line);
    removeAt(i + 1);
}

void LineList::throwIndexError(int i)
{
    throw StorageError(QStringLiteral("List index out of bounds (%1)").arg(i));
}
