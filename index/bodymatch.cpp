#include "index/bodymatch.h"

#include "basefs/codepage.h"
#include "index/titleindex.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// ---- tables ---------------------------------------------------------------------------------

struct NamedCharacter
{
    const char *name;
    char32_t character;
};

// The references of HTML 4, with &apos; and &numero; of later HTML.
constexpr NamedCharacter kNamedCharacters[] = {
    {"quot", 34}, {"amp", 38}, {"apos", 39}, {"lt", 60}, {"gt", 62},
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165},
    {"brvbar", 166}, {"sect", 167}, {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171},
    {"not", 172}, {"shy", 173}, {"reg", 174}, {"macr", 175}, {"deg", 176}, {"plusmn", 177},
    {"sup2", 178}, {"sup3", 179}, {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183},
    {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187}, {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},
    {"Atilde", 195}, {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199},
    {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204},
    {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207}, {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210},
    {"Oacute", 211}, {"Ocirc", 212}, {"Otilde", 213}, {"Ouml", 214}, {"times", 215},
    {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219}, {"Uuml", 220},
    {"Yacute", 221}, {"THORN", 222}, {"szlig", 223}, {"agrave", 224}, {"aacute", 225},
    {"acirc", 226}, {"atilde", 227}, {"auml", 228}, {"aring", 229}, {"aelig", 230},
    {"ccedil", 231}, {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235},
    {"igrave", 236}, {"iacute", 237}, {"icirc", 238}, {"iuml", 239}, {"eth", 240}, {"ntilde", 241},
    {"ograve", 242}, {"oacute", 243}, {"ocirc", 244}, {"otilde", 245}, {"ouml", 246},
    {"divide", 247}, {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},
    {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255},
    {"OElig", 338}, {"oelig", 339}, {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"fnof", 402},
    {"circ", 710}, {"tilde", 732},
    {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916}, {"Epsilon", 917}, {"Zeta", 918},
    {"Eta", 919}, {"Theta", 920}, {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923}, {"Mu", 924},
    {"Nu", 925}, {"Xi", 926}, {"Omicron", 927}, {"Pi", 928}, {"Rho", 929}, {"Sigma", 931},
    {"Tau", 932}, {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937},
    {"alpha", 945}, {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsilon", 949}, {"zeta", 950},
    {"eta", 951}, {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955}, {"mu", 956},
    {"nu", 957}, {"xi", 958}, {"omicron", 959}, {"pi", 960}, {"rho", 961}, {"sigmaf", 962},
    {"sigma", 963}, {"tau", 964}, {"upsilon", 965}, {"phi", 966}, {"chi", 967}, {"psi", 968},
    {"omega", 969}, {"thetasym", 977}, {"upsih", 978}, {"piv", 982},
    {"ensp", 8194}, {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204}, {"zwj", 8205}, {"lrm", 8206},
    {"rlm", 8207}, {"ndash", 8211}, {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217},
    {"sbquo", 8218}, {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224},
    {"Dagger", 8225}, {"bull", 8226}, {"hellip", 8230}, {"permil", 8240}, {"prime", 8242},
    {"Prime", 8243}, {"lsaquo", 8249}, {"rsaquo", 8250}, {"oline", 8254}, {"frasl", 8260},
    {"euro", 8364}, {"image", 8465}, {"weierp", 8472}, {"numero", 8470}, {"real", 8476},
    {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592}, {"uarr", 8593}, {"rarr", 8594},
    {"darr", 8595}, {"harr", 8596}, {"crarr", 8629}, {"lArr", 8656}, {"uArr", 8657},
    {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660}, {"forall", 8704}, {"part", 8706},
    {"exist", 8707}, {"empty", 8709}, {"nabla", 8711}, {"isin", 8712}, {"notin", 8713},
    {"ni", 8715}, {"prod", 8719}, {"sum", 8721}, {"minus", 8722}, {"lowast", 8727},
    {"radic", 8730}, {"prop", 8733}, {"infin", 8734}, {"ang", 8736}, {"and", 8743}, {"or", 8744},
    {"cap", 8745}, {"cup", 8746}, {"int", 8747}, {"there4", 8756}, {"sim", 8764}, {"cong", 8773},
    {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801}, {"le", 8804}, {"ge", 8805}, {"sub", 8834},
    {"sup", 8835}, {"nsub", 8836}, {"sube", 8838}, {"supe", 8839}, {"oplus", 8853},
    {"otimes", 8855}, {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968}, {"rceil", 8969},
    {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002}, {"loz", 9674},
    {"spades", 9824}, {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830},
};

