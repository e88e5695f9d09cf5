#include "format/inifile.h"

#include "basefs/basefile.h"
#include "basefs/pathcoding.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "format/linelist.h"
#include "format/linescan.h"
#include "basefs/logging.h"

#include <QDir>
#include <QSet>

#include <sys/stat.h>

#include <array>

namespace {

const qsizetype MaxValueLength = 2047;

// Letter case folding of code page 1251: Latin, Russian and the other Cyrillic letters.
std::array<uchar, 256> MakeFoldTable()
{
    std::array<uchar, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = uchar(c);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[size_t(c)] = uchar(c + 32);
    for (int c = 0xC0; c <= 0xDF; ++c) // А..Я -> а..я
        table[size_t(c)] = uchar(c + 32);
    const uchar pairs[][2] = {
        {0xA8, 0xB8}, // Ё ё
        {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
        {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xAA, 0xBA}, {0xAF, 0xBF},
        {0xB2, 0xB3}, {0xBD, 0xBE},
    };
    for (const auto &pair : pairs)
        table[pair[0]] = pair[1];
    return table;
}

QByteArray Folded(const char *data, qsizetype size)
{
    static const std::array<uchar, 256> table = MakeFoldTable();
    QByteArray folded(data, size);
    for (char &c : folded)
        c = char(table[uchar(c)]);
    return folded;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

struct Range
{
    qsizetype from = 0;
    qsizetype to = 0;
};

Range Trimmed(const char *data, Range range)
{
    while (range.from < range.to && IsBlank(data[range.from]))
        ++range.from;
    while (range.to > range.from && IsBlank(data[range.to - 1]))
        --range.to;
    return range;
}

QByteArray Trimmed(const QByteArray &name)
{
    const Range range = Trimmed(name.constData(), {0, name.size()});
    return name.mid(range.from, range.to - range.from);
}

enum class LineKind { Other, Section, Key };

struct IniLine
{
    LineKind kind = LineKind::Other;
    Range name;  // section name or key, trimmed
    Range value; // trimmed, quotes still on
};

// "  [ Статья ] ; old" -> section "Статья"; " path = 'C:\\a' " -> key "path", value "'C:\\a'".
// Blank lines, comments (';' first) and lines without '=' are Other.
IniLine ParseLine(const char *data, const LineSpan &span)
{
    IniLine line;
    const Range text = Trimmed(data, {span.start, span.end});
    if (text.from == text.to || data[text.from] == ';')
        return line;
    if (data[text.from] == '[') {
        qsizetype close = text.from + 1;
        while (close < span.end && data[close] != ']')
            ++close;
        line.kind = LineKind::Section;
        line.name = Trimmed(data, {text.from + 1, close});
        return line;
    }
    qsizetype equals = text.from;
    while (equals < text.to && data[equals] != '=')
        ++equals;
    if (equals == text.to)
        return line;
    line.kind = LineKind::Key;
    line.name = Trimmed(data, {text.from, equals});
    line.value = Trimmed(data, {equals + 1, text.to});
    return line;
}

QByteArray Bytes(const char *data, Range range)
{
    return QByteArray(data + range.from, range.to - range.from);
}

// "'  C:\\x  '" -> "  C:\\x  "; "\"a'" stays as it is.
QByteArray Unquoted(const char *data, Range value)
{
    if (value.to - value.from >= 2) {
        const char first = data[value.from];
        if ((first == '"' || first == '\'') && data[value.to - 1] == first)
            value = {value.from + 1, value.to - 1};
    }
    return Bytes(data, value).left(MaxValueLength);
}

QByteArray DefaultValue(const QByteArray &def)
{
    qsizetype size = def.size();
    while (size > 0 && def.at(size - 1) == ' ')
        --size;
    return def.left(qMin(size, MaxValueLength));
}

QByteArray FoldedName(const QByteArray &name)
{
    const QByteArray trimmed = Trimmed(name);
    return Folded(trimmed.constData(), trimmed.size());
}

bool SameName(const char *data, Range name, const QByteArray &folded)
{
    return name.to - name.from == folded.size() && Folded(data + name.from, folded.size()) == folded;
}

QByteArray ReadBytes(const QString &path)
{
    try {
        return Cp1251OfText(ReadRegularFile(path));
    } catch (const StorageError &error) {
        LogFallback(lcFormat(), "a settings file read as empty", error);
        return {};
    }
}

// The one reading of a settings file that both readers share, and the writer too: the whole
// file as its code page 1251 text (UTF-8 and UTF-16 converted), split into lines; a NUL is a
// byte like any other. Only a file too large to be read whole comes a piece at a time. Hands
// each line to take(data, size) until take returns false. A file that cannot be read gives no
// lines.
template <typename Take>
void VisitProfileLines(const QString &path, Take take)
{
    try {
        struct stat status;
        if (::stat(EncodePath(path).constData(), &status) == 0 && status.st_size > MaxReadSize) {
            VisitTextFileLines(path, [&](const QByteArray &line) { return take(line.constData(), line.size()); });
            return;
        }
        const QByteArray bytes = Cp1251OfText(ReadRegularFile(path));
        LineScanner scanner(bytes.constData(), bytes.size());
        LineSpan span;
        while (scanner.next(span)) {
            if (!take(bytes.constData() + span.start, span.end - span.start))
                return;
        }
    } catch (const StorageError &error) {
        LogFallback(lcFormat(), "a settings file read as empty", error);
    }
}

// What a file of the program's own writing must be: its code page 1251 text read as just that.
// A 1251 text that happens to be valid UTF-8 ("\xD0\x90" for "Рђ") would read as other text.
bool ReadsAsWritten(const QByteArray &bytes)
{
    return Cp1251OfText(bytes) == bytes;
}

QByteArray IndexKey(const QByteArray &foldedSection, const QByteArray &foldedKey)
{
    return foldedSection + '\n' + foldedKey;
}

[[noreturn]] void ThrowWriteError(const QString &path, const QString &reason)
{
    throw StorageError(QStringLiteral("Не удалось записать файл «%1»: %2.")
                           .arg(QDir::toNativeSeparators(path), reason));
}

bool HasLineBreakOrNul(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// Names and values that would come back differently, or break lines that follow, are refused.
bool CanWrite(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value))
        return false;
    if (section.contains(']') || key.contains('='))
        return false;
    return !key.startsWith(';') && !key.startsWith('[');
}

// An existing file that cannot be read must not be replaced by one holding only the new entry.
bool ReadForWrite(const QString &path, QByteArray &bytes)
{
    if (!PathExists(path))
        return true;
    try {
        bytes = ReadRegularFile(path);
        return true;
    } catch (const StorageError &error) {
        LogFallback(lcFormat(), "a settings file not read", error);
        return false;
    }
}

// A file saved in UTF-8 or UTF-16 is written back whole in code page 1251, which it must then fit.
QString EncodingFault(const QByteArray &bytes)
{
    bool fits = false;
    Cp1251OfText(bytes, &fits);
    if (fits)
        return QString();
    QString unfit;
    const QString text = UnicodeOfText(bytes);
    for (qsizetype i = 0; i < text.size() && unfit.isEmpty(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        bool one = false;
        ToCp1251(text.mid(i, length), &one);
        if (!one)
            unfit = text.mid(i, length);
        i += length - 1;
    }
    return QStringLiteral("файл сохранён в %1, а программа пишет файлы базы в кодировке Windows-1251, "
                          "в которой нет знака «%2»; замените этот знак или сохраните файл в Windows-1251")
        .arg(NameOfEncoding(EncodingOfText(bytes)), unfit);
}

QByteArray KeyLine(const QByteArray &key, const QByteArray &value)
{
    return key + '=' + value + "\r\n";
}

// Shows visit(span, line) the header and then every key line of the first section whose name
// folds to foldedSection, until visit returns false. Returns whether there is such a section.
template <typename Visit>
bool WalkFirstSection(const char *data, qsizetype size, const QByteArray &foldedSection,
                      Visit visit)
{
    bool inSection = false;
    LineScanner scanner(data, size);
    LineSpan span;
    while (scanner.next(span)) {
        const IniLine line = ParseLine(data, span);
        if (line.kind == LineKind::Section) {
            if (inSection)
                break; // only the first section of a name counts
            inSection = SameName(data, line.name, foldedSection);
            if (inSection && !visit(span, line))
                break;
        } else if (inSection && line.kind == LineKind::Key && !visit(span, line)) {
            break;
        }
    }
    return inSection;
}

// Puts key=value into the first section of that name: replaces the key's line when the key is
// there, else adds the line after the section's last key line; a missing section goes at the end.
// "[a]\r\nk=1" + [b] k=2 -> "[a]\r\nk=1\r\n[b]\r\nk=2\r\n".
QByteArray WithEntry(QByteArray bytes, const QByteArray &section, const QByteArray &key,
                     const QByteArray &value)
{
    const QByteArray foldedKey = Folded(key.constData(), key.size());
    const char *data = bytes.constData();

    LineSpan insertAfter; // the section's header or its last key line
    LineSpan keyLine;
    Range keyName;
    bool hasKey = false;
    const bool hasSection = WalkFirstSection(
        data, bytes.size(), Folded(section.constData(), section.size()),
        [&](const LineSpan &span, const IniLine &line) {
            hasKey = line.kind == LineKind::Key && SameName(data, line.name, foldedKey);
            if (hasKey) {
                keyLine = span;
                keyName = line.name;
            } else {
                insertAfter = span;
            }
            return !hasKey;
        });

    if (hasKey)
        return bytes.replace(keyLine.start, keyLine.next - keyLine.start,
                             KeyLine(Bytes(data, keyName), value));
    if (hasSection) {
        const QByteArray lineEnd = insertAfter.hasLineEnd() ? QByteArray() : QByteArray("\r\n");
        return bytes.insert(insertAfter.next, lineEnd + KeyLine(key, value));
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\r') && !bytes.endsWith('\n'))
        bytes += "\r\n";
    return bytes + '[' + section + "]\r\n" + KeyLine(key, value);
}

} // namespace

IniFile::IniFile(const QString &path) : FPath(path)
{
}

QByteArray IniFile::readString(const QByteArray &section, const QByteArray &key,
                               const QByteArray &def) const
{
    const QByteArray foldedSection = FoldedName(section);
    const QByteArray foldedKey = FoldedName(key);
    QByteArray value;
    bool found = false;
    bool inSection = false;
    VisitProfileLines(FPath, [&](const char *data, qsizetype size) {
        const IniLine line = ParseLine(data, LineSpan{0, size, size});
        if (line.kind == LineKind::Section) {
            if (inSection)
                return false; // only the first section of a name counts
            inSection = SameName(data, line.name, foldedSection);
        } else if (inSection && line.kind == LineKind::Key && SameName(data, line.name, foldedKey)) {
            value = Unquoted(data, line.value);
            found = true;
            return false;
        }
        return true;
    });
    return found ? value : DefaultValue(def);
}

namespace {

// The file's text, as code page 1251, to be written back with a change. Throws when it cannot be
// read (it must not be replaced by one holding only the change) or holds UTF-8 that code page
// 1251 cannot hold.
QByteArray TextToRewrite(const QString &path)
{
    QByteArray bytes;
    if (!ReadForWrite(path, bytes))
        ThrowWriteError(path, QStringLiteral("прежнее содержимое файла не удаётся прочитать"));
    if (const QString fault = EncodingFault(bytes); !fault.isEmpty())
        ThrowWriteError(path, fault);
    return Cp1251OfText(bytes);
}

void WriteReadingAsWritten(const QString &path, const QByteArray &bytes)
{
    if (!ReadsAsWritten(bytes))
        ThrowWriteError(path, QStringLiteral("его текст в кодировке Windows-1251 читался бы как текст UTF-8, "
                                             "и записанное прочиталось бы иначе; измените название или "
                                             "значение"));
    WriteFileAtomic(path, bytes);
}

} // namespace

void IniFile::checkCanWrite() const
{
    TextToRewrite(FPath);
}

void IniFile::writeString(const QByteArray &section, const QByteArray &key,
                          const QByteArray &value)
{
    writeStrings({{section, key, value}});
}

void IniFile::writeStrings(const QList<IniEntry> &entries)
{
    QList<IniEntry> trimmed;
    for (const IniEntry &entry : entries) {
        trimmed.append({Trimmed(entry.section), Trimmed(entry.key), entry.value});
        if (!CanWrite(trimmed.last().section, trimmed.last().key, entry.value))
            ThrowWriteError(FPath, QStringLiteral("в названии раздела или ключа либо в значении есть перевод "
                                                  "строки или знак, который файл настроек не хранит"));
    }
    QByteArray bytes = TextToRewrite(FPath);
    for (const IniEntry &entry : std::as_const(trimmed))
        bytes = WithEntry(bytes, entry.section, entry.key, entry.value);
    WriteReadingAsWritten(FPath, bytes);
}

QByteArray IniFile::sectionName(const QByteArray &section) const
{
    const QByteArray bytes = ReadBytes(FPath);
    QByteArray name;
    WalkFirstSection(bytes.constData(), bytes.size(), FoldedName(section), [&](const LineSpan &, const IniLine &line) {
        name = Bytes(bytes.constData(), line.name);
        return false;
    });
    return name;
}

void IniFile::renameSection(const QByteArray &from, const QByteArray &to)
{
    const QByteArray name = Trimmed(to);
    if (!CanWrite(name, QByteArrayLiteral("k"), QByteArray()) || name.isEmpty())
        ThrowWriteError(FPath, QStringLiteral("в названии раздела есть перевод строки или знак, который файл "
                                              "настроек не хранит"));
    QByteArray bytes = TextToRewrite(FPath);
    const QByteArray foldedFrom = FoldedName(from);
    const QByteArray foldedTo = FoldedName(name);
    if (foldedTo != foldedFrom && WalkFirstSection(bytes.constData(), bytes.size(), foldedTo,
                                                   [](const LineSpan &, const IniLine &) { return false; }))
        ThrowWriteError(FPath, QStringLiteral("раздел «%1» в нём уже есть").arg(FromCp1251(name)));
    Range header;
    if (!WalkFirstSection(bytes.constData(), bytes.size(), foldedFrom, [&](const LineSpan &, const IniLine &line) {
            header = line.name;
            return false;
        }))
        return;
    if (Bytes(bytes.constData(), header) == name)
        return;
    bytes.replace(header.from, header.to - header.from, name);
    WriteReadingAsWritten(FPath, bytes);
}

// Read as IniFile reads (VisitProfileLines): a file that cannot be read gives the defaults.
IniReader::IniReader(const QString &path)
{
    QSet<QByteArray> seenSections;
    QByteArray current;
    bool indexing = false; // false before the first section and inside repeated sections
    auto take = [&](const char *data, qsizetype size) {
        const IniLine line = ParseLine(data, LineSpan{0, size, size});
        if (line.kind == LineKind::Section) {
            current = Folded(data + line.name.from, line.name.to - line.name.from);
            indexing = !seenSections.contains(current);
            seenSections.insert(current);
        } else if (indexing && line.kind == LineKind::Key) {
            const QByteArray indexKey =
                IndexKey(current, Folded(data + line.name.from, line.name.to - line.name.from));
            if (!FValues.contains(indexKey))
                FValues.insert(indexKey, Unquoted(data, line.value));
        }
        return true;
    };
    VisitProfileLines(path, take);
}

QByteArray IniReader::readString(const QByteArray &section, const QByteArray &key,
                                 const QByteArray &def) const
{
    const auto found = FValues.constFind(IndexKey(FoldedName(section), FoldedName(key)));
    return found == FValues.constEnd() ? DefaultValue(def) : found.value();
}
