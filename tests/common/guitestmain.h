#pragma once

#include "browser/program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// main() for window tests: the page view's scheme must be registered before the application
// object exists, as the program itself does it. Each test program gets a per-user runtime
// folder of its own, so test programs run side by side never share a working folder.
#define MOBIRUM_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QTemporaryDir runtime;                                                                     \
        if (!runtime.isValid())                                                                    \
            return 1;                                                                              \
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));                             \
        PrepareApplication();                                                                      \
        QApplication app(argc, argv);                                                              \
        InitApplication();                                                                         \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
