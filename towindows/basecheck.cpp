/*
 * Finds the names, paths, encodings and category entries of a base that would not survive a copy
 * to Windows, and repairs what it can. Checker collects findings; its pass over the categories has
 * to come before the one over the pages, since it gathers the pages that entries reach. Repairer
 * works under the filing lock in a fixed order: it merges categories and folders, renames to
 * UTF-8, rewrites entry paths and re-encodes category files. Both take names from BaseNamesIn,
 * whose order puts names equal for Windows side by side, and both judge a name not in UTF-8
 * through RenamingOf and the evidence of the entries.
 */
#include "towindows/basecheck.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/basewrite.h"
#include "format/categoryfile.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "filing/filinglock.h"
#include "format/inifile.h"
#include "basefs/leftovers.h"
#include "format/linelist.h"
#include "basefs/listing.h"
#include "index/pagescan.h"
#include "format/winname.h"
#include "basefs/shortname.h"
#include "format/translit.h"
#include "basefs/logging.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest name FAT and NTFS hold, in UTF-16 units.
constexpr int kMaxNameLength = 255;

// ---- the base's names ---------------------------------------------------------------------------

QString Child(const QString &folder, const QByteArray &name)
{
    // Built from the bytes of the name, not from its readable text: a name in an old code page can
    // be opened by its bytes alone, while its text is just a reading of them.
    return WithTrailingSlash(folder) + DecodePath(name);
}

// Joins the readable names that findings and reports show. An empty relative path adds no slash,
// so the result does not begin with one.
QString ChildText(const QString &relative, const QString &text)
{
    return relative.isEmpty() ? text : relative + QLatin1Char('/') + text;
}

// The one of a group that stays: the first in listing order, unless its name is not UTF-8 and
// another of the same text is (the first could not be renamed to UTF-8 then).
qsizetype Keeper(const QList<BaseName> &group)
{
    if (group.at(0).isUtf8())
        return 0;
    // «Акк» in code page 1251 begins with 0xC0 and in UTF-8 with 0xD0, so the 1251 name sorts
    // first. When both read as the same text, index 1 is returned and the UTF-8 name stays.
    for (qsizetype i = 1; i < group.size(); ++i) {
        if (group.at(i).text == group.at(0).text && group.at(i).isUtf8())
            return i;
    }
    // No UTF-8 twin of the same text: the names differ in letter case, or none is UTF-8, and the
    // first one can still be renamed later.
    return 0;
}

QString Quoted(const QString &text)
{
    return QStringLiteral("«%1»").arg(text);
}

// ---- the categories ---------------------------------------------------------------------------

// "Articles\\AKKUMU~1\\.\\kak.HTM" -> "Articles/AKKUMU~1/kak.HTM".
QString StoredText(const QByteArray &stored)
{
    // The path is resolved against a bare root, and mid(1) then drops that root's slash. A path
    // that cannot be converted throws StorageError, which SameStoredPath and NameEvidence catch.
    const QString path = NativeBasePath(QStringLiteral("/"), stored);
    return path.mid(1);
}

