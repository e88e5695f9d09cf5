#pragma once

#include "browser/unit1.h"
#include "storage/basecontroller.h"
#include "widgets/messagebox.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

// Window tests reach the controls as the user sees them: by their object names.

// The control of window named name; a test naming one the window does not have stops here.
template <typename T>
T *Child(const QObject &window, const char *name)
{
    T *child = window.findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("%s has no %s named %s", qPrintable(window.objectName()), T::staticMetaObject.className(), name);
    return child;
}

// The main window on the base in folder, with the controller it is made on (no dialogs: the
// program's start makes those, see Program).
struct MainWindowOn
{
    explicit MainWindowOn(const QString &folder) : controller(folder), window(&controller) {}

    BaseController controller;
    TfMain window;
};

// Starts a search of the whole base and waits for its end; false when it did not end in time.
inline bool SearchAndWait(TfMain &window, const QString &phrase)
{
    window.SearchBase(phrase);
    return QTest::qWaitFor([&window] { return !window.isSearching(); }, 60000);
}

// Every message box's text goes to messages instead of a box popping up (SetMessageSink({}) ends it).
inline void CollectMessages(QStringList &messages)
{
    SetMessageSink([&messages](const ShownMessage &shown) { messages << shown.text; });
}