// The tags after which the text goes on elsewhere: blocks, table parts, line breaks and the
// things that take a place of their own in the line (pictures, controls, frames).
constexpr const char *kBreakingTags[] = {
    "address", "applet", "area", "article", "aside", "audio", "blockquote", "body", "br", "button",
    "canvas", "caption", "center", "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl",
    "dt", "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1",
    "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input",
    "legend", "li", "link", "main", "map", "menu", "meta", "nav", "noscript", "object", "ol",
    "optgroup", "option", "p", "pre", "script", "section", "select", "style", "summary", "svg",
    "table", "tbody", "td", "textarea", "tfoot", "th", "thead", "title", "tr", "ul", "video",
};

// Numeric references 0x80 to 0x9F, as Windows' Western code page has them (0 where it has none).
constexpr char16_t kWesternHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

struct Tables
{
    std::array<char16_t, 256> cp1251{};
    std::array<char, 256> foldedByte{}; // as the title index folds code page 1251
    std::vector<char16_t> folded; // every UTF-16 unit
    QHash<QByteArray, char32_t> entities;
    std::vector<std::string_view> breaking; // sorted
};

Tables MakeTables()
{
    Tables tables;
    for (int b = 0; b < 256; ++b) {
        const QString text = FromCp1251(QByteArray(1, char(b)));
        tables.cp1251[size_t(b)] = text.isEmpty() ? char16_t(0xFFFD) : char16_t(text.at(0).unicode());
    }
    // Code page 1251's letters fold as the title index folds them; the rest of Unicode by its
    // own small letters.
    tables.folded.resize(0x10000);
    for (int u = 0; u < 0x10000; ++u)
        tables.folded[size_t(u)] = char16_t(QChar::toLower(char32_t(u)) <= 0xFFFF ? QChar::toLower(char32_t(u)) : u);
    for (int b = 0; b < 256; ++b) {
        tables.foldedByte[size_t(b)] = TitleIndex::fold(QByteArray(1, char(b))).at(0);
        tables.folded[tables.cp1251[size_t(b)]] = tables.cp1251[uchar(tables.foldedByte[size_t(b)])];
    }
    tables.folded[0x0401] = tables.folded[0x0451] = 0x0435; // Ё, ё -> е
    for (const NamedCharacter &named : kNamedCharacters)
        tables.entities.insert(QByteArray(named.name), named.character);
    for (const char *tag : kBreakingTags)
        tables.breaking.emplace_back(tag);
    std::sort(tables.breaking.begin(), tables.breaking.end());
    return tables;
}

const Tables &TheTables()
{
    static const Tables tables = MakeTables();
    return tables;
}

