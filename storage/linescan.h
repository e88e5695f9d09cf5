#pragma once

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

// What hand-edited pages often carry after "</html>": blank lines, the Ctrl-Z (0x1A) end-of-file
// mark of old editors, an editor's note ("<!-- saved by editor -->"). The page layout counts its
// rows up to the last line holding "</html>" (in any letter case), whatever follows it; a page
// without one, up to its last line that is not blank or Ctrl-Z only. So
// "...</html>\r\n<!-- saved -->\r\n\x1A" and "...</html>\r\n\r\n" are laid out like "...</html>\r\n".
inline bool IsPageTailLine(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != ' ' && data[i] != '\t' && data[i] != '\x1A')
            return false;
    }
    return true;
}

inline bool HoldsHtmlEnd(const char *data, qsizetype size)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    static const char end[] = "</html>";
    const qsizetype length = qsizetype(sizeof(end) - 1);
    for (qsizetype i = 0; i + length <= size; ++i) {
        qsizetype k = 0;
        while (k < length && lower(data[i + k]) == end[k])
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

// The rows of a page of count lines, each given by line(i) as a pair (data, size).
template <typename LineAt>
qsizetype PageRowCount(qsizetype count, LineAt line)
{
    for (qsizetype i = count; i > 0; --i) {
        const auto [data, size] = line(i - 1);
        if (HoldsHtmlEnd(data, size))
            return i;
    }
    while (count > 0) {
        const auto [data, size] = line(count - 1);
        if (!IsPageTailLine(data, size))
            break;
        --count;
    }
    return count;
}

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
