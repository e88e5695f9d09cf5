#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

// Walks 8-bit text line by line. CR LF, a lone CR and a lone LF each end a line; a last line
// without a line end still counts, and a final line end adds no empty line.
// "a\r\nb\rc\nd" gives the lines "a", "b", "c", "d".
// Shared by the line list and the settings file parser, so both split text the same way.
struct LineSpan
{
    qsizetype start = 0; // first byte of the line
    qsizetype end = 0;   // one past its last byte, before the line end
    qsizetype next = 0;  // where the following line begins
    bool hasLineEnd() const { return next > end; }
};

class LineScanner
{
public:
    LineScanner(const char *data, qsizetype size) : FData(data), FSize(size) {}

    bool next(LineSpan &line)
    {
        if (FPos >= FSize)
            return false;
        const qsizetype lineEnd = qMin(nextOf('\r', FNextCr), nextOf('\n', FNextLf));
        line.start = FPos;
        line.end = lineEnd;
        line.next = lineEnd;
        if (lineEnd < FSize) {
            const bool crLf = FData[lineEnd] == '\r' && lineEnd + 1 < FSize
                              && FData[lineEnd + 1] == '\n';
            line.next += crLf ? 2 : 1;
        }
        FPos = line.next;
        return true;
    }

private:
    // Each kind of line end is searched for once per occurrence, not once per line, so text
    // that uses only one kind costs one pass.
    qsizetype nextOf(char c, qsizetype &cached) const
    {
        if (cached < FPos) {
            const void *hit = std::memchr(FData + FPos, c, size_t(FSize - FPos));
            cached = hit ? static_cast<const char *>(hit) - FData : FSize;
        }
        return cached;
    }

    const char *FData;
    qsizetype FSize;
    qsizetype FPos = 0;
    qsizetype FNextCr = -1;
    qsizetype FNextLf = -1;
};

// LineScanner for text that comes a piece at a time (a file read in pieces): lines are handed
// on as they are whole. A piece may end inside a line, or between the CR and the LF of one line
// end, so what follows the last line end that is surely whole waits for the next piece.
class PieceLineSplitter
{
public:
    // Hands each whole line to take(start, size) until take returns false; false then.
    template <typename Take> bool feed(const char *data, qsizetype size, Take take) { return split(data, size, false, take); }
    // The rest, at the end of the text.
    template <typename Take> bool finish(Take take) { return split(nullptr, 0, true, take); }

private:
    template <typename Take> bool split(const char *data, qsizetype size, bool last, Take take)
    {
        FPending.append(data, size);
        LineScanner scanner(FPending.constData(), FPending.size());
        LineSpan line;
        qsizetype used = 0;
        bool going = true;
        while (going && scanner.next(line)) {
            const bool whole = last || (line.hasLineEnd() && (line.next < FPending.size() || FPending.at(line.end) == '\n'));
            if (!whole)
                break;
            going = take(FPending.constData() + line.start, line.end - line.start);
            used = line.next;
        }
        FPending.remove(0, used);
        return going;
    }

    QByteArray FPending;
};
