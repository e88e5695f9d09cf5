#pragma once

#include <QString>

// The program's start, shared by main() and the tests that build the whole program.

// Before the application object exists: the page view's URL scheme and GL sharing.
void PrepareApplication();

// Right after the application object exists: its title "Мобирум" and its icon.
void InitApplication();

// The folder of the running program file, with a trailing '/'.
QString RunningProgramFolder();

// Creates fMain, fAbout, fSearch and fAdd in this order, each running its creation handler.
void CreateWindows(const QString &programFolder);
void DestroyWindows();
