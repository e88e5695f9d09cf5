#pragma once

#include <QString>
#include <QStringList>

// The working folder "~mobirm.tmp00.dir": it holds the page template, the stylesheet and the
// three header pictures while the program runs, and every article page points at it.
//
// It lives in a place only the user can enter: $XDG_RUNTIME_DIR when that is a folder of the
// user's own, otherwise the folder "mobirum-<uid>" (mode 0700) in the temporary folder. A shared
// temporary folder would let another user plant files or a link where the pages look; and
// anyone can make that name there first, so when it is not the user's own folder (another
// user's, a link, a file), the run makes a private folder "mobirum-<uid>-XXXXXX" of its own
// (mkdtemp), used until the program ends and removed with the working folder.

// The working folder's full path with a trailing '/', created (mode 0700) when missing.
// Throws StorageError when it, or the per-user folder above it, is a symbolic link, not a
// folder, belongs to another user, or cannot be created.
QString WorkDir();

// WorkDir() with the five page resource files written into it: always (at start, so that files
// of an older version are not used), or when one of them is missing (before a page is shown).
// Another copy of the program removes the folder when it closes, perhaps at this very moment;
// the folder is then made again, a few times, before the failure is reported.
QString WorkDirWithFreshResources();
QString WorkDirWithResources();

// The same path without creating anything, also when the folder is missing; for removing it
// at close, when there is nothing to create. Refuses a link or a stranger's folder the same way.
// Empty when the run has no working folder of its own to find (the usual name taken by another,
// and no private folder made): there is nothing to remove then.
QString ExistingWorkDir();

// The five files, in the order they are written and deleted:
// "template.html", "css.css", "bg_title.jpg", "bottom_line.jpg", "title.jpg".
QStringList PageResourceFileNames();

// Writes the five compiled-in resources byte for byte into workDir (atomically, each replacing
// any file of the name). Throws StorageError naming the file that could not be written.
void ExtractPageResourceFiles(const QString &workDir);

// True when all five files are in workDir with the size of their resource: a cheap check made
// before every page display, since a second copy of the program removes the folder on close.
bool PageResourcesPresent(const QString &workDir);

// Deletes the five files (a missing one is no error), then the folder itself (a missing folder
// is none either, nor an empty workDir), and the per-user folder in the temporary folder once
// nothing is left in it. A folder holding other files stays: a second copy of the program still
// running has written its files again, or they are not the program's. Throws StorageError when
// an emptied folder cannot be removed.
void DeletePageResourceFiles(const QString &workDir);

// The editor's staging folder of this running copy of the program, with a trailing '/':
// "~mobirum-article-<process id>" beside the working folder, created (mode 0700) when missing.
// Every running copy stages its article in a folder of its own and keeps it locked (flock)
// while it runs; a folder found under this process's id at the first call was left by a killed
// run that had the same id, and is emptied. Throws StorageError as WorkDir() does.
QString StagingDir();

// Removes the staging folders of copies that no longer run (a killed run leaves its folder).
// A folder whose process still runs, or that is locked, stays.
void RemoveStaleStagingDirs();

// Removes this copy's staging folder with everything in it, when the program ends, and the
// per-user folder in the temporary folder once nothing is left in it.
void RemoveOwnStagingDir();
