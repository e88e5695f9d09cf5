#pragma once

#include "index/pagescan.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <string>
#include <vector>

// How a phrase is compared with the body of a page (PageBodyRange: the body lines with their
// line ends). Three rules:
//
//   - the exact one (letter case counts, the page's source bytes): the phrase's code page 1251
//     bytes stand within one body line, byte for byte;
//   - letter case aside: the same, both sides folded as the title index folds them (small
//     letters, "ё" read as "е"): "ЁМКОСТЬ" finds "<b>емкость</b>";
//   - the text as the reader sees it: the body's text with its markup taken out and its
//     character references read (ShownText below), the phrase's text standing anywhere in it,
//     across lines and tags: "Ctrl+Z" finds "Ctrl+<b>Z</b>", "Фильтры → Размывание" finds
//     "Фильтры &rarr; Размывание", and "title" in <a title="x"> is not found. Letter case is
//     counted or not, as the reader asks.
struct SearchMode
{
    bool matchCase = true;     // «Учитывать регистр»
    bool pageTextOnly = false; // «Только в тексте страницы»

    bool isExact() const { return matchCase && !pageTextOnly; }
    bool operator==(const SearchMode &other) const
    {
        return matchCase == other.matchCase && pageTextOnly == other.pageTextOnly;
    }
};

// A phrase as typed and the rule it is compared by.
struct SearchQuery
{
    QString phrase;
    SearchMode mode;
};

// The text of HTML source as a browser shows it, as UTF-16: what lies between tags, with every
// character reference read ("&rarr;" "→", "&#150;" "–", "&#x41;" "A"; a name it does not know
// stays as written), and each run of white space (space, tab, line ends, form feed, no-break
// space) made one space; the text starts and ends with one. Comments, <!...> and <?...> give
// nothing, nor do the insides of <script> and <style>. A tag that breaks the line of text (a
// paragraph, a cell, <br>, a picture: BreaksText) stands for a space; any other (<b>, <a>,
// <span>, tags it does not know) for nothing, so a word marked in the middle stays one word.
// A '<' that does not start markup ("a < b") is text. Bytes are code page 1251.
// "<p>Нажмите&nbsp;Ctrl+<b>Z</b>,<br>затем &laquo;OK&raquo;" -> " Нажмите Ctrl+Z, затем «OK» "
std::u16string ShownText(const char *data, qsizetype size);

// Whether a tag of this name (small ASCII letters) breaks the text where it stands.
bool BreaksText(const QByteArray &tagName);
// The character a named reference stands for ("rarr" -> U+2192), 0 when the name is unknown.
char32_t CharacterOfEntity(const QByteArray &name);
// A numeric reference's value as the browser reads it: 0, surrogates and values past U+10FFFF
// are U+FFFD; 0x80 to 0x9F are the characters of Windows' Western code page there.
char32_t CharacterOfReference(quint64 value);
// Letter case aside, as the title index reads it: small letters, "ё" as "е".
char16_t FoldedUnit(char16_t unit);

// Where the first hit of a page stands, for showing it: the text around it (the source line
// for the rules that compare source, the shown text for the other) and the hit inside it.
struct HitContext
{
    QString text;
    qsizetype at = -1;
    qsizetype length = 0;
};

// One thread's matcher: it keeps buffers between pages.
class BodyMatcher
{
public:
    // The exact rule for the phrase's bytes.
    explicit BodyMatcher(const QByteArray &exactPhrase);
    explicit BodyMatcher(const SearchQuery &query);

    const SearchMode &mode() const { return FMode; }
    bool isExact() const { return FMode.isExact(); }
    // False when no body can hold the phrase (a line end in a phrase compared within lines,
    // characters code page 1251 lacks in a phrase compared with the source, nothing to find).
    bool canMatch() const { return FCanMatch; }
    // For the rules that compare source: what is looked for, folded for the letter-case-aside
    // rule (then in folded text only).
    PhraseFinder &finder() { return FFinder; }

    // Whether body holds the phrase by the rule.
    bool holds(const char *body, qsizetype size);
    // The first hit in body; false when there is none.
    bool firstHit(const char *body, qsizetype size, HitContext &context);

private:
    // Where the phrase stands first in the source, by the source rules.
    const char *findInSource(const char *body, qsizetype size);
    const char *findFolded(const char *text, qsizetype size);
    void learnFoldGuard(const char *text, qsizetype size);
    qsizetype findInShown(const std::u16string &shown) const;
    bool passesFilters(const char *body, qsizetype size);
    void learnGuard(const char *body, qsizetype size);
    bool mayHold(const char *body, qsizetype size) const;
    void learnPairGuard(const std::array<qsizetype, 256> &counts);
    bool mayHoldPair(const char *body, qsizetype size) const;
    bool pairMayFollow(const char *next, const char *end) const;
    char16_t shownUnit(char16_t unit) const;

    SearchMode FMode;
    bool FCanMatch = false;
    PhraseFinder FFinder;
    std::u16string FUnits; // the phrase as shown text, folded unless letter case counts
    // The letter-case-aside rule: the position in the folded phrase looked for first, and the
    // bytes that fold to the byte there.
    qsizetype FFoldGuard = 0;
    std::vector<char> FFoldForms;
    // The character of the phrase looked for first in the shown-text rule, and the source bytes
    // that show as it.
    bool FGuardLearnt = false;
    bool FGuarded = false;
    char16_t FGuardUnit = 0;
    std::vector<char> FGuardBytes;
    // Two characters side by side in the phrase: the bytes that show as the first, those that
    // show as the second, and the two.
    bool FPaired = false;
    // Bodies the two filters were asked about, and those they let through.
    int FFiltered = 0;
    int FFilterPassed = 0;
    std::vector<char> FPairFirst;
    std::array<bool, 256> FPairNext{};
    std::array<char16_t, 2> FPairUnits{};
};
