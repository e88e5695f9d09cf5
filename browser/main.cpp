/*
 * Runs the program from setup to exit code, destroying its windows while the QApplication still
 * exists.
 */
#include "browser/program.h"
#include "browser/unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    PrepareApplication();
    QApplication app(argc, argv);
    InitApplication();
    CreateWindows(RunningProgramFolder());
    fMain->show();
    const int exitCode = app.exec();
    DestroyWindows();
    return exitCode;
}
