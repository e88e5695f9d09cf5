/*
 * Sets up an «О программе...» dialog with its title, object name and stored program folder.
 */
#include "about/uabout.h"

TfAbout *fAbout = nullptr;

TfAbout::TfAbout(const QString &programFolder, const QString &mainCaption, QWidget *parent)
    : QDialog(parent), FProgramFolder(programFolder)
{
    Q_UNUSED(mainCaption);
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("О программе..."));
}
