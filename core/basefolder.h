#pragma once

#include "index/bodymatch.h"

#include <QString>
#include <QStringList>

class QSettings;

// Which folder the program opens as its base, and the user's own places for it.
//
// A base is a folder holding Category/, Articles/ and conf.ini. At start the folder named on the
// command line wins; then the one last chosen with "Открыть базу…"; then the program's own folder
// when it holds a base (a copy carried with its base); then the user's base folder
// ($XDG_DATA_HOME/mobirum/base), which the first start fills with the installed sample base.
// The installed data (share/mobirum/sample under the install prefix) never shares a folder with
// the user's base, whatever the prefix: installed under ~/.local, the two are siblings.

// True when folder holds a base: its Category/ or Articles/ folder, or its conf.ini (the
// program writes conf.ini itself, so a base may not have it yet).
bool HoldsBase(const QString &folder);

// The places the choice is made from; empty strings stand for "none".
struct BasePlaces
{
    QString argument;       // named on the command line, as typed (relative to the current folder)
    QString remembered;     // chosen with "Открыть базу…" in an earlier run
    QString programFolder;  // the folder of the program file
    QString userBaseFolder; // $XDG_DATA_HOME/mobirum/base
    QString oldUserBase;    // $XDG_DATA_HOME/mobirum, where earlier versions put the user's base
    QString sampleBase;     // the installed sample base
};

struct BaseChoice
{
    QString folder;       // absolute, with a trailing '/'; empty when the program cannot start
    QString error;        // why the program cannot start (a folder named that is not there)
    QStringList warnings; // for the terminal: no base in the folder, a sample that could not be copied
    // The folder chosen with "Открыть базу…" that is not there now (a stick not plugged in):
    // another base opens, and the choice stays remembered for when the folder is back.
    QString unavailableChoice;
};

BaseChoice ChooseBaseFolder(const BasePlaces &places);

// Why the folder named on the command line cannot be opened (it is not there, or not a folder);
// empty when it can, or when none is named.
QString NamedFolderError(const QString &argument);

// The places of the running program: its folder, the remembered choice, the user's base folder
// and the sample base installed with it (empty when there is none).
BasePlaces RunningProgramPlaces(const QString &argument);

// $XDG_DATA_HOME/mobirum/base/ (by default ~/.local/share/mobirum/base/).
QString UserBaseFolder();
// $XDG_DATA_HOME/mobirum/: the user's base of earlier versions, still opened when it holds one.
QString OldUserBaseFolder();
// $XDG_CONFIG_HOME/mobirum/mobirum.conf (by default ~/.config/mobirum/mobirum.conf): the
// user's own settings, kept out of every base.
QString UserSettingsFile();
// Writes settings (opened on UserSettingsFile()) to disk. Throws StorageError naming the file when
// it cannot be written.
void SaveUserSettings(QSettings &settings);

// The base folder chosen last with "Открыть базу…"; empty when none.
QString RememberedBaseFolder();
// Remembers folder for the next start. Throws StorageError when the settings cannot be written.
void RememberBaseFolder(const QString &folder);

// The switches of the results pane's search; letter case aside and the shown text when none
// were remembered. Remembering throws StorageError when the settings cannot be written.
SearchMode RememberedPaneSearchMode();
void RememberPaneSearchMode(const SearchMode &mode);

// The bases opened last, the latest first: at most five, absolute, each with a trailing '/'.
QStringList RecentBaseFolders();
// Puts folder first among the recent bases, the oldest beyond five dropping off. Throws
// StorageError when the settings cannot be written.
void AddRecentBaseFolder(const QString &folder);

// Copies the sample base into target, which must be missing or an empty folder. The copy is made
// beside target and renamed into place when complete, so a start cut short never leaves half a
// base. Throws StorageError naming what could not be copied; target is then left as it was.
void CopySampleBase(const QString &sampleBase, const QString &target);
