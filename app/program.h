#pragma once

#include "app/commandline.h"
#include "app/runningcopy.h"
#include "core/basecontroller.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TfMain;

// The program's start, shared by main() and the tests that build the whole program.

// A line "mobirum: <text>" on the terminal's error output.
void WarnOnTerminal(const QString &text);

// Before the application object exists: a start that cannot go on. The message goes to the
// terminal; started from the desktop (no terminal on any standard stream, a display is there),
// it is also shown in a box: a script or a terminal with its error output sent away gets no
// box to wait on. Returns the exit status, 2.
int RefuseStart(int &argc, char **argv, const QString &message);

// Before the application object exists: the window system the start asks for (-platform, else
// QT_QPA_PLATFORM) when no platform plugin of that name is installed, as a message; else empty.
// Qt would end the program with an abort on it.
QString UnknownWindowSystemError(const CommandLine &line);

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

// SIGTERM, SIGINT, SIGHUP and SIGQUIT close the program as "Выход" does: the main window's close
// remembers the category and the placement and removes the working folder. A second signal
// ends the program at once. Needs the application object.
void CloseOnTerminationSignals();
// True once such a signal has come; main() then closes a window that came up meanwhile.
bool TerminationRequested();

// The open base and the program's windows on it: the main window, which owns About, the search
// and the editor. "Открыть базу…" closes the windows as "Выход" does and makes them again on the
// other base, once the event handler that asked for it has returned.
class Program : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Program)

public:
    // Makes the main window, About, the search and the editor on the base in baseFolder, in this
    // order, each running its creation handler.
    explicit Program(const QString &baseFolder);
    ~Program() override;

    BaseController &controller() { return FController; }
    TfMain *mainWindow() const { return FMainWindow.get(); }

private:
    void createWindows();
    void switchBase(const QString &baseFolder);

    void showMainWindow();

    BaseController FController;
    RunningCopyListener FListener;
    std::unique_ptr<TfMain> FMainWindow;
};
