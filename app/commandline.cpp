/*
 * Turns the arguments into one CommandLine request and lays out the program's help for the
 * terminal and for man. ParseCommandLine() sorts the arguments in a single pass into folders, own
 * options and window system options, then checks the combinations; the first error found is the
 * one reported. Help() builds a neutral document, and HelpText() and ManPage() each walk its
 * sections and blocks with their own formatter. ProgramOptions() feeds both the parser and the
 * help, so an option added there is recognised and documented together.
 */
#include "app/commandline.h"

#include <QRegularExpression>

namespace {

// Named here because the parser compares longName with them to tell apart options that share the
// Check request.
const QString kCheckOption = QStringLiteral("--check");
const QString kRepairOption = QStringLiteral("--repair");
const QString kAcceptReadingsOption = QStringLiteral("--accept-readings");
constexpr int kTerminalWidth = 79;
constexpr int kTermColumn = 16; // a longer term goes on a line of its own

// The window system's own options, which the application object takes out of the arguments.
// Each may also be written with two dashes, and one with a value also as -name=value.
const QStringList kWindowSystemOptionsWithValue = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
    QStringLiteral("qwindowtitle"), QStringLiteral("title"), QStringLiteral("qwindowicon"),
    QStringLiteral("icon"), QStringLiteral("display"), QStringLiteral("name"), QStringLiteral("visual"),
    QStringLiteral("session"), QStringLiteral("style"), QStringLiteral("stylesheet"),
    QStringLiteral("qmljsdebugger"),
};
// These take no value: "-sync" is accepted, "-sync=1" is not.
const QStringList kWindowSystemFlags = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("testability"),
    QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync"),
};

// A lone "-" is not an option and so counts as a folder.
bool IsOption(const QString &argument)
{
    return argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
}

// The match is exact, with no abbreviations. The pointer leads into the static list of
// ProgramOptions(), so it stays valid after the return.
const ProgramOption *OwnOption(const QString &name)
{
    for (const ProgramOption &option : ProgramOptions())
        if (name == option.longName || (!option.shortName.isEmpty() && name == option.shortName))
            return &option;
    return nullptr;
}

// How many arguments a window system option takes up from where it stands (1 or 2), or 0 when
// argument is none of them.
int WindowSystemOptionLength(const QString &argument)
{
    // One or two leading dashes are dropped, so "-style" and "--style" are looked up alike.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const int equals = name.indexOf(QLatin1Char('='));
    // Only the part before the first "=" is the name: "-style=fusion" is one argument, "-style
    // fusion" two.
    if (equals >= 0)
        return kWindowSystemOptionsWithValue.contains(name.left(equals)) ? 1 : 0;
    if (kWindowSystemFlags.contains(name))
        return 1;
    return kWindowSystemOptionsWithValue.contains(name) ? 2 : 0;
}

// -platform and -platformpluginpath are kept, so that an unknown window system is told before
// the application object aborts on it. "-platform=xcb" carries its value in itself.
void NoteWindowSystemValue(const QString &argument, const QString &nextArgument, CommandLine &line)
{
    // Repeats the name splitting of WindowSystemOptionLength(); the two must agree on what the
    // name is.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // Used unless the argument has its own "=": "-platform xcb" and "-platform=xcb" both give
    // "xcb". When an option is repeated, the last value stands.
    QString value = nextArgument;
    const int equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0) {
        value = name.mid(equals + 1);
        name.truncate(equals);
    }
    if (name == QLatin1String("platform"))
        line.platform = value;
    else if (name == QLatin1String("platformpluginpath"))
        line.platformPluginPath = value;
}

QString MissingValue(const QString &option)
{
    return QStringLiteral("после параметра %1 нужно его значение").arg(option);
}

