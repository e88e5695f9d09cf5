#include "browser/program.h"

#include "about/uabout.h"
#include "authoring/umain.h"
#include "browser/pageview.h"
#include "browser/unit1.h"
#include "resources/resources.h"
#include "search/usearch.h"
#include "storage/basepath.h"

#include <QApplication>
#include <QIcon>

void PrepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterPageScheme();
}

void InitApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Мобирум"));
    QApplication::setWindowIcon(QIcon(Res::MainIcon));
}

QString RunningProgramFolder()
{
    return WithTrailingSlash(QCoreApplication::applicationDirPath());
}

void CreateWindows(const QString &programFolder)
{
    fMain = new TfMain(programFolder);
    fAbout = new TfAbout(programFolder, fMain->windowTitle(), fMain);
    fSearch = new TfSearch(fMain, fMain);
    fAdd = new TfAdd(programFolder, fMain, fMain);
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
