/*
 * Separates a page's template lines from the tail after them and derives line positions from that
 * count. PageLayoutLineCount drops tail lines from the end until one is not a tail line. Its
 * result n feeds SearchedBodyLines and PageAddressLines, because footer positions are counted back
 * from n. HasTemplateLayout joins the count and the address lines to test a page.
 */
#include "storage/pagetemplate.h"

#include "storage/linelist.h"

namespace {

constexpr int kMinimumTemplateLines = 30;

} // namespace

int PageLayoutLineCount(const LineList &page)
{
    int n = page.count();
    while (n > 0 && IsPageTailLine(page.lines().at(n - 1).constData(), page.lines().at(n - 1).size()))
        --n;
    return n;
}

int PageLayoutLineCount(const char *data, qsizetype size, const std::vector<qsizetype> &lineStarts)
{
    qsizetype lines = qsizetype(lineStarts.size());
    while (lines > 0) {
        const qsizetype start = lineStarts[size_t(lines - 1)];
        const qsizetype stop = lines < qsizetype(lineStarts.size()) ? lineStarts[size_t(lines)] : size;
        // CR and LF are cut off so that IsPageTailLine gets the line's text alone.
        qsizetype textEnd = stop;
        while (textEnd > start && (data[textEnd - 1] == '\r' || data[textEnd - 1] == '\n'))
            --textEnd;
        if (!IsPageTailLine(data + start, textEnd - start))
            break;
        --lines;
    }
    return int(lines);
}

PageLines SearchedBodyLines(int layoutLineCount)
{
    PageLines body;
    body.first = PageTemplate::FirstSearchedLine;
    body.last = layoutLineCount - PageTemplate::SearchedLinesBeforeEnd;
    // The footer of 22 lines must follow the body's last line in full, or there is no body.
    if (body.last < body.first)
        body = PageLines();
    return body;
}

QList<PageAddressLine> PageAddressLines(int layoutLineCount)
{
    return {
        {4, QByteArrayLiteral("css.css"), QByteArrayLiteral("href=\"")},
        {11, QByteArrayLiteral("bg_title.jpg"), QByteArrayLiteral("background=\"")},
        {13, QByteArrayLiteral("title.jpg"), QByteArrayLiteral("src=\"")},
        {layoutLineCount - 14, QByteArrayLiteral("bottom_line.jpg"), QByteArrayLiteral("background=\"")},
    };
}

bool HasTemplateLayout(const LineList &page)
{
    const int n = PageLayoutLineCount(page);
    // From n = 30 on, the footer address, at n - 14 = 16 or later, lies after the header's last at
    // 13.
    if (n < kMinimumTemplateLines)
        return false;
    for (const PageAddressLine &address : PageAddressLines(n)) {
        if (!page.at(address.line - 1).endsWith(address.opener) || !page.at(address.line + 1).startsWith('"'))
            return false;
    }
    return true;
}