// Words of text in lines of at most width columns, the first starting after firstIndent
// columns and the others after indent.
QString Wrapped(const QString &text, int firstIndent, int indent)
{
    // out holds the finished lines, line the one being filled. The caller has already written the
    // first indent, so it is only counted here, while later indents are written out too.
    QString out;
    QString line;
    int lineIndent = firstIndent;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. After an indent of 17, a line of 55 characters still
        // takes a word of 6 (17 + 55 + 1 + 6 = 79) but not one of 7. An empty line takes any word,
        // so one longer than the line is kept whole.
        if (!line.isEmpty() && lineIndent + line.size() + 1 + word.size() > kTerminalWidth) {
            out += line + QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            line.clear();
            lineIndent = indent;
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + line + QLatin1Char('\n');
}

// The width of the term column for one section, so that its explanations line up. Terms over
// kTermColumn are left out, or a single long path would push all the texts to the right.
int TermWidth(const HelpSection &section)
{
    int width = 0;
    for (const HelpBlock &block : section.blocks)
        if (block.kind == HelpBlock::Item && block.term.size() <= kTermColumn)
            width = qMax(width, int(block.term.size()));
    // In the options section "-v, --version" is the longest term that counts, giving 13;
    // "--accept-readings" has 17 characters and is passed over. A section with no short terms
    // gives 0.
    return width;
}

// Returns the block with its final line break. termWidth matters only for items and must be the
// TermWidth() of the same section.
QString TerminalBlock(const HelpBlock &block, int termWidth)
{
    switch (block.kind) {
    case HelpBlock::Paragraph:
        return Wrapped(block.text, 0, 0);
    case HelpBlock::Bullet:
        return QStringLiteral("  • ") + Wrapped(block.text, 4, 4);
    case HelpBlock::Item:
        break;
    }
    // Two spaces before the term and two after it: a width of 13 puts the text at column 17.
    const int column = 2 + termWidth + 2;
    // Uses the same limit as TermWidth(). A long term stands alone, and its text starts on the
    // next line in the same column as the others.
    if (block.term.size() > kTermColumn)
        return QStringLiteral("  ") + block.term + QLatin1Char('\n') + QString(column, QLatin1Char(' '))
               + Wrapped(block.text, column, column);
    return QStringLiteral("  ") + block.term.leftJustified(termWidth + 2) + Wrapped(block.text, column, column);
}

// Text for roff: backslashes and dashes spelled out, no line taken for a request.
QString Roff(const QString &text)
{
    QString out = text;
    // Backslashes go first: "a-b" must become "a\-b", and in the other order the backslash just
    // added would itself be replaced, giving "a\e-b".
    out.replace(QLatin1Char('\\'), QStringLiteral("\\e")).replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // A dot or an apostrophe at the start of a line marks a roff request; "\&" prints nothing but
    // takes that first place. Only the start of the text is looked at, so it must be a single
    // line.
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

// Each block is a macro line followed by its text on a line of its own.
QString RoffBlock(const HelpBlock &block)
{
    switch (block.kind) {
    case HelpBlock::Paragraph:
        return QStringLiteral(".PP\n") + Roff(block.text) + QLatin1Char('\n');
    case HelpBlock::Bullet:
        return QStringLiteral(".IP \\(bu 2\n") + Roff(block.text) + QLatin1Char('\n');
    case HelpBlock::Item:
        break;
    }
    // .TP takes the next line as the term and what follows as its indented text, so the line break
    // between them is needed.
    return QStringLiteral(".TP\n\\fB") + Roff(block.term) + QStringLiteral("\\fR\n") + Roff(block.text)
           + QLatin1Char('\n');
}

// The program's name in bold, the names of what is to be given (capitals) in italics.
QString RoffSynopsis(const QString &synopsis)
{
    const QString name = synopsis.section(QLatin1Char(' '), 0, 0);
    // Escaped before the italics are put in; the other way round, the backslashes of the font
    // changes would be escaped and printed.
    QString rest = Roff(synopsis.section(QLatin1Char(' '), 1));
    // At least two characters, beginning with a capital: "[ПАПКА_БАЗЫ]" becomes
    // "[\fIПАПКА_БАЗЫ\fR]", with the brackets left upright.
    static const QRegularExpression placeholder(QStringLiteral("([А-ЯЁA-Z][А-ЯЁA-Z_]+)"));
    rest.replace(placeholder, QStringLiteral("\\fI\\1\\fR"));
    return QStringLiteral("\\fB") + Roff(name) + QStringLiteral("\\fR ") + rest + QLatin1Char('\n');
}

} // namespace

// Built on the first call and shared afterwards. The order of the rows is the order in the help.
const QList<ProgramOption> &ProgramOptions()
{
    static const QList<ProgramOption> options = {
        {QStringLiteral("-h"), QStringLiteral("--help"), CommandLine::Help, QStringLiteral("показать эту справку и выйти")},
        {QStringLiteral("-v"), QStringLiteral("--version"), CommandLine::Version, QStringLiteral("показать версию и выйти")},
        {QString(), kCheckOption, CommandLine::Check,
         QStringLiteral("проверить, перенесётся ли база ПАПКА_БАЗЫ в Windows и на флешку FAT без потерь, и "
                        "перечислить, что не перенесётся: имена не в UTF-8 или одинаковые без учёта регистра "
                        "букв, имена и пути, которых Windows не примет, имена, прочитанные наугад, записи "
                        "категорий без страниц или с коротким именем 8.3, которое подходит к нескольким "
                        "файлам, страницы без записей, файлы категорий не в кодировке Windows-1251")},
        {QString(), kRepairOption, CommandLine::Check,
         QStringLiteral("вместе с --check: исправить то, что можно исправить без потерь (переписать имена в "
                        "UTF-8, объединить категории и папки, одинаковые без учёта регистра, исправить пути "
                        "записей), и проверить снова")},
        {QString(), kAcceptReadingsOption, CommandLine::Check,
         QStringLiteral("вместе с --repair: принять предложенные прочтения имён (находки «имя могло быть "
                        "прочитано неверно») и переписать в UTF-8 и эти имена; без него они остаются как есть")},
    };
    return options;
}

// --help is answered whatever else stands beside it, --version unless --help does; any other
// request comes after a wrong argument.
CommandLine ParseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    // Collected in full, so that the message about too many folders can give their number.
    QStringList folders;
    QList<CommandLine::Request> requests;
    bool checkNamed = false;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After "--" everything is a folder, which lets a base whose name begins with a dash be
        // named.
        if (optionsEnded || !IsOption(argument)) {
            folders << argument;
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (const ProgramOption *option = OwnOption(argument)) {
            // Returns from inside the loop with a fresh result, so errors noted so far are dropped
            // and later arguments are not looked at.
            if (option->request == CommandLine::Help)
                return {CommandLine::Help, QString(), QString()};
            // --version has to wait for the end of the loop, since a --help may still follow.
            requests << option->request;
            if (option->longName == kRepairOption)
                line.repair = true;
            else if (option->longName == kAcceptReadingsOption)
                line.acceptReadings = true;
            else if (option->longName == kCheckOption)
                checkNamed = true;
        } else if (const int length = WindowSystemOptionLength(argument)) {
            if (i + length > arguments.size() && line.error.isEmpty())
                line.error = MissingValue(argument);
            else
                NoteWindowSystemValue(argument, length == 2 ? arguments.at(i + 1) : QString(), line);
            // The loop's own ++i steps over the option; this adds the value when it is a separate
            // argument, so that it is not taken for a folder or an option.
            i += length - 1;
        } else if (line.error.isEmpty()) {
            // The loop goes on after an error, because a later --help or --version still takes
            // precedence.
            line.error = QStringLiteral("неизвестный параметр %1").arg(argument);
        }
    }
    // A fresh result again: "--version --nonsense" prints the version and reports no error.
    if (requests.contains(CommandLine::Version))
        return {CommandLine::Version, QString(), QString()};
    if (line.error.isEmpty() && folders.size() > 1)
        line.error = QStringLiteral("можно назвать только одну папку базы, а названо %1").arg(folders.size());
    // The checks go from the dependent option to what it needs: --accept-readings alone is told
    // about --repair, and once that is added without --check, the next test speaks up. Each leaves
    // an earlier error in place.
    if (line.error.isEmpty() && line.acceptReadings && !line.repair)
        line.error = QStringLiteral("%1 — только вместе с %2").arg(kAcceptReadingsOption, kRepairOption);
    if (line.error.isEmpty() && line.repair && !checkNamed)
        line.error = QStringLiteral("%1 — только вместе с %2").arg(kRepairOption, kCheckOption);
    if (line.error.isEmpty() && checkNamed && folders.isEmpty())
        line.error = QStringLiteral("после %1 назовите папку базы").arg(kCheckOption);
    if (!line.error.isEmpty()) {
        // baseFolder is still empty here, so a Wrong result carries no folder.
        line.request = CommandLine::Wrong;
        return line;
    }
    // value(0) gives an empty string when no folder is named, which is allowed for a plain run;
    // --check without one was refused above.
    line.baseFolder = folders.value(0);
    if (checkNamed)
        line.request = CommandLine::Check;
    return line;
}

