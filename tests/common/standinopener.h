#pragma once

#include <QString>
#include <QStringList>

// A stand-in for the system's openers, put in front of them on PATH for a whole test program:
// `xdg-open` and `xdg-email` (and $BROWSER) only note the address they were handed and answer
// with the exit status asked for, so that nothing a test clicks reaches a real browser, mail
// program or file manager, whether the machine has them or not.
class StandInOpener
{
public:
    // Installs the stand-ins under folder (made when missing) and puts them first on PATH.
    static void Install(const QString &folder);

    // The addresses handed over since the last clear(), one a call, oldest first.
    static QStringList Opened();
    static void Clear();
    // The exit status the next calls answer with: 0 a program was found, else none was.
    static void Answer(int exitStatus);
};
