#pragma once

#include "app/program.h"
#include "common/standinopener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// main() for window tests, built as the program's own main() is: the page view's scheme is
// registered before the application object exists. Each test program gets a temporary folder,
// per-user runtime, settings, data, state and cache folders and a current folder of its own, so test
// programs run side by side never share a working folder or the reader's places, and no stray
// file makes the transliteration keep a name unconverted. The system's openers are stood in for
// (common/standinopener.h): no click of a test reaches a real browser or mail program.
// The web view's sandbox cannot run as root.
#define MOBIRUM_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QTemporaryDir scratch;                                                                     \
        if (!scratch.isValid())                                                                    \
            return 1;                                                                              \
        qputenv("TMPDIR", QFile::encodeName(scratch.path()));                                      \
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()));                             \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/config"))); \
        qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/data")));     \
        qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/cache")));   \
        qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.path() + QStringLiteral("/state")));   \
        const QString current = scratch.path() + QStringLiteral("/current");                       \
        QDir().mkpath(current);                                                                    \
        QDir::setCurrent(current);                                                                 \
        StandInOpener::Install(scratch.path() + QStringLiteral("/opener"));                        \
        if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))         \
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                           \
        PrepareApplication();                                                                      \
        QApplication app(argc, argv);                                                              \
        InitApplication();                                                                         \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
