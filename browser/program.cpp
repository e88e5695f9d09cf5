/*
 * Starts, closes and rebuilds the whole program: reads the command line, sets up Qt and the web
 * engine, creates the four windows and turns termination signals into an ordinary close. The steps
 * are cut by when they must run: QuietTerminal and PrepareApplication before the application
 * object, InitApplication and CloseOnTerminationSignals after it, since they hang objects on qApp.
 * A signal travels from OnTerminationSignal as one byte through gSignalSocket to a notifier, whose
 * slot closes the windows from the event loop, where Qt calls are allowed. The windows live in the
 * globals fMain, fAbout, fSearch and fAdd, which SwitchBaseFolder replaces as a set.
 */
#include "browser/program.h"

#include "about/uabout.h"
#include "authoring/umain.h"
#include "browser/pageguard.h"
#include "browser/pageview.h"
#include "browser/unit1.h"
#include "resources/resources.h"
#include "search/usearch.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signal handler only writes to this socket; the application reads it in its event loop.
int gSignalSocket[2] = {-1, -1};
// Written inside the signal handler, so it has the one plain integer type the language lets a
// handler store to.
volatile std::sig_atomic_t gTerminationRequested = 0;

extern "C" void OnTerminationSignal(int signal)
{
    // write() may change errno, and the code the signal interrupted may be just about to read it.
    const int savedErrno = errno;
    gTerminationRequested = 1;
    const char byte = char(signal);
    // The result is dropped on purpose: if the socket is full, unread bytes already wait in it and
    // the event loop will wake anyway.
    [[maybe_unused]] const ssize_t written = ::write(gSignalSocket[1], &byte, 1);
    errno = savedErrno;
}

// A signal the program was started with ignored (SIGHUP under nohup) stays ignored.
void SetSignalHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kTerminationSignals) {
        struct sigaction previous = {};
        // The present action is asked for first, without changing it, so that an ignored signal
        // can be passed over.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

// A modal window (the editor, the search, About, a message box) is closed first, as its own
// close button would, then the main window as by "Выход".
void CloseAllWindows()
{
    // Windows may be stacked, so each round takes the topmost modal one. The limit of 16 rounds
    // keeps a window that will not go away from holding the loop for good.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        modal->close();
        // A window that refused to close is hidden, which ends its modal state and lets the next
        // round reach the one beneath it.
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
    if (fMain)
        fMain->close();
}

void OnSignalSocketReadable()
{
    char bytes[64];
    // Empties the socket, or the notifier would fire again for the same bytes. The loop ends
    // because the socket is non-blocking: read() returns -1 once nothing is left.
    while (::read(gSignalSocket[0], bytes, sizeof bytes) > 0) {
    }
    SetSignalHandler(SIG_DFL); // a second signal ends a close that hangs
    CloseAllWindows();
}

} // namespace

// Help wins over everything, as it returns at once; version wins over errors, so "-v -x" still
// prints the version. Of several errors the first is kept: "-x a b" complains of -x, not of the
// two folders. After "--" a name may begin with '-', and a lone "-" counts as a folder.
CommandLine ParseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    QStringList folders;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
            return {CommandLine::Help, QString(), QString()};
        } else if (!optionsEnded && (argument == QLatin1String("-v") || argument == QLatin1String("--version"))) {
            line.request = CommandLine::Version;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            if (line.error.isEmpty())
                line.error = QStringLiteral("неизвестный параметр %1").arg(argument);
        } else {
            folders << argument;
        }
    }
    if (line.request == CommandLine::Version)
        return line;
    if (line.error.isEmpty() && folders.size() > 1)
        line.error = QStringLiteral("можно назвать только одну папку базы, а названо %1").arg(folders.size());
    if (!line.error.isEmpty()) {
        line.request = CommandLine::Wrong;
        return line;
    }
    // value(0) gives an empty string when no folder was named, where folders[0] would be out of
    // range.
    line.baseFolder = folders.value(0);
    return line;
}