// Builds the whole document anew on each call. The texts carry no markup and no line breaks of
// their own, as wrapping and escaping are left to the two formatters.
HelpDocument Help()
{
    HelpDocument help;
    help.synopsis = QStringLiteral("mobirum [ПАРАМЕТР]... [ПАПКА_БАЗЫ]");
    help.summary = QStringLiteral("справочник и редактор базы статей о мобильных телефонах");

    const auto paragraph = [](const QString &text) { return HelpBlock{HelpBlock::Paragraph, QString(), text}; };
    const auto bullet = [](const QString &text) { return HelpBlock{HelpBlock::Bullet, QString(), text}; };
    const auto item = [](const QString &term, const QString &text) { return HelpBlock{HelpBlock::Item, term, text}; };

    HelpSection description{QStringLiteral("Описание"), {
        paragraph(QStringLiteral("ПАПКА_БАЗЫ — папка базы, в которой лежат Category/, Articles/ и conf.ini. "
                                 "Без неё открывается первая из этих папок:")),
        bullet(QStringLiteral("база в папке программы, если она там есть (копия программы вместе с базой);")),
        bullet(QStringLiteral("папка, выбранная раньше в меню «Сервис» → «Открыть базу…»; если её сейчас "
                              "нет (флешка не вставлена), окно говорит об этом и открывает следующую, а "
                              "выбор остаётся до её возвращения;")),
        bullet(QStringLiteral("$XDG_DATA_HOME/mobirum (~/.local/share/mobirum), если там лежит база прежних "
                              "версий программы;")),
        bullet(QStringLiteral("база пользователя $XDG_DATA_HOME/mobirum/base (~/.local/share/mobirum/base), "
                              "которую первый запуск заполняет образцом базы.")),
    }};

    // The items come from ProgramOptions(), written as "-h, --help", or as the long name alone
    // when there is no short one.
    HelpSection options{QStringLiteral("Параметры"), {}};
    for (const ProgramOption &option : ProgramOptions()) {
        options.blocks << item(option.shortName.isEmpty() ? option.longName
                                                          : option.shortName + QStringLiteral(", ") + option.longName,
                               option.help);
    }
    options.blocks << paragraph(QStringLiteral("Параметры оконной системы (-platform, -style, -display и другие) "
                                               "передаются ей."));

    HelpSection files{QStringLiteral("Файлы"), {
        item(QStringLiteral("$XDG_CONFIG_HOME/mobirum/mobirum.conf"),
             QStringLiteral("папка базы, выбранная в меню (~/.config/mobirum/mobirum.conf)")),
        item(QStringLiteral("ПРЕФИКС/share/mobirum/sample"),
             QStringLiteral("установленный образец базы; программа находит его по своей папке "
                            "ПРЕФИКС/bin, под каким бы префиксом её ни установили")),
        item(QStringLiteral("ПАПКА_БАЗЫ/conf.ini"),
             QStringLiteral("настройки базы: последняя категория, положение окна, масштаб, адреса сайтов")),
    }};

    HelpSection status{QStringLiteral("Код выхода"), {
        item(QStringLiteral("0"), QStringLiteral("программа закрыта как обычно; после --check: ничего не найдено")),
        item(QStringLiteral("1"), QStringLiteral("после --check: найдено то, что не перенесётся (после --repair — "
                                                 "то, что осталось)")),
        item(QStringLiteral("2"), QStringLiteral("неизвестный параметр, названо больше одной папки, названная "
                                                 "папка не найдена или это не папка")),
    }};

    // The description must stay first: HelpText() prints the first section without its title.
    help.sections = {description, options, files, status};
    return help;
}

