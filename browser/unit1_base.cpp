// The main window's base folder: the message shown in the page's place when the folder holds no
// base, and "Открыть базу…", which opens another one.

#include "browser/unit1.h"

#include "storage/basecontroller.h"
#include "storage/basefolder.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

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
               "<p>Положите их в эту папку или выберите папку с базой: «Сервис» → «Открыть базу…».</p>"
               "<p>Папку базы можно назвать и при запуске: <code>mobirum ПАПКА_БАЗЫ</code></p>")
        .arg(path);
}

QString FolderName(const QString &folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

QString AskForFolder(QWidget *owner, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(owner, QStringLiteral("Открыть базу"), startFolder);
}

} // namespace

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

// The windows are made again on the new base, once this handler has returned; a choice that
// cannot be remembered is reported, and the base opens all the same.
void TfMain::OpenBase(const QString &Folder)
{
    FController->requestBase(Folder);
    RememberBaseFolder(Folder);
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
    if (noBase && !lblNoBase) {
        lblNoBase = new QLabel(pnlText);
        lblNoBase->setObjectName(QStringLiteral("lblNoBase"));
        lblNoBase->setTextFormat(Qt::RichText);
        lblNoBase->setWordWrap(true);
        lblNoBase->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblNoBase->setMargin(12);
        lblNoBase->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lblNoBase->setAutoFillBackground(true);
        lblNoBase->setBackgroundRole(QPalette::Base);
        pnlText->layout()->addWidget(lblNoBase);
    }
    if (lblNoBase) {
        lblNoBase->setText(NoBaseMessage(programFolder()));
        lblNoBase->setVisible(noBase);
    }
    pageView->setVisible(!noBase);
    if (noBase) {
        tree->clear();
        cbSec->setEditText(QString());
        setStatusText(QStringLiteral("Нет базы."));
    }
}