// The page's path below the base as its names read: "Articles/Akkumulyatory/Kak.html".
QString RelativeText(const QString &base, const QString &path)
{
    // The path has to begin with base, which is cut off by length. Each step goes back to its
    // bytes and is read by TextOfFileName, so a name in an old code page shows as text and not as
    // raw bytes.
    QStringList parts;
    for (const QString &part : path.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts.append(TextOfFileName(EncodePath(part)));
    return parts.join(QLatin1Char('/'));
}

// True when Windows finds the page by the entry's path as it is: the same names, letter case
// aside (it finds 8.3 aliases too, but a copy gives the names new ones).
bool NamesItsPage(const QString &base, const QByteArray &stored, const QString &page)
{
    // "ARTICLES\akkumulyatory\kak.HTML" names Articles/Akkumulyatory/Kak.html, since each step
    // matches in upper case. "Articles\AKKUMU~1\Kak.html" does not, though the resolver may open
    // the page by it: its second step is an alias.
    const QStringList spelled = StoredText(stored).split(QLatin1Char('/'));
    const QStringList onDisk = page.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (spelled.size() != onDisk.size())
        return false;
    for (qsizetype i = 0; i < spelled.size(); ++i) {
        const QByteArray name = EncodePath(onDisk.at(i));
        // A DOS copy's "180\xF8" read as 1251's «180ш» is the entry's «180°» all the same: the
        // name is to be renamed to UTF-8, its entry is right.
        const QStringList texts = QStringList{TextOfFileName(name)} + OtherRoadsReadingsOf(name);
        const QString wanted = UpperCaseName(spelled.at(i));
        if (std::none_of(texts.cbegin(), texts.cend(), [&](const QString &text) { return UpperCaseName(text) == wanted; }))
            return false;
    }
    return true;
}

// What the category entries say the base's names are: each step of the path of every entry
// that finds its page, as the entry spells it, by the path on disk it found; and the article
// folders each category's entries name, which its name transliterates to. A name's reading that
// an entry spells is no guess; one of the name's other readings that an entry spells is its text.
class NameEvidence
{
public:
    NameEvidence(const QString &base, BasePathResolver &resolver)
    {
        // All category files are read here, once, before any name is judged. The resolver is used
        // during construction and not kept, so the caller may replace it afterwards.
        const QString categories = resolver.inBase(QString(BaseLayout::CategoriesFolder));
        for (const BaseName &name : BaseNamesIn(categories)) {
            if (!name.file)
                continue;
            const QString file = Child(categories, name.bytes);
            try {
                for (const CategoryEntry &entry : CategoryEntries(file))
                    note(base, resolver, file, entry.storedPage);
            } catch (const StorageError &error) {
                // an unreadable category proves nothing; the check names it
                LogFallback(lcWindows(), "a category proves no name", error);
            }
        }
    }

    // The text of the name at path (on disk) that the entries prove: its reading, one of its
    // rivals, its code page 1251 text or its text in another road's code page; empty when they
    // prove none.
    QString provenText(const QString &path, const QByteArray &bytes, const FileNameReading &reading) const
    {
        // The order decides when several texts are proven: the likeliest reading is tried first,
        // then its rivals, then the code page 1251 text, and the other sources last.
        QStringList texts = QStringList{reading.text} + reading.rivals + QStringList{FromCp1251(bytes)};
        if (reading.byteMayBeLost)
            texts += WithLostLetter(reading.text);
        texts += OtherRoadsReadingsOf(bytes); // a DOS copy's "60\xF8" is "60°" when an entry says so
        // A path that no entry led to gives an empty set. FCategoryFolders has category files for
        // its keys, so for a page or an article folder the second set is empty and the spellings
        // alone count.
        const QSet<QString> spelled = FSpellings.value(path);
        const QSet<QString> folders = FCategoryFolders.value(path);
        for (const QString &text : texts) {
            // A category's own name stands in no entry path. It is proven by the article folder
            // its entries name: the text whose transliteration gives that folder is the right one.
            if (spelled.contains(UpperCaseName(text)) || folders.contains(UpperCaseName(ArticleFolderOf(text))))
                return text;
        }
        return QString();
    }

private:
    // The folder of Articles/ a category of that name files into: "Вопросы: ответы" ->
    // "Voprosy__otvety".
    static QString ArticleFolderOf(const QString &category)
    {
        // In "Вопросы: ответы" the colon becomes "_" here and the space becomes "_" in the
        // transliteration, which gives the two underscores of "Voprosy__otvety".
        return FromCp1251(WindowsSafeName(LatinName(ToCp1251(category).replace('\\', '_').replace(':', '_'))));
    }

    // The texts unzip's bytes may have stood for: «Ш» or «ш» at any place ("лейф экрана" ->
    // "Шлейф экрана"), for the category's article folder to tell which.
    static QStringList WithLostLetter(const QString &text)
    {
        QStringList texts;
        // Runs up to and including size(), so that the letter is also tried after the last
        // character. A text of 4 letters gives 5 places and 2 letters, 10 candidates.
        for (qsizetype at = 0; at <= text.size(); ++at) {
            for (const QChar letter : {QChar(u'Ш'), QChar(u'ш')})
                texts << QString(text).insert(at, letter);
        }
        return texts;
    }

    // Records what one entry proves. A path that leads out of the base or cannot be read proves
    // nothing and is logged, and the other entries still count.
    void note(const QString &base, BasePathResolver &resolver, const QString &categoryFile, const QByteArray &stored)
    {
        QString page;
        QStringList spelled;
        try {
            page = resolver.stored(stored);
            spelled = StoredText(stored).split(QLatin1Char('/'));
        } catch (const StorageError &error) {
            LogFallback(lcWindows(), "an entry proves no name", error);
            return;
        }
        // Step 0 is the Articles folder and step 1 the category's folder in it. This is recorded
        // before the page is looked for: an entry whose page is gone still tells what its category
        // was called.
        if (spelled.size() > 1)
            FCategoryFolders[categoryFile].insert(UpperCaseName(spelled.at(1)));
        if (!IsRegularFile(page))
            return;
        const QStringList onDisk = page.mid(base.size()).split(QLatin1Char('/'));
        // The steps are paired by position, so paths of different depth cannot be compared and
        // prove nothing.
        if (onDisk.size() != spelled.size())
            return;
        // The base ends in a slash, so the first step adds none: "/b/" gives "/b/Articles", then
        // "/b/Articles/Tel". The keys have to be spelled as Child spells them, or provenText would
        // not find them.
        QString path = base;
        for (qsizetype i = 0; i < onDisk.size(); ++i) {
            path += (i > 0 ? QStringLiteral("/") : QString()) + onDisk.at(i);
            FSpellings[path].insert(UpperCaseName(spelled.at(i)));
        }
    }

    // Path on disk to the upper-case spellings that entries use for its last step.
    QHash<QString, QSet<QString>> FSpellings;
    // Path of a category file to the upper-case names of the article folders its entries point
    // into.
    QHash<QString, QSet<QString>> FCategoryFolders;
};

// How a name not in UTF-8 is to be renamed: to target, unless it is a guess the user must accept.
struct Utf8Renaming
{
    // The proven text when there is one, otherwise the likeliest reading; for a guess it is what
    // the user is asked to accept.
    QString target;
    FileNameReading reading;
    bool guess = false;
};

// Checker and Repairer both decide here, so the name a finding proposes is the name the repair
// gives. Proof by an entry overrides the reading and also ends its being a guess.
Utf8Renaming RenamingOf(const QString &path, const BaseName &name, const NameEvidence &evidence)
{
    Utf8Renaming renaming;
    renaming.reading = ReadingOfFileName(name.bytes);
    const QString proven = evidence.provenText(path, name.bytes, renaming.reading);
    renaming.target = proven.isEmpty() ? renaming.reading.text : proven;
    renaming.guess = renaming.reading.guess && proven.isEmpty();
    return renaming;
}

QString GuessedMessage(const QString &shown, const Utf8Renaming &renaming)
{
    // The rivals are named when the bytes can be read in several ways. When a byte may be lost,
    // the message explains that instead and leaves the rivals out.
    QStringList rivals;
    for (const QString &rival : renaming.reading.rivals)
        rivals << Quoted(rival);
    const QString why = renaming.reading.byteMayBeLost
                            ? QStringLiteral("так читаются байты, которые пишет распаковщик unzip, а он не оставляет "
                                             "от буквы «Ш» ни байта")
                            : QStringLiteral("имя короткое или из одних заглавных, а его байты читаются и как %1")
                                  .arg(rivals.join(QStringLiteral(", ")));
    // All three texts go in by one arg call: in a chain of calls, a "%2" inside a file name would
    // be filled in by the next one.
    return QStringLiteral("%1: имя могло быть прочитано неверно: %2 — догадка (%3), и ни одна запись категорий её "
                          "не подтверждает; в UTF-8 оно будет переписано как %2, только если вы подтвердите это "
                          "прочтение")
        .arg(Quoted(shown), Quoted(renaming.target), why);
}

// The page an entry naming it by an ambiguous 8.3 alias means, when its title tells: an article
// is filed as its title transliterated ("Как почистить экран" -> "Kak_pochistit'_ekran.html"),
// and where that is a page beside the alias that the alias can stand for, the entry means it.
// Empty when the title tells nothing.
QString PageByTitle(const QString &base, BasePathResolver &resolver, const CategoryEntry &entry)
{
    QStringList parts = StoredText(entry.storedPage).split(QLatin1Char('/'));
    QByteArray name = LatinName(entry.title);
    // The first question mark is dropped before the name is made safe; a later one would become an
    // underscore in WindowsSafeName.
    if (const qsizetype mark = name.indexOf('?'); mark >= 0)
        name.remove(mark, 1);
    const QString fileName = FromCp1251(WindowsSafeName(name) + ".html");
    // The title is asked just when the last step of the path is an alias, and it counts just when
    // the alias could stand for the name made from the title. An alias for another name proves
    // nothing.
    if (!IsShortAlias(parts.last()) || EntriesOfAliasBeginning(parts.last(), {fileName}).isEmpty())
        return QString();
    // The last step alone is replaced; the folders stay as the entry spells them and are looked up
    // by the resolver, and the page has to exist there.
    parts.last() = fileName;
    const QString page = resolver.resolve(base + parts.join(QLatin1Char('/')));
    return IsRegularFile(page) ? page : QString();
}

// ---- the check ----------------------------------------------------------------------------------

class Checker
{
public:
    // FResolver is built from FBase, so FBase has to stay declared before it: members are
    // initialised in the order of declaration.
    explicit Checker(const QString &programFolder) : FBase(WithTrailingSlash(programFolder)), FResolver(FBase) {}

    // Only the names: what a copy for Windows could not hold.
    QList<BaseFinding> names()
    {
        // The last argument tells what can be merged at this level: files among the categories,
        // folders among the articles.
        checkNames(FResolver.inBase(QString(BaseLayout::CategoriesFolder)), QString(BaseLayout::CategoriesFolder), true);
        checkNames(FResolver.inBase(QString(BaseLayout::ArticlesFolder)), QString(BaseLayout::ArticlesFolder), false);
        return FFindings;
    }

    QList<BaseFinding> run()
    {
        const QString categories = FResolver.inBase(QString(BaseLayout::CategoriesFolder));
        const QString articles = FResolver.inBase(QString(BaseLayout::ArticlesFolder));
        checkNames(categories, QString(BaseLayout::CategoriesFolder), true);
        checkNames(articles, QString(BaseLayout::ArticlesFolder), false);
        checkCategories(categories);
        checkPages();
        return FFindings;
    }

private:
    // The proposal is left empty here; checkUtf8 fills it in afterwards for a guessed reading.
    void add(BaseFault fault, const QString &path, const QString &message, bool repairable)
    {
        FFindings.append({fault, path, message, repairable, QString()});
    }

    // Checks each name by itself, then the names against each other, then goes down into the
    // folders. One name can give several findings, for its encoding, its characters and its
    // length.
    void checkNames(const QString &folder, const QString &relative, bool categories)
    {
        const QList<BaseName> names = BaseNamesIn(folder);
        for (const BaseName &name : names) {
            const QString path = ChildText(relative, name.text);
            if (!name.isUtf8())
                checkUtf8(Child(folder, name.bytes), path, name);
            if (const QString fault = WindowsNameFault(name.text); !fault.isEmpty())
                add(BaseFault::NameWindowsRefuses, path,
                    QStringLiteral("%1: Windows не примет это имя: %2").arg(Quoted(path), fault), false);
            checkLength(path, name);
        }
        for (const QList<BaseName> &group : NamesSameForWindows(names)) {
            // The first name of a group is the one the others are compared with, so three equal
            // names give two findings.
            for (qsizetype i = 1; i < group.size(); ++i) {
                const QString path = ChildText(relative, group.at(i).text);
                // Two category files can be joined entry by entry and two folders file by file,
                // but two pages of one name cannot: their finding is marked as not repairable.
                const bool mergeable = categories ? group.at(0).file && group.at(i).file
                                                  : group.at(0).folder && group.at(i).folder;
                add(BaseFault::NamesEqualIgnoringCase, path,
                    QStringLiteral("%1 и %2: для Windows это одно имя (они различаются только регистром букв "
                                   "или кодировкой), и на флешке останется одно из них")
                        .arg(Quoted(ChildText(relative, group.at(0).text)), Quoted(path)),
                    mergeable);
            }
        }
        for (const BaseName &name : names) {
            // BaseNamesIn does not count a link to a folder as a folder, so the walk stays in the
            // tree and cannot run in a circle.
            if (name.folder)
                checkNames(Child(folder, name.bytes), ChildText(relative, name.text), false);
        }
    }

    void checkUtf8(const QString &onDisk, const QString &path, const BaseName &name)
    {
        // Serves the rest of the check once read, as nothing is renamed meanwhile. A base with all
        // its names in UTF-8 does without it.
        if (!FEvidence)
            FEvidence = std::make_unique<NameEvidence>(FBase, FResolver);
        const Utf8Renaming renaming = RenamingOf(onDisk, name, *FEvidence);
        if (renaming.guess) {
            add(BaseFault::NameReadingGuessed, path, GuessedMessage(path, renaming), false);
            // Belongs to the finding added on the line before. The return that follows keeps the
            // same name from being reported a second time as plainly not UTF-8.
            FFindings.last().proposal = renaming.target;
            return;
        }
        // The category entries are mentioned just when they lead to another text than the name's
        // own reading.
        const QString proven = renaming.target == name.text
                                   ? QString()
                                   : QStringLiteral(" (по записям категорий это %1)").arg(Quoted(renaming.target));
        add(BaseFault::NameNotUtf8, path,
            QStringLiteral("%1: имя записано не в UTF-8, и Windows и флешка покажут его искажённым, "
                           "а пути категорий не найдут этот файл%2")
                .arg(Quoted(path), proven),
            true);
    }

    void checkLength(const QString &path, const BaseName &name)
    {
        // sizeof counts the closing null, hence the - 1; WindowsInstallFolder has to stay an
        // array, since of a pointer it would give the pointer's size. With the 11 characters of
        // "C:\Mobirum\", a path of 240 counts as 251.
        const qsizetype length = qsizetype(sizeof(WindowsInstallFolder) - 1) + path.size();
        const int limit = name.folder ? WindowsMaxFolderPath : WindowsMaxFilePath;
        // The name is judged before the path, so an overlong name gives one finding and not two. A
        // length equal to the limit passes.
        if (name.text.size() > kMaxNameLength)
            add(BaseFault::PathTooLong, path,
                QStringLiteral("%1: имя длиннее %2 знаков, а Windows и FAT столько не хранят")
                    .arg(Quoted(path))
                    .arg(kMaxNameLength),
                false);
        else if (length > limit)
            add(BaseFault::PathTooLong, path,
                QStringLiteral("%1: путь длиннее %2 знаков, которые допускает Windows (считая от %3)")
                    .arg(Quoted(path))
                    .arg(limit)
                    .arg(QString::fromLatin1(WindowsInstallFolder)),
                false);
    }

    void checkCategories(const QString &folder)
    {
        for (const BaseName &name : BaseNamesIn(folder)) {
            if (!name.file)
                continue;
            const QString file = Child(folder, name.bytes);
            const QString path = ChildText(QString(BaseLayout::CategoriesFolder), name.text);
            try {
                // A file that cannot be read throws here, before its entries are looked at, and
                // becomes a single finding with the error's own text.
                checkText(path, ReadRegularFile(file));
                for (const CategoryEntry &entry : CategoryEntries(file))
                    checkEntry(name.text, entry);
            } catch (const StorageError &error) {
                add(BaseFault::CategoryNotCp1251, path, error.message(), false);
            }
        }
    }

    // Gives at most one finding per file: the branches go from the encoding as a whole to single
    // bytes, and the byte tests are reached for code page 1251 alone.
    void checkText(const QString &path, const QByteArray &bytes)
    {
        const TextEncoding encoding = EncodingOfText(bytes);
        if (encoding == TextEncoding::Cp1251WithUtf8Bom) {
            add(BaseFault::CategoryNotCp1251, path,
                QStringLiteral("%1: файл категории в кодировке Windows-1251, но начинается с метки UTF-8, и "
                               "программа в Windows может не найти первую статью")
                    .arg(Quoted(path)),
                true);
        } else if (encoding != TextEncoding::Cp1251) {
            // Whether each character has a place in code page 1251 decides both the wording and
            // whether the repair can convert the file.
            bool fits = false;
            Cp1251OfText(bytes, &fits);
            add(BaseFault::CategoryNotCp1251, path,
                fits ? QStringLiteral("%1: файл категории сохранён в %2, а программа в Windows читает его "
                                      "в кодировке Windows-1251 и покажет названия статей искажёнными")
                           .arg(Quoted(path), NameOfEncoding(encoding))
                     : QStringLiteral("%1: файл категории сохранён в %2, и в нём есть знаки, которых нет "
                                      "в кодировке Windows-1251")
                           .arg(Quoted(path), NameOfEncoding(encoding)),
                fits);
        } else if (bytes.contains('\0')) {
            // Tested before 0x98, so a file holding both bytes is reported for the null byte.
            add(BaseFault::CategoryNotCp1251, path,
                QStringLiteral("%1: в файле категории есть нулевой байт, и записи после него не читаются")
                    .arg(Quoted(path)),
                false);
        } else if (bytes.contains('\x98')) {
            add(BaseFault::CategoryNotCp1251, path,
                QStringLiteral("%1: в файле категории есть байт 0x98, которого нет в кодировке Windows-1251")
                    .arg(Quoted(path)),
                false);
        }
    }

    // Ends in one of five ways: the path leaves the base, the page is named rightly, it is found
    // under another name, its alias is ambiguous, or the page is missing. Each but the second adds
    // one finding.
    void checkEntry(const QString &category, const CategoryEntry &entry)
    {
        const QString title = FromCp1251(entry.title);
        const QString stored = FromCp1251(entry.storedPage);
        QString page;
        try {
            page = FResolver.stored(entry.storedPage);
        } catch (const StorageError &) {
            add(BaseFault::EntryOutsideBase, ChildText(QString(BaseLayout::CategoriesFolder), category),
                QStringLiteral("Категория %1, статья %2: путь %3 ведёт за пределы базы")
                    .arg(Quoted(category), Quoted(title), Quoted(stored)),
                false);
            return;
        }
        if (IsRegularFile(page)) {
            // Noted before the spelling is judged: a page that an entry reaches by a wrong name is
            // still listed, and checkPages must not report it too.
            FListedPages.insert(page);
            if (!NamesItsPage(FBase, entry.storedPage, page)) {
                const QString onDisk = RelativeText(FBase, page);
                bool fits = false;
                ToCp1251(onDisk, &fits); // the entry can only be given a name its file can hold
                add(BaseFault::EntryNotAsOnDisk, ChildText(QString(BaseLayout::CategoriesFolder), category),
                    QStringLiteral("Категория %1, статья %2: путь %3 называет страницу %4 не её именем, и в Windows "
                                   "или на флешке он может её не найти")
                        .arg(Quoted(category), Quoted(title), Quoted(stored), Quoted(onDisk)),
                    fits);
            }
            return;
        }
        // The reason is taken before PageByTitle, which puts the same resolver to work again. An
        // empty reason means that the page is simply missing.
        if (const QString why = FResolver.whyNotFound(); !why.isEmpty()) {
            const QString byTitle = PageByTitle(FBase, FResolver, entry);
            // The title has told which page is meant, so that page counts as listed although the
            // entry does not open it.
            if (!byTitle.isEmpty())
                FListedPages.insert(byTitle);
            add(BaseFault::EntryAliasAmbiguous, ChildText(QString(BaseLayout::CategoriesFolder), category),
                QStringLiteral("Категория %1, статья %2: путь %3 не открыт. %4%5")
                    .arg(Quoted(category), Quoted(title), Quoted(stored), why,
                         byTitle.isEmpty() ? QString()
                                           : QStringLiteral(" По названию статьи это страница %1.")
                                                 .arg(Quoted(RelativeText(FBase, byTitle)))),
                !byTitle.isEmpty());
            return;
        }
        add(BaseFault::EntryPageMissing, ChildText(QString(BaseLayout::CategoriesFolder), category),
            QStringLiteral("Категория %1, статья %2: страницы %3 нет").arg(Quoted(category), Quoted(title), Quoted(stored)),
            false);
    }

    // Relies on the set that checkCategories filled; run without it, this would report each page.
    // Whole path strings are compared, so ListPages has to spell a page as the resolver does.
    void checkPages()
    {
        for (const QString &page : ListPages(FBase)) {
            if (FListedPages.contains(page))
                continue;
            const QString path = RelativeText(FBase, page);
            add(BaseFault::PageNotListed, path,
                QStringLiteral("%1: эту страницу не называет ни одна категория").arg(Quoted(path)), false);
        }
    }

    QString FBase;
    BasePathResolver FResolver;
    std::unique_ptr<NameEvidence> FEvidence; // read the first time a name is not UTF-8
    QList<BaseFinding> FFindings;
    // Paths on disk of the pages that entries open, or mean by their title when the alias is
    // ambiguous.
    QSet<QString> FListedPages;
};

// ---- the repairs --------------------------------------------------------------------------------

// The lines of a category file that make up one section: its header and what follows up to the
// next header. Lines before the first header are a section without a title.
struct Section
{
    QByteArray title;
    bool hasTitle = false;
    // Kept as they stand in the file, the header line included, so that a section can be appended
    // to another file unchanged.
    QByteArrayList lines;
};

QList<Section> SectionsOf(const LineList &lines)
{
    // Starts with one section without a title, so last() is valid for the first line. The lines
    // "", "[A]", "path=x", "[B]" give three sections: {""}, {"[A]", "path=x"} and {"[B]"}.
    QList<Section> sections(1);
    for (const QByteArray &line : lines.lines()) {
        QByteArray title;
        if (line.trimmed().startsWith('[') && TitleOfLine(line, title))
            sections.append({title.trimmed(), true, {}});
        // Comes after the new section is added, so a header becomes the first line of its own
        // section.
        sections.last().lines.append(line);
    }
    return sections;
}

bool SameStoredPath(const QByteArray &a, const QByteArray &b)
{
    try {
        // "Articles\Tel\a.html" and "ARTICLES\.\tel\A.HTML" are the same page. A path that
        // StoredText refuses is compared byte for byte instead.
        return UpperCaseName(StoredText(a)) == UpperCaseName(StoredText(b));
    } catch (const StorageError &error) {
        LogFallback(lcNames(), "stored paths compared as bytes", error);
        return a == b;
    }
}

// Changes the base and tells what it did. A StorageError caught for one group of categories, one
// name or one category file goes into the report's notDone, and the work goes on with the next.
class Repairer
{
public:
    Repairer(const QString &programFolder, bool acceptGuessedReadings)
        : FBase(WithTrailingSlash(programFolder)), FAcceptGuesses(acceptGuessedReadings)
    {
    }

    BaseRepairReport run()
    {
        // Held until run returns, so that filing in the same base cannot come between the steps.
        const FilingLock lock(FBase);
        // Merging comes before renaming: two names of one text, one of them UTF-8, would otherwise
        // meet in Rename, which refuses a target that exists.
        mergeCategories();
        mergeFolders(resolver().inBase(QString(BaseLayout::ArticlesFolder)), QString(BaseLayout::ArticlesFolder));
        {
            // Read after the merges, as its keys are paths on disk, and before the first rename.
            // Both calls share it: renaming the categories must not lose what their entries say
            // about the articles.
            const NameEvidence evidence(FBase, resolver());
            renameToUtf8(resolver().inBase(QString(BaseLayout::CategoriesFolder)), QString(BaseLayout::CategoriesFolder), evidence);
            renameToUtf8(resolver().inBase(QString(BaseLayout::ArticlesFolder)), QString(BaseLayout::ArticlesFolder), evidence);
        }
        // Comes after all merging and renaming, so that the entries are given the names the pages
        // end up with.
        rewriteEntries();
        rewriteUtf8Categories();
        return FReport;
    }

private:
    // A fresh one after every rename: the resolver keeps the listings it has read.
    BasePathResolver &resolver()
    {
        // Destroys the resolver before it: a reference from an earlier call must not be used after
        // the next one.
        FResolver.reset(new BasePathResolver(FBase));
        return *FResolver;
    }

    QString categoryFolder() { return resolver().inBase(QString(BaseLayout::CategoriesFolder)); }

    void mergeCategories()
    {
        const QString folder = categoryFolder();
        for (const QList<BaseName> &group : NamesSameForWindows(BaseNamesIn(folder))) {
            const qsizetype keep = Keeper(group);
            const BaseName &keeper = group.at(keep);
            if (std::any_of(group.cbegin(), group.cend(), [](const BaseName &name) { return !name.file; }))
                continue; // a folder among them: no category file to merge into
            try {
                // A group that fails is reported and the next one is tried. Its files are read
                // before the first write, so an unreadable one leaves the whole group as it was.
                mergeCategoryGroup(folder, group, keep);
            } catch (const StorageError &error) {
                FReport.notDone << QStringLiteral("Категории %1 не объединены: %2")
                                       .arg(Quoted(keeper.text), error.message());
            }
        }
    }

    // Builds the merged text in memory, writes it over the keeper and then deletes the other
    // files. Sections are carried over as lines, so what else they hold besides the path comes
    // along.
    void mergeCategoryGroup(const QString &folder, const QList<BaseName> &group, qsizetype keep)
    {
        const BaseName &keeper = group.at(keep);
        const QString keeperFile = Child(folder, keeper.bytes);
        LineList merged;
        merged.setText(Fitting1251(keeperFile));
        const IniReader keeperIni(keeperFile);
        int moved = 0;
        QStringList others;
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (i == keep)
                continue;
            const QString otherFile = Child(folder, group.at(i).bytes);
            LineList other;
            other.setText(Fitting1251(otherFile));
            const IniReader otherIni(otherFile);
            for (const Section &section : SectionsOf(other)) {
                if (!section.hasTitle) {
                    // Lines before the first header are carried over unless all of them are blank;
                    // blank ones would just add empty lines to the middle of the merged file.
                    if (!std::all_of(section.lines.cbegin(), section.lines.cend(),
                                     [](const QByteArray &line) { return line.trimmed().isEmpty(); }))
                        appendLines(merged, section.lines);
                    continue;
                }
                const QByteArray path = otherIni.readString(section.title, "path", DefaultPagePath);
                // The default is empty here and not DefaultPagePath, so that a title the keeper
                // lacks is not taken for one that opens the default page.
                const QByteArray present = keeperIni.readString(section.title, "path", QByteArray());
                // An entry the keeper has already, even if its path is spelled in another letter
                // case, is not added twice. The same title with a path to another page is
                // appended.
                if (!present.isEmpty() && SameStoredPath(present, path))
                    continue;
                appendLines(merged, section.lines);
                ++moved;
            }
            others << Quoted(QString(BaseLayout::Categories) + group.at(i).text);
        }
        // The merged file is in place before any source is deleted. If the repair stops in
        // between, no entry is lost, and the next run skips those the keeper has already.
        WriteBaseFileAtomic(FBase, keeperFile, merged.text());
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (i != keep)
                RemoveFile(Child(folder, group.at(i).bytes));
        }
        FReport.done << QStringLiteral("Категория %1 объединена с %2 (перенесено записей: %3)")
                            .arg(others.join(QStringLiteral(", ")), Quoted(QString(BaseLayout::Categories) + keeper.text))
                            .arg(moved);
    }

    static void appendLines(LineList &list, const QByteArrayList &lines)
    {
        for (const QByteArray &line : lines)
            list.append(line);
    }

    // The file's text in code page 1251; one saved in UTF-8 must fit it whole.
    static QByteArray Fitting1251(const QString &file)
    {
        bool fits = false;
        const QByteArray text = Cp1251OfText(ReadRegularFile(file), &fits);
        if (!fits)
            throw StorageError(QStringLiteral("файл «%1» сохранён в UTF-8 и в нём есть знаки, которых нет в "
                                              "кодировке Windows-1251")
                                   .arg(file));
        return text;
    }

    static void RemoveFile(const QString &path)
    {
        // A file that is gone already is as good as deleted, so ENOENT is no failure.
        if (::unlink(EncodePath(path).constData()) != 0 && errno != ENOENT)
            throw StorageError(QStringLiteral("Не удалось удалить файл «%1»: %2.").arg(path, SystemErrorText(errno)));
    }

    static void Rename(const QString &from, const QString &to)
    {
        // rename(2) replaces an existing file without a word, so a taken target has to be refused
        // first.
        if (PathExists(to))
            throw StorageError(QStringLiteral("«%1» уже есть").arg(to));
        if (::rename(EncodePath(from).constData(), EncodePath(to).constData()) != 0)
            throw StorageError(QStringLiteral("Не удалось переименовать «%1»: %2.").arg(from, SystemErrorText(errno)));
    }

    // Works from the top down: folders equal at this level are joined first, and the walk then
    // goes into what is left, where the joining may have brought equal subfolders together.
    void mergeFolders(const QString &folder, const QString &relative)
    {
        const QList<BaseName> names = BaseNamesIn(folder);
        for (const QList<BaseName> &group : NamesSameForWindows(names)) {
            if (std::any_of(group.cbegin(), group.cend(), [](const BaseName &name) { return !name.folder; }))
                continue;
            const qsizetype keep = Keeper(group);
            const QString keeper = Child(folder, group.at(keep).bytes);
            for (qsizetype i = 0; i < group.size(); ++i) {
                if (i == keep)
                    continue;
                const QString other = Child(folder, group.at(i).bytes);
                if (mergeFolderInto(other, keeper))
                    FReport.done << QStringLiteral("Папки %1 и %2 объединены")
                                        .arg(Quoted(ChildText(relative, group.at(keep).text)),
                                             Quoted(ChildText(relative, group.at(i).text)));
                else
                    FReport.notDone << QStringLiteral("Папки %1 и %2 не объединены: в них есть разные файлы, "
                                                      "имена которых для Windows одинаковы")
                                           .arg(Quoted(ChildText(relative, group.at(keep).text)),
                                                Quoted(ChildText(relative, group.at(i).text)));
            }
        }
        // The folder is listed anew, because names still holds the folders that were merged away.
        for (const BaseName &name : BaseNamesIn(folder)) {
            if (name.folder)
                mergeFolders(Child(folder, name.bytes), ChildText(relative, name.text));
        }
    }

    // Moves everything of from into to, folder by folder; true when from could go.
    bool mergeFolderInto(const QString &from, const QString &to)
    {
        QHash<QString, BaseName> present;
        // Keyed by the upper-case name, so that a.html in one folder meets A.HTML in the other.
        for (const BaseName &name : BaseNamesIn(to))
            present.insert(name.upper, name);
        bool whole = true;
        for (const BaseName &name : BaseNamesIn(from)) {
            const auto there = present.constFind(name.upper);
            // Three cases: a name not present moves over, a folder with all it holds in one
            // rename; two folders are merged in turn; anything else stays where it is, and from
            // has to stay with it.
            if (there == present.cend()) {
                CheckInsideBase(FBase, Child(to, name.bytes));
                Rename(Child(from, name.bytes), Child(to, name.bytes));
            } else if (name.folder && there->folder) {
                // The call stands left of &&, so the subfolder is merged even when an earlier name
                // has already made whole false.
                whole = mergeFolderInto(Child(from, name.bytes), Child(to, there->bytes)) && whole;
            } else {
                whole = false;
            }
        }
        // rmdir takes an empty folder and no other, so a folder that still holds something, even a
        // file BaseNamesIn leaves out, remains and the answer is false.
        return whole && ::rmdir(EncodePath(from).constData()) == 0;
    }

    // The evidence names the paths as they were before the first rename: listedAs is folder's.
    void renameToUtf8(const QString &folder, const QString &relative, const NameEvidence &evidence,
                      const QString &listedAs = QString())
    {
        // At the top no parent has been renamed yet, so the folder's path now is also the path the
        // evidence knows.
        const QString before = listedAs.isEmpty() ? folder : listedAs;
        for (const BaseName &name : BaseNamesIn(folder)) {
            QString path = Child(folder, name.bytes);
            const QString shown = ChildText(relative, name.text);
            if (!name.isUtf8()) {
                // Looked up by the old path: when the parent has just been renamed, the evidence
                // still has this name under the parent's former bytes.
                const Utf8Renaming renaming = RenamingOf(Child(before, name.bytes), name, evidence);
                const QString target = WithTrailingSlash(folder) + renaming.target;
                try {
                    // A guess not accepted takes the same way as a failed rename, through the
                    // catch below into notDone, and the name on disk stays.
                    if (renaming.guess && !FAcceptGuesses)
                        throw StorageError(QStringLiteral("прочтение %1 — догадка, и без подтверждения имя не "
                                                          "меняется")
                                               .arg(Quoted(renaming.target)));
                    CheckInsideBase(FBase, target);
                    Rename(path, target);
                    // The walk below goes into this path, so it has to follow the rename; after a
                    // failure it keeps the old name, which is still right.
                    path = target;
                    FReport.done << (renaming.target == name.text
                                         ? QStringLiteral("%1: имя записано в UTF-8").arg(Quoted(shown))
                                         : QStringLiteral("%1: имя записано в UTF-8 как %2")
                                               .arg(Quoted(shown), Quoted(ChildText(relative, renaming.target))));
                } catch (const StorageError &error) {
                    FReport.notDone << QStringLiteral("%1: имя не переписано в UTF-8: %2").arg(Quoted(shown), error.message());
                }
            }
            // Goes down whether or not the folder itself could be renamed. The path on disk and
            // the path known to the evidence are passed separately, since they may differ from
            // here on.
            if (name.folder)
                renameToUtf8(path, shown, evidence, Child(before, name.bytes));
        }
    }

    // Visit(file, name) for each category file; what it throws is noted and the next one follows.
    template <typename Visit>
    void forEachCategoryFile(Visit visit)
    {
        // Also makes a new resolver, which the visits then use through FResolver.
        const QString folder = categoryFolder();
        for (const BaseName &name : BaseNamesIn(folder)) {
            if (!name.file)
                continue;
            try {
                visit(Child(folder, name.bytes), name);
            } catch (const StorageError &error) {
                FReport.notDone << QStringLiteral("Категория %1: %2").arg(Quoted(name.text), error.message());
            }
        }
    }

    // Entries whose path Windows would not take to their page are given the page's own.
    void rewriteEntries()
    {
        forEachCategoryFile([this](const QString &file, const BaseName &name) {
            for (const CategoryEntry &entry : CategoryEntries(file))
                rewriteEntry(file, name.text, entry);
        });
    }

    // Gives an entry such as "Articles\AKKUMU~1\Kak.html" the path its page has on disk,
    // "Articles\Akkumulyatory\Kak.html". An entry whose page is not found, or which names it
    // rightly, is left alone.
    void rewriteEntry(const QString &file, const QString &category, const CategoryEntry &entry)
    {
        QString page;
        try {
            // The resolver made at the start of forEachCategoryFile serves all entries: this step
            // changes what the category files say and renames no page, so its listings stay true.
            page = FResolver->stored(entry.storedPage);
        } catch (const StorageError &error) {
            LogFallback(lcWindows(), "an entry not rewritten", error);
            return; // out of the base: the check names it
        }
        // A reason from whyNotFound marks an ambiguous alias, which the title may settle.
        // PageByTitle may answer with an empty path, and the next test then leaves the entry as it
        // is.
        if (!IsRegularFile(page) && !FResolver->whyNotFound().isEmpty())
            page = PageByTitle(FBase, *FResolver, entry);
        if (!IsRegularFile(page))
            return;
        if (NamesItsPage(FBase, entry.storedPage, page))
            return;
        const QString onDisk = RelativeText(FBase, page);
        bool fits = false;
        // Stored paths are written with backslashes and in code page 1251. The replacement works
        // on a copy, as onDisk is still needed with its slashes for the message.
        const QByteArray value = ToCp1251(QString(onDisk).replace(QLatin1Char('/'), QLatin1Char('\\')), &fits);
        if (!fits) {
            FReport.notDone << QStringLiteral("Категория %1, статья %2: путь %3 не переписан: в имени %4 есть знаки, "
                                              "которых нет в кодировке Windows-1251")
                                   .arg(Quoted(category), Quoted(FromCp1251(entry.title)),
                                        Quoted(FromCp1251(entry.storedPage)), Quoted(onDisk));
            return;
        }
        IniFile(file).writeString(entry.title, QByteArrayLiteral("path"), value);
        FReport.done << QStringLiteral("Категория %1, статья %2: путь %3 заменён на %4")
                            .arg(Quoted(category), Quoted(FromCp1251(entry.title)), Quoted(FromCp1251(entry.storedPage)),
                                 Quoted(FromCp1251(value)));
    }

    // Converts files not in plain code page 1251, and also those that are but begin with a UTF-8
    // mark.
    void rewriteUtf8Categories()
    {
        forEachCategoryFile([this](const QString &file, const BaseName &name) {
            const QByteArray bytes = ReadRegularFile(file);
            if (EncodingOfText(bytes) == TextEncoding::Cp1251)
                return;
            bool fits = false;
            const QByteArray text = Cp1251OfText(bytes, &fits);
            if (!fits)
                return; // the check names it; only the user can choose what the characters become
            WriteBaseFileAtomic(FBase, file, text);
            // bytes still holds what was read before the write, so the encoding asked for here is
            // the former one.
            FReport.done << (EncodingOfText(bytes) == TextEncoding::Cp1251WithUtf8Bom
                                 ? QStringLiteral("%1: из начала файла категории убрана метка UTF-8")
                                       .arg(Quoted(QString(BaseLayout::Categories) + name.text))
                                 : QStringLiteral("%1: файл категории переписан из %2 в кодировку Windows-1251")
                                       .arg(Quoted(QString(BaseLayout::Categories) + name.text),
                                            NameOfEncoding(EncodingOfText(bytes))));
        });
    }

    QString FBase;
    // When false, a name whose reading is a guess keeps its bytes and is reported as not done.
    bool FAcceptGuesses = false;
    // Empty until the first call of resolver(), and replaced by each further one.
    std::unique_ptr<BasePathResolver> FResolver;
    BaseRepairReport FReport;
};

} // namespace

