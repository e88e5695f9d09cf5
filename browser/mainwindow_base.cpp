// The main window's base folder: its name in the caption, the message shown in the page's place
// when the folder holds no base, the ways to open another ("Открыть базу…", "Недавние базы", a
// folder dropped onto the window), and the way back to Windows: the check of the base and its
// copy for Windows.

#include "browser/mainwindow.h"

#include "browser/checkdialog.h"
#include "browser/mainactions.h"
#include "core/basecontroller.h"
#include "basefs/basefile.h"
#include "core/basefolder.h"
#include "towindows/windowscopy.h"
#include "widgets/filedialogs.h"
#include "widgets/messagebox.h"

#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>

namespace {

QString NoBaseMessage(const QString &folder)
{
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(folder)).toHtmlEscaped();
    return QStringLiteral(
               "<h3>Здесь нет базы знаний</h3>"
               "<p>В папке <b>%1</b> нет базы статей.</p>"
               "<p>База — это папка, в которой лежат:</p>"
               "<ul>"
               "<li><b>Category</b> — папка с файлами категорий;</li>"
               "<li><b>Articles</b> — папка со страницами статей, их картинками и файлом version.txt;</li>"
               "<li><b>conf.ini</b> — настройки (программа создаёт этот файл сама).</li>"
               "</ul>"
               "<p>Положите их в эту папку или выберите папку с базой: «База» → «Открыть базу…».</p>"
               "<p>Папку базы можно назвать и при запуске: <code>mobirum ПАПКА_БАЗЫ</code></p>")
        .arg(path);
}

// The base opened went away (a stick pulled): it is not reachable, which is not "no base here".
QString BaseGoneMessage(const QString &why)
{
    return QStringLiteral("<h3>База недоступна</h3><p>%1</p><p>Подключите диск или сетевую папку снова и "
                          "откройте базу ещё раз: «Сервис» → «Недавние базы».</p>")
        .arg(why.toHtmlEscaped());
}

QString FolderName(const QString &folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

QString AskForFolder(QWidget *owner, const QString &startFolder)
{
    return ChooseFolder(owner, QStringLiteral("Открыть базу"), startFolder);
}

// "/media/stick/База/" -> "База"; the root folder is named by its path; the user's own base,
// in a folder whose name ("base") the user never chose, is «Моя база».
QString BaseFolderName(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (clean == QDir::cleanPath(UserBaseFolder()))
        return QStringLiteral("Моя база");
    const QString name = QFileInfo(clean).fileName();
    return name.isEmpty() ? FolderName(clean) : name;
}

// The one local folder a drag brings, its name's bytes kept as they are; empty for anything
// else (files, several folders, text).
QString DraggedFolder(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return QString();
    const QByteArray path = QByteArray::fromPercentEncoding(data->urls().constFirst().path(QUrl::FullyEncoded).toLatin1());
    const QString folder = DecodePath(path);
    return IsFolder(folder) ? folder : QString();
}

// The base is only opened where it lies: a drop taken as a move would let the file manager
// remove the folder it believes moved.
bool AcceptWithoutMove(QDropEvent *drop)
{
    if (drop->possibleActions() & Qt::LinkAction)
        drop->setDropAction(Qt::LinkAction);
    else if (drop->possibleActions() & Qt::CopyAction)
        drop->setDropAction(Qt::CopyAction);
    else
        return false;
    drop->accept();
    return true;
}

} // namespace

QString TfMain::ProgramCaption()
{
    return QStringLiteral("Мобирум shell v1.07 final");
}

// Two copies of the program on two bases are told apart by the caption's end.
void TfMain::showBaseInCaption()
{
    setWindowTitle(ProgramCaption() + QStringLiteral(" — ") + BaseFolderName(programFolder()));
}

void TfMain::actOpenBaseExecute()
{
    if (isSearching())
        return; // the window stays as it is until the search has ended
    // Another base most likely lies beside this one.
    const QString start = QFileInfo(QDir::cleanPath(programFolder())).absolutePath();
    const QString folder = chooseBaseFolder ? chooseBaseFolder(start) : AskForFolder(this, start);
    if (!folder.isEmpty())
        OpenBase(folder);
}

void TfMain::actCheckBaseExecute()
{
    if (isSearching())
        return; // the search reads the pages a repair may rename
    if (!FCheck)
        FCheck = new TfCheck(FController, this);
    FCheck->FormShow();
    FCheck->exec();
    if (FCheck->repaired())
        FController->requestBase(programFolder()); // once this handler has returned
}

