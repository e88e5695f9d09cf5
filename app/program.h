#pragma once

#include "app/commandline.h"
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
// terminal; started from the desktop (no terminal takes the error output, a display is there),
// it is also shown in a box. Returns the exit status, 2.
int RefuseStart(int &argc, char **argv, const QString &message);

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

    BaseController FController;
    std::unique_ptr<TfMain> FMainWindow;
};