QString HelpText()
{
    return QStringLiteral(
        "Использование: mobirum [ПАПКА_БАЗЫ]\n"
        "Мобирум: справочник и редактор базы статей о мобильных телефонах.\n"
        "\n"
        "ПАПКА_БАЗЫ  папка базы, в которой лежат Category/, Articles/ и conf.ini.\n"
        "            Без неё открывается база в папке программы, если она там есть;\n"
        "            иначе папка, выбранная раньше в меню «Сервис» → «Открыть базу…»;\n"
        "            иначе $XDG_DATA_HOME/mobirum (~/.local/share/mobirum),\n"
        "            которую первый запуск заполняет образцом базы.\n"
        "\n"
        "  -h, --help     показать эту справку и выйти\n"
        "  -v, --version  показать версию и выйти\n"
        "\n"
        "Выбранная папка базы запоминается в $XDG_CONFIG_HOME/mobirum/mobirum.conf.\n");
}

QString VersionText()
{
    return QStringLiteral("mobirum " MOBIRUM_VERSION "\n");
}

void WarnOnTerminal(const QString &text)
{
    std::fputs(QStringLiteral("mobirum: %1\n").arg(text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void QuietTerminal()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    // The engine's own log (its transient GPU and IPC complaints at start and close) only
    // fatal lines; whoever sets the engine's flags, to debug it, gets its whole log back.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
}

void TurnOffSandboxWhenRoot()
{
    // The effective user counts, so a program raised to root by its file mode is included. A
    // variable that is already set, whatever its value, is left alone and nothing is printed.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        WarnOnTerminal(QStringLiteral("запущен от имени root: песочница веб-движка под root не работает "
                                      "и отключена; запускайте программу от имени обычного пользователя"));
    }
}

namespace {

// The program speaks Russian, and so do Qt's own dialogs and buttons and the web engine's
// messages: the engine takes its language from the default locale when it starts.
void UseRussian()
{
    // Must come before the load below: QLocale() there means the default locale set here.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto *qtTexts = new QTranslator(qApp);
    if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

} // namespace

void PrepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterPageScheme();
    AddPageEngineSwitches();
}

void InitApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Мобирум"));
    UseRussian();
    QGuiApplication::setDesktopFileName(QStringLiteral(MOBIRUM_DESKTOP_ID));
    QApplication::setWindowIcon(QIcon(Res::MainIcon));
}

void CloseOnTerminationSignals()
{
    // Makes a second call harmless: the descriptor stays -1 until the socket pair has been
    // created.
    if (gSignalSocket[0] >= 0)
        return;
    // Without the pair no handler is installed, and the signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0) {
        WarnOnTerminal(QStringLiteral("сигналы завершения не перехватываются: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // Both ends are non-blocking: the reading end so that the emptying loop can finish, the
    // writing end so that the handler cannot stall the program on a full socket.
    for (const int end : gSignalSocket)
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(gSignalSocket[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &OnSignalSocketReadable);
    // Installed last, when the socket and its notifier are ready to take the first signal.
    SetSignalHandler(&OnTerminationSignal);
}

bool TerminationRequested()
{
    return gTerminationRequested != 0;
}

// fMain comes first: the other three take it as an argument, and fAbout also copies its window
// title.
void CreateWindows(const QString &baseFolder)
{
    fMain = new TfMain(baseFolder);
    fAbout = new TfAbout(baseFolder, fMain->windowTitle(), fMain);
    fSearch = new TfSearch(fMain, fMain);
    fAdd = new TfAdd(baseFolder, fMain, fMain);
    QObject::connect(fAdd, &TfAdd::BaseVersionStamped, fAbout, &TfAbout::ReadBaseVersion);
}

void DestroyWindows()
{
    delete fMain; // the other three are its children
    fMain = nullptr;
    fAbout = nullptr;
    fSearch = nullptr;
    fAdd = nullptr;
}

void SwitchBaseFolder(const QString &baseFolder)
{
    // The caller is usually a handler of a window about to be deleted, so the work waits for the
    // event loop. baseFolder is copied into the lambda because the caller's string may die with
    // that window.
    QTimer::singleShot(0, qApp, [baseFolder] {
        // The windows may have been destroyed before the event loop got here.
        if (!fMain)
            return;
        const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
        // Otherwise closing the last window could quit the application before the new ones exist.
        // The old setting returns once the new main window is shown.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // Deleting the window would send it no close event, so its closing work is asked for
        // first.
        fMain->close();
        DestroyWindows();
        CreateWindows(baseFolder);
        fMain->show();
        QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
    });
}
