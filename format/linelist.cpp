/*
 * Splits text files into lines, either whole into a LineList or a piece at a time for a visitor;
 * both ways cut by the LineScanner rules and stop at the first NUL. VisitTextFileLines chooses by
 * size: up to MaxReadSize the file goes through a LineList, beyond it the first bytes decide
 * between the UTF-16 walk and VisitFileLines. A visitor that returns false ends the walk, and what
 * the splitter still holds is then dropped instead of handed over.
 */
#include "format/linelist.h"

#include "basefs/basefile.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "format/linescan.h"

#include <QStringDecoder>

#include <cstring>

#include <sys/stat.h>

void LineList::loadFromFile(const QString &path)
{
    setText(ReadRegularFile(path));
}

void LineList::loadTextFromFile(const QString &path)
{
    // Converted before the split: setText stops at the first zero byte, and in UTF-16 every ASCII
    // letter has one.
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
    // The exact length, so that one allocation is enough: "a" and "bc" take 3 + 4 = 7 bytes.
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
    // Checked here because insert accepts i == count: with three lines, i = 3 would add a fourth
    // before removeAt(4) threw.
    checkIndex(i, count() - 1);
    // Inserting first keeps line valid when it refers to the very element being replaced.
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
        // A NUL ends the reading but leaves going true, so finish still hands over the line it cut
        // short: "a\nb\0c" gives "a" and "b".
        ended = nul != nullptr;
        going = splitter.feed(data, ended ? static_cast<const char *>(nul) - data : size, take);
        return going && !ended;
    });
    if (going)
        splitter.finish(take);
}

namespace {

// A UTF-16 file too large to be read whole, decoded a piece at a time into the code page 1251
// lines the program reads (a character split between two pieces waits in the decoder).
void VisitUtf16FileLines(const QString &path, bool littleEndian,
                         const std::function<bool(const QByteArray &line)> &visit)
{
    QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    PieceLineSplitter splitter;
    auto take = [&visit](const char *line, qsizetype size) { return visit(QByteArray(line, size)); };
    bool going = true;
    bool ended = false; // at the first NUL
    bool first = true;
    ReadRegularFileInPieces(path, [&](const char *data, qsizetype size) {
        QByteArrayView piece(data, size);
        if (first)
            piece = piece.sliced(qMin<qsizetype>(2, piece.size())); // the byte order mark
        first = false;
        // The NUL is looked for after decoding, since the raw bytes of "a" in UTF-16LE are 61 00.
        const QByteArray text = ToCp1251(decoder.decode(piece));
        const qsizetype nul = text.indexOf('\0');
        ended = nul >= 0;
        going = splitter.feed(text.constData(), ended ? nul : text.size(), take);
        return going && !ended;
    });
    if (going)
        splitter.finish(take);
}

} // namespace

void VisitTextFileLines(const QString &path, const std::function<bool(const QByteArray &line)> &visit)
{
    struct stat status;
    // A failed stat comes here too, so that the loader reports the error.
    if (::stat(EncodePath(path).constData(), &status) != 0 || status.st_size <= MaxReadSize) {
        LineList lines;
        lines.loadTextFromFile(path); // names the file when it cannot be read
        for (const QByteArray &line : lines.lines()) {
            if (!visit(line))
                return;
        }
        return;
    }
    const QByteArray start = ReadRegularFileStart(path, 3);
    const TextEncoding encoding = EncodingOfText(start);
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
        VisitUtf16FileLines(path, encoding == TextEncoding::Utf16LE, visit);
        return;
    }
    static const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
    const bool marked = start.startsWith(bom);
    bool first = true;
    VisitFileLines(path, [&](const QByteArray &line) {
        const QByteArray text = marked && first ? line.mid(bom.size()) : line;
        first = false;
        // Without the mark the bytes go to the visitor undecoded.
        if (!marked)
            return visit(text);
        // Judged a line at a time: after the mark, a line that is no UTF-8 is code page 1251
        // (a Windows tool marks 1251 text too).
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString unicode = decoder.decode(text);
        // The decoder is new for each line, so one bad line does not spoil the judgement of those
        // after it.
        return visit(decoder.hasError() ? text : ToCp1251(unicode));
    });
}