bool IsBreaking(std::string_view tagName)
{
    const std::vector<std::string_view> &breaking = TheTables().breaking;
    return std::binary_search(breaking.begin(), breaking.end(), tagName);
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiLetterOrDigit(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsShownSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0xA0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char AsciiSmall(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Where s (small ASCII letters) stands first in [from, end) in any letter case, or end.
const char *FindIgnoringCase(const char *from, const char *end, const char *s)
{
    const size_t length = std::strlen(s);
    for (const char *at = from; at + length <= end; ++at) {
        size_t i = 0;
        while (i < length && AsciiSmall(at[i]) == s[i])
            ++i;
        if (i == length)
            return at;
    }
    return end;
}

// Builds the shown text one character at a time, white space runs made one space. No source
// byte gives more than one unit except a reference to a character past U+FFFF, which takes
// eight bytes for its two: the text is never longer than its source and two spaces.
class ShownWriter
{
public:
    ShownWriter(std::u16string &out, qsizetype sourceSize) : FOut(out)
    {
        FOut.resize(size_t(sourceSize) + 2);
        FAt = FOut.data();
        space();
    }
    ~ShownWriter() { FOut.resize(size_t(FAt - FOut.data())); }

    void character(char32_t c)
    {
        if (IsShownSpace(c)) {
            space();
            return;
        }
        FSpace = false;
        if (c > 0xFFFF) {
            *FAt++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *FAt++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *FAt++ = char16_t(c);
        }
    }
    void space()
    {
        if (!FSpace)
            *FAt++ = u' ';
        FSpace = true;
    }
    qsizetype size() const { return FAt - FOut.data(); }
    const char16_t *data() const { return FOut.data(); }

private:
    std::u16string &FOut;
    char16_t *FAt;
    bool FSpace = false;
};

// What reading references gives: the character, and where the reference ends.
bool ReadReference(const char *at, const char *end, char32_t &c, const char *&after)
{
    ++at; // the '&'
    if (at < end && *at == '#') {
        ++at;
        const bool hex = at < end && (*at == 'x' || *at == 'X');
        if (hex)
            ++at;
        const int base = hex ? 16 : 10;
        quint64 value = 0;
        const char *digits = at;
        for (; at < end; ++at) {
            const int digit = hex ? HexDigit(*at) : (*at >= '0' && *at <= '9' ? *at - '0' : -1);
            if (digit < 0)
                break;
            value = std::min<quint64>(value * quint64(base) + quint64(digit), 0x110000);
        }
        if (at == digits)
            return false;
        if (at < end && *at == ';')
            ++at;
        c = CharacterOfReference(value);
        after = at;
        return true;
    }
    const char *name = at;
    if (at >= end || !IsAsciiLetter(*at))
        return false;
    while (at < end && IsAsciiLetterOrDigit(*at))
        ++at;
    if (at >= end || *at != ';')
        return false;
    c = CharacterOfEntity(QByteArray::fromRawData(name, at - name));
    after = at + 1;
    return c != 0;
}

// The parts of HTML source, read left to right. A reader given a stop is asked now and then
// with the text so far and ends early when it says so.
class ShownReader
{
public:
    using Stop = bool (*)(const char16_t *text, qsizetype size, void *context);

    ShownReader(const char *data, qsizetype size, std::u16string &out)
        : FAt(data), FEnd(data + size), FWriter(out, size)
    {
    }

    // False when stopped early.
    bool read(Stop stop = nullptr, void *context = nullptr)
    {
        const std::array<char16_t, 256> &cp1251 = TheTables().cp1251;
        constexpr qsizetype kStopEvery = 4096;
        qsizetype nextStop = kStopEvery;
        while (FAt < FEnd) {
            const char c = *FAt;
            if (c == '<' && markup())
                continue;
            char32_t referred = 0;
            const char *after = nullptr;
            if (c == '&' && ReadReference(FAt, FEnd, referred, after)) {
                FWriter.character(referred);
                FAt = after;
                continue;
            }
            FWriter.character(cp1251[uchar(c)]);
            ++FAt;
            if (stop && FWriter.size() >= nextStop) {
                if (stop(FWriter.data(), FWriter.size(), context))
                    return false;
                nextStop = FWriter.size() + kStopEvery;
            }
        }
        FWriter.space();
        return true;
    }

private:
    // At a '<': false when it starts no markup (it is then text).
    bool markup()
    {
        const char *next = FAt + 1;
        if (next >= FEnd)
            return false;
        if (*next == '!' || *next == '?') {
            declaration();
            return true;
        }
        const bool closing = *next == '/';
        if (closing)
            ++next;
        if (next >= FEnd || !IsAsciiLetter(*next))
            return false;
        tag(next, closing);
        return true;
    }

    // "<!-- ... -->", "<!DOCTYPE ...>", "<?xml ...?>": nothing shown.
    void declaration()
    {
        static const char kOpen[] = "<!--";
        if (FEnd - FAt >= 4 && std::memcmp(FAt, kOpen, 4) == 0) {
            const char *from = FAt + 4;
            const void *close = nullptr;
            for (const char *at = from; at + 3 <= FEnd; ++at) {
                if (at[0] == '-' && at[1] == '-' && at[2] == '>') {
                    close = at;
                    break;
                }
            }
            FAt = close ? static_cast<const char *>(close) + 3 : FEnd;
            return;
        }
        const void *close = std::memchr(FAt, '>', size_t(FEnd - FAt));
        FAt = close ? static_cast<const char *>(close) + 1 : FEnd;
    }

    // name points at the tag's name. A quoted attribute value (right after '=') may hold '>'; a
    // quote that is never closed is an ordinary character.
    void tag(const char *name, bool closing)
    {
        const char *at = name;
        while (at < FEnd && !IsHtmlSpace(*at) && *at != '/' && *at != '>')
            ++at;
        // No tag that means something here has a longer name.
        char small[12];
        const size_t length = size_t(at - name);
        for (size_t i = 0; i < std::min(length, sizeof small); ++i)
            small[i] = AsciiSmall(name[i]);
        const std::string_view tagName(small, length <= sizeof small ? length : 0);
        while (at < FEnd && *at != '>') {
            if (*at++ != '=')
                continue;
            while (at < FEnd && IsHtmlSpace(*at))
                ++at;
            if (at < FEnd && (*at == '"' || *at == '\'')) {
                const void *close = std::memchr(at + 1, *at, size_t(FEnd - at - 1));
                if (close)
                    at = static_cast<const char *>(close) + 1;
            }
        }
        FAt = at < FEnd ? at + 1 : FEnd;
        if (IsBreaking(tagName))
            FWriter.space();
        if (!closing && (tagName == "script" || tagName == "style"))
            skipRawText(tagName);
    }

    // Up to the element's end tag, which is read as a tag.
    void skipRawText(std::string_view tagName)
    {
        const std::string end = "</" + std::string(tagName);
        for (const char *from = FAt;;) {
            const char *at = FindIgnoringCase(from, FEnd, end.c_str());
            const char *after = at + end.size();
            if (at == FEnd || after >= FEnd || IsHtmlSpace(*after) || *after == '/' || *after == '>') {
                FAt = at;
                return;
            }
            from = at + 1;
        }
    }

    const char *FAt;
    const char *FEnd;
    ShownWriter FWriter;
};

void FillShownText(const char *data, qsizetype size, std::u16string &out)
{
    ShownReader(data, size, out).read();
}

void FoldUnits(std::u16string &text)
{
    const std::vector<char16_t> &folded = TheTables().folded;
    for (char16_t &unit : text)
        unit = folded[unit];
}

// The phrase the way the shown text has it: white space runs one space.
std::u16string PhraseUnits(const QString &phrase, bool fold)
{
    std::u16string units;
    bool space = false;
    for (const QChar c : phrase) {
        if (IsShownSpace(c.unicode())) {
            if (!space)
                units.push_back(u' ');
            space = true;
            continue;
        }
        space = false;
        units.push_back(c.unicode());
    }
    if (fold)
        FoldUnits(units);
    return units;
}

// The source rules: the phrase's bytes, folded when letter case is aside; empty when code page
// 1251 lacks one of its characters (nothing in the source can match then).
QByteArray SourcePhrase(const SearchQuery &query)
{
    bool fits = false;
    const QByteArray bytes = ToCp1251(query.phrase, &fits);
    if (!fits)
        return QByteArray();
    return query.mode.matchCase ? bytes : TitleIndex::fold(bytes);
}

bool LacksLineEnds(const QByteArray &bytes)
{
    return !bytes.isEmpty() && !bytes.contains('\r') && !bytes.contains('\n') && !bytes.contains('\0');
}

// The source line of body around offset, as text.
HitContext SourceLineContext(const char *body, qsizetype size, qsizetype at, qsizetype length)
{
    qsizetype begin = at;
    while (begin > 0 && body[begin - 1] != '\n' && body[begin - 1] != '\r')
        --begin;
    qsizetype end = at + length;
    while (end < size && body[end] != '\n' && body[end] != '\r')
        ++end;
    HitContext context;
    context.text = FromCp1251(QByteArray(body + begin, end - begin));
    context.at = at - begin;
    context.length = length;
    return context;
}

} // namespace

std::u16string ShownText(const char *data, qsizetype size)
{
    std::u16string text;
    FillShownText(data, size, text);
    return text;
}

bool BreaksText(const QByteArray &tagName)
{
    return IsBreaking(std::string_view(tagName.constData(), size_t(tagName.size())));
}

char32_t CharacterOfEntity(const QByteArray &name)
{
    return TheTables().entities.value(name, 0);
}

char32_t CharacterOfReference(quint64 value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F && kWesternHigh[value - 0x80] != 0)
        return kWesternHigh[value - 0x80];
    return char32_t(value);
}

char16_t FoldedUnit(char16_t unit)
{
    return TheTables().folded[unit];
}

BodyMatcher::BodyMatcher(const QByteArray &exactPhrase) : FFinder(exactPhrase)
{
    FCanMatch = FFinder.canMatchALine();
}

BodyMatcher::BodyMatcher(const SearchQuery &query)
    : FMode(query.mode), FFinder(query.mode.pageTextOnly ? QByteArray() : SourcePhrase(query))
{
    if (FMode.pageTextOnly) {
        FUnits = PhraseUnits(query.phrase, !FMode.matchCase);
        FCanMatch = !FUnits.empty();
    } else {
        FCanMatch = LacksLineEnds(FFinder.phrase());
    }
}

// The phrase's folded byte looked for first is the one whose forms (every byte that folds to it)
// are rarest in the first text seen; each form is looked for with memchr, and the phrase is
// compared folded where one stands. The phrase holds no line end, so a hit lies within a line.
const char *BodyMatcher::findFolded(const char *text, qsizetype size)
{
    const QByteArray &phrase = FFinder.phrase();
    const qsizetype length = phrase.size();
    if (size < length)
        return nullptr;
    if (FFoldForms.empty())
        learnFoldGuard(text, size);
    const std::array<char, 256> &fold = TheTables().foldedByte;
    const auto holdsAt = [&](const char *start) {
        for (qsizetype i = 0; i < length; ++i) {
            if (fold[uchar(start[i])] != phrase[i])
                return false;
        }
        return true;
    };
    const char *first = nullptr;
    const char *last = text + (size - length) + FFoldGuard; // the guard of the last start
    for (const char form : FFoldForms) {
        const char *stop = first ? first + FFoldGuard - 1 : last; // only an earlier hit counts
        for (const char *from = text + FFoldGuard; from <= stop;) {
            const void *hit = std::memchr(from, form, size_t(stop - from + 1));
            if (!hit)
                break;
            const char *start = static_cast<const char *>(hit) - FFoldGuard;
            if (holdsAt(start)) {
                first = start;
                break;
            }
            from = static_cast<const char *>(hit) + 1;
        }
    }
    return first;
}

void BodyMatcher::learnFoldGuard(const char *text, qsizetype size)
{
    std::array<qsizetype, 256> counts{};
    for (qsizetype i = 0; i < size; ++i)
        ++counts[uchar(text[i])];
    const std::array<char, 256> &fold = TheTables().foldedByte;
    const QByteArray &phrase = FFinder.phrase();
    qsizetype best = -1;
    for (qsizetype i = 0; i < phrase.size(); ++i) {
        qsizetype cost = 0;
        std::vector<char> forms;
        for (int b = 0; b < 256; ++b) {
            if (fold[size_t(b)] == phrase[i]) {
                forms.push_back(char(b));
                cost += counts[size_t(b)];
            }
        }
        if (best < 0 || cost < best) {
            best = cost;
            FFoldGuard = i;
            FFoldForms = std::move(forms);
        }
    }
}

const char *BodyMatcher::findInSource(const char *body, qsizetype size)
{
    if (!FMode.matchCase)
        return findFolded(body, size);
    FFinder.learnFrom(body, size);
    return FFinder.find(body, body + size);
}

qsizetype BodyMatcher::findInShown(const std::u16string &shown) const
{
    const size_t at = shown.find(FUnits);
    return at == std::u16string::npos ? -1 : qsizetype(at);
}

bool BodyMatcher::holds(const char *body, qsizetype size)
{
    if (!FCanMatch || size == 0)
        return false;
    if (!FMode.pageTextOnly)
        return findInSource(body, size) != nullptr;
    learnGuard(body, size);
    if (!passesFilters(body, size))
        return false;
    // The text is looked through as it is made: a phrase on most pages stands near the top.
    struct Progress
    {
        BodyMatcher *matcher;
        qsizetype folded = 0;
        qsizetype searched = 0;
        bool found = false;
    } progress{this};
    auto look = [](const char16_t *text, qsizetype size, void *context) {
        auto *p = static_cast<Progress *>(context);
        char16_t *units = const_cast<char16_t *>(text);
        if (!p->matcher->FMode.matchCase) {
            const std::vector<char16_t> &folded = TheTables().folded;
            for (qsizetype i = p->folded; i < size; ++i)
                units[i] = folded[units[i]];
        }
        p->folded = size;
        const std::u16string_view seen(text, size_t(size));
        const qsizetype length = qsizetype(p->matcher->FUnits.size());
        const qsizetype from = qMax<qsizetype>(0, p->searched - length + 1);
        p->found = seen.find(p->matcher->FUnits, size_t(from)) != std::u16string_view::npos;
        p->searched = size;
        return p->found;
    };
    static thread_local std::u16string shown;
    {
        ShownReader reader(body, size, shown);
        if (!reader.read(look, &progress))
            return true;
    }
    return look(shown.data(), qsizetype(shown.size()), &progress);
}

// The filters cost a pass or two over the body; a phrase on most pages is looked for without
// them once they have let most of the first bodies through.
bool BodyMatcher::passesFilters(const char *body, qsizetype size)
{
    constexpr int kTrial = 256;
    if (FFiltered >= kTrial && FFilterPassed * 2 > FFiltered)
        return true;
    ++FFiltered;
    const bool passes = mayHold(body, size) && mayHoldPair(body, size);
    FFilterPassed += passes;
    return passes;
}

// The rarest character of the phrase in the first body seen, and the bytes that show as it.
void BodyMatcher::learnGuard(const char *body, qsizetype size)
{
    if (FGuardLearnt)
        return;
    FGuardLearnt = true;
    std::array<qsizetype, 256> counts{};
    for (qsizetype i = 0; i < size; ++i)
        ++counts[uchar(body[i])];
    const std::array<char16_t, 256> &cp1251 = TheTables().cp1251;
    qsizetype best = -1;
    for (const char16_t unit : FUnits) {
        if (unit == u' ' || QChar::isSurrogate(unit))
            continue;
        std::vector<char> bytes;
        qsizetype cost = counts[uchar('&')];
        for (int b = 0; b < 256; ++b) {
            if (shownUnit(cp1251[size_t(b)]) == unit) {
                bytes.push_back(char(b));
                cost += counts[size_t(b)];
            }
        }
        if (best < 0 || cost < best) {
            best = cost;
            FGuardUnit = unit;
            FGuardBytes = std::move(bytes);
        }
    }
    FGuarded = best >= 0;
    learnPairGuard(counts);
}

// Of two characters standing side by side in the phrase, the first is rarest in the first body.
void BodyMatcher::learnPairGuard(const std::array<qsizetype, 256> &counts)
{
    const std::array<char16_t, 256> &cp1251 = TheTables().cp1251;
    const auto plain = [](char16_t unit) { return unit != u' ' && !QChar::isSurrogate(unit); };
    qsizetype best = -1;
    for (size_t i = 0; i + 1 < FUnits.size(); ++i) {
        if (!plain(FUnits[i]) || !plain(FUnits[i + 1]))
            continue;
        std::vector<char> forms;
        qsizetype cost = 0;
        for (int b = 0; b < 256; ++b) {
            if (shownUnit(cp1251[size_t(b)]) == FUnits[i]) {
                forms.push_back(char(b));
                cost += counts[size_t(b)];
            }
        }
        if (best >= 0 && cost >= best)
            continue;
        best = cost;
        FPairFirst = std::move(forms);
        FPairUnits = {FUnits[i], FUnits[i + 1]};
        FPairNext.fill(false);
        for (int b = 0; b < 256; ++b)
            FPairNext[size_t(b)] = shownUnit(cp1251[size_t(b)]) == FUnits[i + 1];
    }
    FPaired = best >= 0;
}

// Two characters side by side in the shown text come from two bytes side by side in the source,
// or with markup between them (which starts with '<'), or one of them from a reference: a body
// with none of these for the pair cannot hold the phrase.
bool BodyMatcher::mayHoldPair(const char *body, qsizetype size) const
{
    if (!FPaired)
        return true;
    const char *end = body + size;
    for (const char *at = body; at < end; ++at) {
        const void *amp = std::memchr(at, '&', size_t(end - at));
        if (!amp)
            break;
        at = static_cast<const char *>(amp);
        char32_t c = 0;
        const char *after = nullptr;
        if (ReadReference(at, end, c, after) && c <= 0xFFFF
            && (shownUnit(char16_t(c)) == FPairUnits[0] || shownUnit(char16_t(c)) == FPairUnits[1]))
            return true;
    }
    for (const char form : FPairFirst) {
        for (const char *at = body; at + 1 < end; ++at) {
            const void *hit = std::memchr(at, form, size_t(end - 1 - at));
            if (!hit)
                break;
            at = static_cast<const char *>(hit);
            if (pairMayFollow(at + 1, end))
                return true;
        }
    }
    return false;
}

// Whether what follows the first character of the pair at next may show the second right after
// it: a byte that shows as it, or inline markup and then such a byte. A tag holding a quote, or
// a reference, is taken as one that may.
bool BodyMatcher::pairMayFollow(const char *next, const char *end) const
{
    while (next < end) {
        if (FPairNext[uchar(*next)] || *next == '&')
            return true;
        if (*next != '<' || next + 1 >= end)
            return false;
        const char *at = next + 1;
        if (end - next >= 4 && std::memcmp(next, "<!--", 4) == 0) {
            const char *close = nullptr;
            for (const char *c = next + 4; c + 3 <= end && !close; ++c) {
                if (c[0] == '-' && c[1] == '-' && c[2] == '>')
                    close = c;
            }
            if (!close)
                return false;
            next = close + 3;
            continue;
        }
        if (*at == '!' || *at == '?') {
            const void *close = std::memchr(at, '>', size_t(end - at));
            if (!close)
                return false;
            next = static_cast<const char *>(close) + 1;
            continue;
        }
        if (*at == '/')
            ++at;
        if (at >= end || !IsAsciiLetter(*at))
            return false; // a '<' shown as it is
        const char *name = at;
        while (at < end && !IsHtmlSpace(*at) && *at != '/' && *at != '>')
            ++at;
        char small[12];
        const size_t length = size_t(at - name);
        for (size_t i = 0; i < std::min(length, sizeof small); ++i)
            small[i] = AsciiSmall(name[i]);
        if (IsBreaking(std::string_view(small, length <= sizeof small ? length : 0)))
            return false;
        const char *close = at;
        while (close < end && *close != '>') {
            if (*close == '"' || *close == '\'')
                return true;
            ++close;
        }
        if (close >= end)
            return false;
        next = close + 1;
    }
    return false;
}

// A character of the shown text comes from a byte of the source that shows as it, or from a
// reference: without either the text cannot hold the phrase.
bool BodyMatcher::mayHold(const char *body, qsizetype size) const
{
    if (!FGuarded)
        return true;
    for (const char byte : FGuardBytes) {
        if (std::memchr(body, byte, size_t(size)))
            return true;
    }
    const char *end = body + size;
    for (const char *at = body; at < end;) {
        const void *amp = std::memchr(at, '&', size_t(end - at));
        if (!amp)
            return false;
        at = static_cast<const char *>(amp);
        char32_t c = 0;
        const char *after = nullptr;
        if (ReadReference(at, end, c, after) && c <= 0xFFFF && shownUnit(char16_t(c)) == FGuardUnit)
            return true;
        ++at;
    }
    return false;
}

char16_t BodyMatcher::shownUnit(char16_t unit) const
{
    return FMode.matchCase ? unit : TheTables().folded[unit];
}

bool BodyMatcher::firstHit(const char *body, qsizetype size, HitContext &context)
{
    if (!FCanMatch || size == 0)
        return false;
    if (!FMode.pageTextOnly) {
        const char *hit = findInSource(body, size);
        if (!hit)
            return false;
        context = SourceLineContext(body, size, hit - body, FFinder.phrase().size());
        return true;
    }
    std::u16string shown;
    FillShownText(body, size, shown);
    std::u16string compared = shown;
    if (!FMode.matchCase)
        FoldUnits(compared);
    const qsizetype at = findInShown(compared);
    if (at < 0)
        return false;
    context.text = QString::fromUtf16(shown.data(), qsizetype(shown.size()));
    context.at = at;
    context.length = qsizetype(FUnits.size());
    return true;
}
