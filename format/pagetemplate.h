#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>


class LineList;

// The page template every article page of the base is made from ("template.html" of the
// program's resources), and the lines of it the program reads and writes. Lines count from 0.
//
// Hand-edited pages often carry a tail after "</html>": blank lines, the Ctrl-Z end-of-file mark
// of old editors, an editor's note ("<!-- saved by editor -->"). Rows counted from a page's end
// are counted from its last line before that tail; n below is PageLayoutLineCount, the page's
// lines without it.
namespace PageTemplate {

// Filing writes the article's title and its text into these lines, each as one line.
inline constexpr int TitleLine = 24;
inline constexpr int BodyLine = 30;

// Filing writes the text in place of the body line, as many lines as the text has; the template's
// lines after it follow unchanged, so a page of n lines holds the text in lines BodyLine to
// n - 1 - LinesAfterBody (see ArticleBodyLines).
inline constexpr int LinesAfterBody = 24;

// The body the search reads: lines 17 to n - 23. A page of fewer than 40 lines has none.
inline constexpr int FirstSearchedLine = 17;
inline constexpr int SearchedLinesBeforeEnd = 23;

} // namespace PageTemplate

// The page's rows end at the last line holding "</html>" (in any letter case), whatever follows
// it; a page without one ends at its last line that is not blank or Ctrl-Z only. So
// "...</html>\r\n<!-- saved -->\r\n\x1A" and "...</html>\r\n\r\n" are laid out like "...</html>\r\n".
inline bool IsPageTailLine(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != ' ' && data[i] != '\t' && data[i] != '\x1A')
            return false;
    }
    return true;
}

// Where the last "</html>" (any letter case) of [data, data + size) begins, or -1: looked for
// from the end, where it nearly always is.
inline qsizetype LastHtmlEnd(const char *data, qsizetype size)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    static const char end[] = "</html>";
    const qsizetype length = qsizetype(sizeof(end) - 1);
    for (qsizetype i = size - length; i >= 0; --i) {
        qsizetype k = 0;
        while (k < length && lower(data[i + k]) == end[k])
            ++k;
        if (k == length)
            return i;
    }
    return -1;
}

// n of a page of count lines, each given by line(i) as a pair (data, size) without its line end.
template <typename LineAt>
qsizetype PageRowCount(qsizetype count, LineAt line)
{
    for (qsizetype i = count; i > 0; --i) {
        const auto [data, size] = line(i - 1);
        if (LastHtmlEnd(data, size) >= 0)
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

// n: every line up to the tail.
int PageLayoutLineCount(const LineList &page);

// Lines first to last of a page, both included; empty when last < first.
struct PageLines
{
    int first = 0;
    int last = -1;
    bool isEmpty() const { return last < first; }
};

// The body the search reads, of a page of n = layoutLineCount lines.
PageLines SearchedBodyLines(int layoutLineCount);

// The article's text as filing wrote it, of a page of n = layoutLineCount lines made from the
// template; empty when the page is too short to be one.
PageLines ArticleBodyLines(int layoutLineCount);

// Article pages do not carry their stylesheet and header pictures: four lines of every page hold
// their addresses, each alone on its line between the line ending in the attribute's opening
// quote and the line starting with its closing one. Before a page is shown they are pointed at
// the working folder (filing/pageprep.h).
//   4      the stylesheet "css.css", after `href="`
//   11     the title-row background "bg_title.jpg", after `background="`
//   13     the title picture "title.jpg", after `src="`
//   n - 14 the bottom-row background "bottom_line.jpg", after `background="`
struct PageAddressLine
{
    int line;
    QByteArray resource; // the file of the working folder it addresses
    QByteArray opener;   // how the line before it ends
};
QList<PageAddressLine> PageAddressLines(int layoutLineCount);

// The fewest lines a page must have for its first three addresses to be there.
inline constexpr int PageLinesUpToTopAddresses = 14;

// True when the lines around the four addresses are those of the page template. The title row's
// lines (up to 14) and the bottom row's (from n - 15) never overlap in a page made from the
// template, which has 55 lines or more; a page of fewer than 30 lines is not taken for one.
bool HasTemplateLayout(const LineList &page);
