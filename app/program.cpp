#include "app/program.h"

#include "about/aboutdialog.h"
#include "authoring/editor.h"
#include "browser/mainwindow.h"
#include "resources/resources.h"
#include "search/searchdialog.h"
#include "basefs/basefile.h"
#include "core/basefolder.h"
#include "basefs/errors.h"
#include "widgets/messagebox.h"
#include "widgets/pagefiles.h"
#include "widgets/pageguard.h"
#include "widgets/themecolours.h"
#include "widgets/windowlook.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPluginLoader>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <functional>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGQUIT (Ctrl+\ in a terminal) too: ending at once would lose the category, the placement and
// the working folder.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The signal handler only writes to this socket; the application reads it in its event loop.
int gSignalSocket[2] = {-1, -1};
volatile std::sig_atomic_t gTerminationRequested = 0;
// What the running program does before its windows close for a signal.
std::function<void()> gBeforeSignalClose;

extern "C" void OnTerminationSignal(int signal)
{
    const int savedErrno = errno;
    gTerminationRequested = 1;
    const char byte = char(signal);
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
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

// A modal window (the editor, the search, About, a message box) is closed first, as its own
// close button would, then the main window as by "Выход".
void CloseAllWindows()
{
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<TfMain *>(window))
            window->close();
    }
}

void OnSignalSocketReadable()
{
    char bytes[64];
    while (::read(gSignalSocket[0], bytes, sizeof bytes) > 0) {
    }
    SetSignalHandler(SIG_DFL); // a second signal ends a close that hangs
    if (gBeforeSignalClose)
        gBeforeSignalClose();
    CloseAllWindows();
}

} // namespace

void WarnOnTerminal(const QString &text)
{
    std::fputs(QStringLiteral("mobirum: %1\n").arg(text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

namespace {

// Started from the desktop's menu or a file manager: the error output goes to no terminal, and
// a display is there for a box. A start on the offscreen platform has none to show it on.
bool StartedFromDesktop()
{
    if (::isatty(STDIN_FILENO) || ::isatty(STDOUT_FILENO) || ::isatty(STDERR_FILENO))
        return false;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

namespace {

// "xcb", "offscreen", "wayland-egl", …: the names the installed platform plugins answer to, read
// from their metadata without loading them.
QStringList PlatformPluginNames(const CommandLine &line)
{
    QStringList folders;
    if (!line.platformPluginPath.isEmpty())
        folders << line.platformPluginPath;
    const QString envFolders = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!envFolders.isEmpty())
        folders << envFolders.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &pluginFolder : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << pluginFolder + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");

    QStringList names;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList({QStringLiteral("*.so")}, QDir::Files)) {
            const QJsonObject metaData = QPluginLoader(dir.filePath(file)).metaData();
            for (const QJsonValue &key : metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray())
                names << key.toString().toLower();
        }
    }
    names.removeDuplicates();
    return names;
}

} // namespace

QString UnknownWindowSystemError(const CommandLine &line)
{
    const QString asked = line.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : line.platform;
    if (asked.isEmpty())
        return QString();
    const QStringList names = PlatformPluginNames(line);
    if (names.isEmpty())
        return QString(); // the plugins lie where this check does not look: let Qt judge
    // "wayland;xcb" asks for the first that works, "xcb:option=value" passes options to it
    QStringList unknown;
    for (const QString &choice : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = choice.section(QLatin1Char(':'), 0, 0).toLower();
        if (names.contains(name))
            return QString();
        unknown << choice.section(QLatin1Char(':'), 0, 0);
    }
    QStringList known = names;
    known.sort();
    return QStringLiteral("оконной системы «%1» нет; есть: %2").arg(unknown.join(QStringLiteral("», «")), known.join(QStringLiteral(", ")));
}

int RefuseStart(int &argc, char **argv, const QString &message)
{
    WarnOnTerminal(message);
    if (StartedFromDesktop()) {
        QApplication app(argc, argv);
        InitApplication();
        ShowFailure(nullptr, message);
    }
    return 2;
}

namespace {

QtMessageHandler gPreviousMessageHandler = nullptr;

// A session without XDG_RUNTIME_DIR (su, ssh, a container) makes Qt say at every start that it
// uses a folder of its own in its place: nothing the user can act on, and the working folder
// has a private place of its own then.
void DropRuntimeFolderNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    gPreviousMessageHandler(type, context, message);
}

} // namespace

void QuietTerminal()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    if (!gPreviousMessageHandler)
        gPreviousMessageHandler = qInstallMessageHandler(&DropRuntimeFolderNotice);
    // The engine's own log (its transient GPU and IPC complaints at start and close) only
    // fatal lines; whoever sets the engine's flags, to debug it, gets its whole log back.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
}