bool BaseName::isUtf8() const
{
    // Encodes the text back and compares. A 1251 name with the single byte 0xD2 reads as «Т»,
    // which encodes as 0xD0 0xA2, so the bytes differ and the name is not UTF-8.
    return EncodePath(text) == bytes;
}

// Lists one folder without its subfolders. The result is sorted, and NamesSameForWindows and
// Keeper both depend on that order.
QList<BaseName> BaseNamesIn(const QString &folder)
{
    QList<BaseName> names;
    for (const QByteArray &bytes : FolderEntryNames(folder)) {
        // The lock and the writer's temporary files are left out here, so no check reports them
        // and no repair moves or renames them.
        if (IsProgramOwnFile(folder, bytes))
            continue;
        BaseName name;
        name.bytes = bytes;
        name.text = TextOfFileName(bytes);
        name.upper = UpperCaseName(name.text);
        struct stat status;
        const QString path = Child(folder, bytes);
        // lstat does not follow links: a link to a folder is noted as a link and not as a folder.
        // If the call fails, the two flags keep their initial values.
        if (::lstat(EncodePath(path).constData(), &status) == 0) {
            name.folder = S_ISDIR(status.st_mode);
            name.link = S_ISLNK(status.st_mode);
        }
        name.file = IsRegularFile(path);
        names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const BaseName &a, const BaseName &b) {
        // Equal upper-case names are ordered by their bytes, so the result does not depend on the
        // order the disk gives: "Tel" comes before "tel" in each run, and the same one is kept.
        return a.upper < b.upper || (a.upper == b.upper && a.bytes < b.bytes);
    });
    return names;
}

