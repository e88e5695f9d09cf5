#include "format/linelist.h"

#include "basefs/basefile.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "format/linescan.h"

#include <cstring>

#include <sys/stat.h>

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
    throw StorageError(QStringLiteral("Номер строки %1 за пределами списка.").arg(i));
}

void VisitFileLines(const QString &path, const std::function<bool(const QByteArray &line)> &visit)
{
    PieceLineSplitter splitter;
    auto take = [&visit](const char *line, qsizetype size) { return visit(QByteArray(line, size)); };
    bool going = true;
    bool ended = false; // at the first NUL
    ReadRegularFileInPieces(path, [&](const char *data, qsizetype size) {
        const void *nul = std::memchr(data, '\0', size_t(size));
        ended = nul != nullptr;
        going = splitter.feed(data, ended ? static_cast<const char *>(nul) - data : size, take);
        return going && !ended;
    });
    if (going)
        splitter.finish(take);
}

void VisitTextFileLines(const QString &path, const std::function<bool(const QByteArray &line)> &visit)
{
    struct stat status;
    if (::stat(EncodePath(path).constData(), &status) != 0 || status.st_size <= MaxReadSize) {
        LineList lines;
        lines.loadTextFromFile(path); // names the file when it cannot be read
        for (const QByteArray &line : lines.lines()) {
            if (!visit(line))
                return;
        }
        return;
    }
    static const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
    const bool utf8 = ReadRegularFileStart(path, bom.size()).startsWith(bom);
    bool first = true;
    VisitFileLines(path, [&](const QByteArray &line) {
        if (!utf8)
            return visit(line);
        const QByteArray text = first ? line.mid(bom.size()) : line;
        first = false;
        return visit(ToCp1251(QString::fromUtf8(text)));
    });
}
