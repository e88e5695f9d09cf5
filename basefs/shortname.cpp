/*
 * Resolves an 8.3 alias against a folder's names without asking the file system. ParseAlias splits
 * the alias into beginning, number and extension, and BasisOf reduces each long name to the
 * characters an alias would keep. EntriesOfAliasBeginning collects the names whose reduced form
 * agrees, and EntryOfShortAlias takes the one at the alias's number, so the order of the names
 * passed in decides the answer.
 */
#include "basefs/shortname.h"

#include <QStringDecoder>

namespace {

constexpr int kBaseLength = 8;
constexpr int kExtensionLength = 3;

// The characters of the OEM code page's upper half, the ones an alias keeps as they are.
const QString &OemUpperHalf()
{
    static const QString characters = [] {
        QByteArray bytes;
        for (int b = 0x80; b <= 0xFF; ++b)
            bytes.append(char(b));
        QStringDecoder decoder("IBM866");
        return QString(decoder.decode(bytes));
    }();
    return characters;
}

// A character as the alias holds it: its capital, or '_' when an 8.3 name cannot hold it.
QChar AliasCharacter(QChar c)
{
    // Raised to a capital before the lookup, so "ё" is looked for as "Ё".
    const QChar upper = c.toUpper();
    if (upper.unicode() < 0x80)
        return upper.unicode() < 0x20 || QStringView(u"+,;=[]").contains(upper) ? QLatin1Char('_') : upper;
    return OemUpperHalf().contains(upper) ? upper : QLatin1Char('_');
}

struct Basis
{
    QString name;      // the part before the last dot, every character made fit, no spaces or dots
    QString extension; // the part after it, the same way
};

Basis BasisOf(const QString &longName)
{
    // Leading dots go first, or ".profile" would split into an empty name and the extension
    // "profile".
    QString name = longName;
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // The last dot splits, and fit drops the earlier ones: "a.b c.html" gives "AB C" without its
    // space, "ABC", and "HTML". Nothing is cut to length here; callers do that.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const auto fit = [](QStringView part) {
        QString fitted;
        for (const QChar c : part) {
            if (c != QLatin1Char(' ') && c != QLatin1Char('.'))
                fitted.append(AliasCharacter(c));
        }
        return fitted;
    };
    if (dot < 0)
        return {fit(name), QString()};
    return {fit(QStringView(name).left(dot)), fit(QStringView(name).mid(dot + 1))};
}

// A name that is already a short name gets no alias (its letter case aside).
bool FitsEightDotThree(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.count(QLatin1Char('.')) > 1)
        return false;
    const Basis basis = BasisOf(name);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    // Comparing with the plain capitals shows whether fitting changed anything: "a b.txt" reduces
    // to "AB", which is not "A B", so it needs an alias although it is short enough.
    return basis.name.size() <= kBaseLength && basis.extension.size() <= kExtensionLength
           && basis.name == base.toUpper() && basis.extension == extension.toUpper() && !basis.name.isEmpty();
}

struct Alias
{
    QString prefix;
    int number = 0;
    QString tail; // "~1"
    QString extension;
};

bool ParseAlias(const QString &name, Alias &alias)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    alias.extension = dot < 0 ? QString() : name.mid(dot + 1);
    const qsizetype tilde = base.lastIndexOf(QLatin1Char('~'));
    // A tilde below 1 means there is none, or nothing stands before it. A dot with no extension
    // after it is refused too.
    if (tilde < 1 || base.size() > kBaseLength || alias.extension.size() > kExtensionLength
        || alias.extension.contains(QLatin1Char('.')) || (dot >= 0 && alias.extension.isEmpty()))
        return false;
    bool isNumber = false;
    alias.number = base.mid(tilde + 1).toInt(&isNumber);
    // The number test comes first: with nothing after the tilde, toInt fails and at() is never
    // reached out of range. "~01" is refused.
    if (!isNumber || alias.number < 1 || base.at(tilde + 1) == QLatin1Char('0'))
        return false;
    alias.prefix = base.left(tilde).toUpper();
    alias.tail = base.mid(tilde);
    alias.extension = alias.extension.toUpper();
    return true;
}

} // namespace

bool IsShortAlias(const QString &name)
{
    Alias alias;
    return ParseAlias(name, alias);
}

QList<qsizetype> EntriesOfAliasBeginning(const QString &name, const QStringList &names)
{
    QList<qsizetype> entries;
    Alias alias;
    if (!ParseAlias(name, alias))
        return entries;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (FitsEightDotThree(names.at(i)))
            continue;
        const Basis basis = BasisOf(names.at(i));
        // The longer the tail, the shorter the beginning: "~1" leaves six characters and "~10"
        // five. A shorter beginning must be the whole reduced name, so "AB~1" matches "AB" but not
        // "ABC".
        if (basis.extension.left(kExtensionLength) == alias.extension
            && basis.name.left(kBaseLength - alias.tail.size()) == alias.prefix)
            entries.append(i);
    }
    return entries;
}

qsizetype EntryOfShortAlias(const QString &name, const QStringList &names)
{
    Alias alias;
    if (!ParseAlias(name, alias))
        return -1;
    const QList<qsizetype> entries = EntriesOfAliasBeginning(name, names);
    // Aliases count from 1 and the list from 0; ParseAlias has already refused numbers below 1.
    return alias.number <= entries.size() ? entries.at(alias.number - 1) : -1;
}