// Needs names sorted by upper, since it compares neighbours. For TEL, TEL, TV it returns one group
// of two; a name that stands alone is in no group.
QList<QList<BaseName>> NamesSameForWindows(const QList<BaseName> &names)
{
    QList<QList<BaseName>> groups;
    for (qsizetype i = 0; i < names.size();) {
        qsizetype end = i + 1;
        while (end < names.size() && names.at(end).upper == names.at(i).upper)
            ++end;
        if (end - i > 1)
            groups.append(names.mid(i, end - i));
        // Jumps past the whole run, so no name falls into two groups.
        i = end;
    }
    return groups;
}

bool IsProgramOwnFile(const QString &folder, const QByteArray &name)
{
    // The lock's name is built from pointer and size and compared as a whole. The leftover test
    // needs the folder as well, because it judges the file in its place and not by the name alone.
    return IsWriterTemporaryName(name) || name == QByteArray(BaseLayout::FilingLock.data(), BaseLayout::FilingLock.size())
           || IsWriterLeftover(folder, DecodePath(name));
}

QList<BaseFinding> CheckBase(const QString &programFolder)
{
    return Checker(programFolder).run();
}

// Leaves out the contents of categories, the entries and the unlisted pages. The category files
// are still read when a name is not UTF-8, because their entries may prove its text.
QList<BaseFinding> CheckBaseNames(const QString &programFolder)
{
    return Checker(programFolder).names();
}

// Each call works with a new Repairer, so nothing is remembered from an earlier repair and it can
// be run again after a failure.
BaseRepairReport RepairBase(const QString &programFolder, bool acceptGuessedReadings)
{
    return Repairer(programFolder, acceptGuessedReadings).run();
}
