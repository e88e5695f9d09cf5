#pragma once

#include <QString>
#include <QStringList>

// The program's start, shared by main() and the tests that build the whole program.

// What the command line asks for. "--help" and "--version" are answered before the application
// object exists, so they need no display; the arguments of the window system's own (-platform,
// -style, ...) are taken out by the application object before the rest is read.
struct CommandLine
{
    enum Request { Run, Help, Version, Wrong };
    Request request = Run;
    QString baseFolder; // as typed; empty when none is named
    QString error;      // for Wrong
};
CommandLine ParseCommandLine(const QStringList &arguments); // without the program's own name
QString HelpText();
QString VersionText();

// A line "mobirum: <text>" on the terminal's error output.
void WarnOnTerminal(const QString &text);

// Before the application object exists: no start-up details of the web engine, no debug or
// info lines, and of the engine's own log only fatal errors; warnings stay. QT_LOGGING_RULES
// and QTWEBENGINE_CHROMIUM_FLAGS set by the user still override.
void QuietTerminal();

// Before the first page view: as root the web engine's sandbox, which cannot run there, is
// turned off, with a warning.
void TurnOffSandboxWhenRoot();

// Before the application object exists: the page view's URL scheme, its engine switches and
// GL sharing.
void PrepareApplication();

// Right after the application object exists: its title "Мобирум" and its icon.
void InitApplication();

// SIGTERM, SIGINT and SIGHUP close the program as "Выход" does: the main window's close
// remembers the category and the placement and removes the working folder. A second signal
// ends the program at once. Needs the application object.
void CloseOnTerminationSignals();
// True once such a signal has come; main() then closes a window that came up meanwhile.
bool TerminationRequested();

// Creates fMain, fAbout, fSearch and fAdd in this order, each running its creation handler.
// baseFolder holds Category/, Articles/ and conf.ini: the windows know it as their program folder.
void CreateWindows(const QString &baseFolder);
void DestroyWindows();

// Closes the windows as "Выход" does and opens them again on another base, once the event
// handler that asks for it has returned.
void SwitchBaseFolder(const QString &baseFolder);
