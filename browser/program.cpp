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
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

void PrepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterPageScheme();
}

void InitApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Мобирум"));
    UseRussian();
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
}

void DestroyWindows()
{
    delete fMain; // the other three are its children
    fMain = nullptr;
    fAbout = nullptr;
    fSearch = nullptr;
    fAdd = nullptr;
}