void TfMain::actWindowsCopyExecute()
{
    const QString base = QDir::cleanPath(programFolder());
    const QString suggested = QFileInfo(base).absolutePath() + QLatin1Char('/') + QFileInfo(base).fileName()
                              + QStringLiteral(" для Windows.zip");
    QString file = chooseCopyFile ? chooseCopyFile(suggested)
                                  : ChooseFileToSave(this, QStringLiteral("Сохранить копию для Windows"),
                                                                 suggested, QStringLiteral("Архив ZIP (*.zip)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".zip");
    const WindowsCopyCount count = FController->saveWindowsCopy(file);
    setStatusText(QStringLiteral("Копия базы для Windows сохранена: файлов %1, папок %2.").arg(count.files).arg(count.folders),
                  FolderName(file));
}

// The windows are made again on the new base, once this handler has returned; a choice that
// cannot be remembered is reported, and the base opens all the same. (The program puts the base
// first among the recent ones as it opens it.)
void TfMain::OpenBase(const QString &Folder)
{
    if (!LeaveUnfiledArticle())
        return;
    FController->requestBase(Folder);
    RememberBaseFolder(Folder);
}

// The base open now is ticked; one whose folder is not there now (a stick not plugged in) is
// greyed, and stays in the list for when it is back.
void TfMain::recentBasesShow()
{
    QMenu *menuRecentBases = FActions->menu(QStringLiteral("menuRecentBases"));
    menuRecentBases->clear();
    const QStringList folders = RecentBaseFolders();
    if (folders.isEmpty()) {
        menuRecentBases->addAction(QStringLiteral("(пусто)"))->setEnabled(false);
        return;
    }
    int number = 0;
    for (const QString &folder : folders) {
        const QString caption = QStringLiteral("&%1 %2").arg(++number).arg(
            FolderName(folder).replace(QLatin1Char('&'), QStringLiteral("&&")));
        QAction *action = menuRecentBases->addAction(caption);
        action->setObjectName(QStringLiteral("actRecentBase%1").arg(number));
        action->setData(folder);
        const bool open = QDir::cleanPath(folder) == QDir::cleanPath(programFolder());
        action->setCheckable(open);
        action->setChecked(open);
        action->setEnabled(open || HoldsBase(folder));
        connect(action, &QAction::triggered, this, [this, folder, open] {
            if (!open && !isSearching())
                Guarded(this, [this, &folder] { OpenBase(folder); });
        });
    }
}

bool TfMain::takeFolderDrop(QEvent *event)
{
    const QEvent::Type type = event->type();
    auto *drop = static_cast<QDropEvent *>(event);
    const QString folder = DraggedFolder(drop->mimeData());
    // The window stays as it is while a search runs, as for "Открыть базу…". (Anything else,
    // such as text dragged into the find field, is taken where it is dropped.)
    if (folder.isEmpty() || isSearching() || !AcceptWithoutMove(drop))
        return false;
    if (type == QEvent::Drop)
        Guarded(this, [this, &folder] { OpenBase(folder); });
    return true;
}

// The box does not wait: the window is usable behind it, and a test finds it among its children.
void TfMain::ShowChosenBaseUnavailable(const QString &Chosen)
{
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                QStringLiteral("Выбранная база «%1» недоступна. Открыта «%2».")
                                    .arg(FolderName(Chosen), FolderName(programFolder())),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("boxChosenBaseUnavailable"));
    box->setInformativeText(QStringLiteral("Выбор сохранён: когда папка снова будет на месте (например, "
                                           "вставлена флешка), она откроется при следующем запуске."));
    QPushButton *choose = box->addButton(QStringLiteral("&Выбрать базу…"), QMessageBox::ActionRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(choose, &QPushButton::clicked, this, [this] { Guarded(this, [this] { actOpenBaseExecute(); }); });
    box->open();
}

// While the folder holds no base, the page's place says so, and the tree and the drop-down stay
// empty instead of showing a category that is not there.
void TfMain::showBaseState()
{
    const bool noBase = !FController->holdsBase();
    const QString gone = noBase ? FController->whyBaseGone() : QString();
    FReader->showNoBase(!noBase ? QString() : gone.isEmpty() ? NoBaseMessage(programFolder()) : BaseGoneMessage(gone));
    if (noBase) {
        FSidebar->showNoBase();
        setStatusText(gone.isEmpty() ? QStringLiteral("Нет базы.") : QStringLiteral("База недоступна."));
    }
}
