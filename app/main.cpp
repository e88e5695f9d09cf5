#include "app/checkcommand.h"
#include "app/program.h"
#include "app/runningcopy.h"
#include "browser/mainwindow.h"
#include "basefs/basefile.h"
#include "core/basefolder.h"

#include <QApplication>

#include <cstdio>

namespace {

// Without the program's name; a folder's name that is not UTF-8 is kept byte for byte.
QStringList ArgumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << DecodePath(QByteArray(argv[i]));
    return arguments;
}

int Answer(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered before the application object exists: no display, no web engine.
    const CommandLine line = ParseCommandLine(ArgumentsOf(argc, argv));
    switch (line.request) {
    case CommandLine::Help:
        return Answer(HelpText());
    case CommandLine::Version:
        return Answer(VersionText());
    case CommandLine::Check:
        return RunBaseCheckCommand(line.baseFolder, line.repair, line.acceptReadings);
    case CommandLine::Wrong:
        return RefuseStart(argc, argv, line.error + QStringLiteral("\nСправка: mobirum --help"));
    case CommandLine::Run:
        break;
    }
    const QString folderError = NamedFolderError(line.baseFolder);
    if (!folderError.isEmpty())
        return RefuseStart(argc, argv, folderError);
    // No box for this one: it would need the very window system that is not there.
    const QString windowSystemError = UnknownWindowSystemError(line);
    if (!windowSystemError.isEmpty()) {
        WarnOnTerminal(windowSystemError);
        return 2;
    }

    QuietTerminal();
    PrepareApplication();
    QApplication app(argc, argv);
    CloseOnTerminationSignals();
    InitApplication();

    const BaseChoice base = ChooseBaseFolder(RunningProgramPlaces(line.baseFolder));
    for (const QString &warning : base.warnings)
        WarnOnTerminal(warning);
    if (base.folder.isEmpty()) {
        WarnOnTerminal(base.error);
        return 2;
    }

    // One window per base: a copy of this user's that shows it already comes to the front.
    if (AskRunningCopyToShow(base.folder))
        return 0;

    TurnOffSandboxWhenRoot();
    Program program(base.folder);
    TfMain *window = program.mainWindow();
    window->show();
    if (!base.unavailableChoice.isEmpty())
        window->ShowChosenBaseUnavailable(base.unavailableChoice);
    if (TerminationRequested()) { // a signal came while the windows were made
        window->close();
        return 0;
    }
    return app.exec();
}
