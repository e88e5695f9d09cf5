#include "authoring/umain.h"

#include "browser/unit1.h"

TfAdd *fAdd = nullptr;

TfAdd::TfAdd(const QString &programFolder, TfMain *mainWindow, QWidget *parent)
    : QDialog(parent), FProgramFolder(programFolder), FMain(mainWindow)
{
    setObjectName(QStringLiteral("fAdd"));
    setWindowTitle(QStringLiteral("Articles Generator"));
}