// Sections are separated by a blank line, and the term column is measured afresh for each.
QString HelpText()
{
    const HelpDocument help = Help();
    QString text = QStringLiteral("Использование: ") + help.synopsis + QLatin1Char('\n')
                   + QStringLiteral("Мобирум: ") + help.summary + QStringLiteral(".\n");
    for (int i = 0; i < help.sections.size(); ++i) {
        const HelpSection &section = help.sections.at(i);
        text += QLatin1Char('\n');
        if (i > 0)
            text += section.title + QStringLiteral(":\n");
        const int termWidth = TermWidth(section);
        for (int j = 0; j < section.blocks.size(); ++j) {
            const HelpBlock &block = section.blocks.at(j);
            // Sets a closing paragraph apart from the list above it, as with the note on window
            // system options after the options. Other neighbouring blocks follow without a gap.
            if (j > 0 && block.kind == HelpBlock::Paragraph && section.blocks.at(j - 1).kind == HelpBlock::Item)
                text += QLatin1Char('\n');
            text += TerminalBlock(block, termWidth);
        }
    }
    return text;
}

QString ManPage(const QString &date)
{
    const HelpDocument help = Help();
    // Both places are filled by one arg() call, so a "%" sign in the date could not be taken for
    // the second place.
    QString page = QStringLiteral(".TH MOBIRUM 1 %1 \"mobirum %2\" \"Команды пользователя\"\n")
                       .arg(date, QStringLiteral(MOBIRUM_VERSION));
    page += QStringLiteral(".nh\n"); // paths and options are not to be broken at a hyphen
    page += QStringLiteral(".SH ИМЯ\nmobirum \\- ") + Roff(help.summary) + QLatin1Char('\n');
    page += QStringLiteral(".SH ОБЗОР\n") + RoffSynopsis(help.synopsis);
    for (const HelpSection &section : help.sections) {
        // The quotes keep a title of several words, such as «Код выхода», together as one
        // argument.
        page += QStringLiteral(".SH \"") + section.title.toUpper() + QStringLiteral("\"\n");
        for (const HelpBlock &block : section.blocks)
            page += RoffBlock(block);
    }
    return page;
}

QString VersionText()
{
    // The literals are joined at compile time, so MOBIRUM_VERSION must be a macro for a quoted
    // string.
    return QStringLiteral("mobirum " MOBIRUM_VERSION "\n");
}
