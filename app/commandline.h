#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The program's command line, read before the application object exists, so that a wrong
// argument is answered without a display; and its help, written once and shown both by --help
// and by the manual page mobirum(1).

struct CommandLine
{
    enum Request { Run, Help, Version, Check, Wrong };
    Request request = Run;
    QString baseFolder; // as typed; empty when none is named
    QString error;      // for Wrong
    bool repair = false; // for Check: --repair
    bool acceptReadings = false; // for Check: --accept-readings, the guessed readings of names accepted
    QString platform;           // -platform's value as given; empty when not given
    QString platformPluginPath; // -platformpluginpath's value; empty when not given
};

// An option of the program's own. To add one: a row in ProgramOptions() (commandline.cpp) and,
// when it asks for something new, a Request (an option followed by a value, as the window
// system's are, takes it in ParseCommandLine).
struct ProgramOption
{
    QString shortName; // "-h"; empty when there is none
    QString longName;  // "--help"
    CommandLine::Request request;
    QString help;      // lower case, no full stop: for --help and the manual
};
const QList<ProgramOption> &ProgramOptions();

// arguments without the program's own name. The window system's options (-platform, -style,
// -display, ... with their values) are let through for the application object to take.
CommandLine ParseCommandLine(const QStringList &arguments);

// The help as a small document: the terminal and the manual page lay it out each in their way.
struct HelpBlock
{
    enum Kind { Paragraph, Item, Bullet };
    Kind kind;
    QString term; // for Item: what is explained (an option, a file, a status)
    QString text;
};
struct HelpSection
{
    QString title; // in the manual; on the terminal the first section goes without it
    QList<HelpBlock> blocks;
};
struct HelpDocument
{
    QString synopsis; // "mobirum [ПАРАМЕТР]... [ПАПКА_БАЗЫ]"
    QString summary;  // one line: what the program is
    QList<HelpSection> sections;
};
HelpDocument Help();

QString HelpText();                          // for --help: lines of at most 79 columns
QString ManPage(const QString &date);        // roff for man(1); date as YYYY-MM-DD
QString VersionText();