void TurnOffSandboxWhenRoot()
{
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
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto *qtTexts = new QTranslator(qApp);
    if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

} // namespace

namespace {

// Every window composes through the graphics path from its start. A window of the page view
// (the main window, the editor's preview) composes that way, and Qt 6.4 crashes flushing a
// window that was shown once the other way and met such a window afterwards: the editor shown
// again after its preview. The offscreen platform of the tests has no such path.
void ComposeEveryWindowThroughRhi()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qEnvironmentVariableIsSet("QT_WIDGETS_RHI") || platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return;
    qputenv("QT_WIDGETS_RHI", "1");
}

} // namespace

void PrepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ComposeEveryWindowThroughRhi();
    RegisterPageScheme();
    AddPageEngineSwitches();
}

void InitApplication()
{
    // The class of the windows under X (WM_CLASS), which the desktop entry's StartupWMClass
    // names, and which X wants in ASCII; what the user reads is ProgramTitle().
    QCoreApplication::setApplicationName(QStringLiteral("mobirum"));
    UseRussian();
    QGuiApplication::setDesktopFileName(QStringLiteral(MOBIRUM_DESKTOP_ID));
    // Qt's dialogs keep their state (the file dialog its last folders) with the program's own
    // settings, not in the ~/.config/QtProject.conf that every Qt program shares.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QFileInfo(UserSettingsFile()).path());
    QIcon icon;
    for (const QString &path : Res::programIconPaths())
        icon.addFile(path);
    QApplication::setWindowIcon(icon);
    RestyleOnPaletteChange();
}

void CloseOnTerminationSignals()
{
    if (gSignalSocket[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSocket) != 0) {
        WarnOnTerminal(QStringLiteral("сигналы завершения не перехватываются: %1")
                           .arg(SystemErrorText(errno)));
        return;
    }
    for (const int end : gSignalSocket)
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(gSignalSocket[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &OnSignalSocketReadable);
    SetSignalHandler(&OnTerminationSignal);
}

bool TerminationRequested()
{
    return gTerminationRequested != 0;
}

Program::Program(const QString &baseFolder) : FController(baseFolder)
{
    connect(&FController, &BaseController::baseRequested, this, [this](const QString &folder) {
        QTimer::singleShot(0, this, [this, folder] { switchBase(folder); });
    });
    gBeforeSignalClose = [this] { FController.endBySignal(); };
    connect(&FListener, &RunningCopyListener::showRequested, this, &Program::showMainWindow);
    createWindows();
}

// A later start on this base asked for it: the window it would have opened is this one.
void Program::showMainWindow()
{
    if (!FMainWindow)
        return;
    if (FMainWindow->isMinimized())
        FMainWindow->setWindowState(FMainWindow->windowState() & ~Qt::WindowMinimized);
    FMainWindow->show();
    FMainWindow->raise();
    FMainWindow->activateWindow();
}

// The windows go before the controller they were made on.
Program::~Program()
{
    gBeforeSignalClose = nullptr;
    FMainWindow.reset();
}

// The base is put first among the recent ones (a folder without a base is not one to go back
// to); a settings file that takes no writes costs only the list.
void Program::createWindows()
{
    if (FController.holdsBase()) {
        try {
            AddRecentBaseFolder(FController.folder());
        } catch (const StorageError &error) {
            WarnOnTerminal(error.message());
        }
    }
    FListener.listenFor(FController.folder());
    FMainWindow = std::make_unique<TfMain>(&FController);
    TfMain *main = FMainWindow.get();
    auto *about = new TfAbout(&FController, TfMain::ProgramCaption(), main);
    auto *search = new TfSearch(&FController, main);
    auto *editor = new TfAdd(&FController, main);
    main->setDialogs(about, search, editor);
}

void Program::switchBase(const QString &baseFolder)
{
    if (!FMainWindow)
        return;
    const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    FMainWindow->close();
    FMainWindow.reset();
    FController.open(baseFolder);
    createWindows();
    FMainWindow->show();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
}
