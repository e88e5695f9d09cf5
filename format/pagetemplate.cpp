/*
 * Works out where the parts of an article page lie, counting the upper rows from the top and the
 * lower ones back from the layout line count, so that a body of any length fits between them.
 */
#include "format/pagetemplate.h"

#include "format/linelist.h"

namespace {

constexpr int kMinimumTemplateLines = 30;

} // namespace

int PageLayoutLineCount(const LineList &page)
{
    return int(PageRowCount(page.count(), [&page](qsizetype i) {
        const QByteArray &line = page.lines().at(i);
        return std::pair{line.constData(), line.size()};
    }));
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

PageLines ArticleBodyLines(int layoutLineCount)
{
    PageLines body;
    body.first = PageTemplate::BodyLine;
    // With n = 55 this is 30, a body of one line; with 54 it is 29, before the first line, and the
    // body is empty.
    body.last = layoutLineCount - 1 - PageTemplate::LinesAfterBody;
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
    // From 30 lines up, every index used below lies inside the page, so at does not throw.
    if (n < kMinimumTemplateLines)
        return false;
    for (const PageAddressLine &address : PageAddressLines(n)) {
        // The address line itself is not compared, so a page whose addresses were changed still
        // passes.
        if (!page.at(address.line - 1).endsWith(address.opener) || !page.at(address.line + 1).startsWith('"'))
            return false;
    }
    return true;
}
