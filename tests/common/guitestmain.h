#pragma once

#include "browser/program.h"

#include <QApplication>
#include <QTest>

// main() for window tests: the page view's scheme must be registered before the application
// object exists, as the program itself does it.
#define MOBIRUM_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        PrepareApplication();                                                                      \
        QApplication app(argc, argv);                                                              \
        InitApplication();                                                                         \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
