#pragma once

#include <QByteArray>
#include <QString>

// Bases go back and forth between this system and Windows (on FAT sticks too), so every name the
// editor gives a file of the base must be one Windows can hold. Names are code page 1251 bytes.

// Path lengths are counted as from a short install folder a user would choose.
inline constexpr char WindowsInstallFolder[] = "C:\\Mobirum\\";
// The longest full path of a file (the classic limit of 260 less its closing NUL) and of a folder.
constexpr int WindowsMaxFilePath = 259;
constexpr int WindowsMaxFolderPath = 248;

// name made into a name Windows can hold, for the names the program makes itself (page and
// picture files, article folders): each of < > : " / \ | ? * and each control character becomes
// '_', trailing dots and spaces go, and a reserved device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, CONIN$, CONOUT$, in any letter case, with or without an extension) gets a '_' after
// it. "Zaryadka_5/10_V" -> "Zaryadka_5_10_V"; "Itogi." -> "Itogi"; "con.txt" -> "con_.txt".
// A name of nothing but dots and spaces comes back empty.
QByteArray WindowsSafeName(const QByteArray &name);

// Why Windows cannot hold name as it is, in Russian ("в нём есть знак «?»"), or an empty string:
// for names that are themselves what the user sees, such as a category's file name.
QString WindowsNameFault(const QByteArray &name);
// The same for a name as text: characters code page 1251 lacks are no fault of their own.
QString WindowsNameFault(const QString &name);

// True when the file (or, with isFolder, the folder) a stored path names ("Articles\\Uhod\\a.html",
// relative to the program folder) stays within Windows' path limit under WindowsInstallFolder.
bool FitsWindowsPath(const QByteArray &storedPath, bool isFolder = false);

// "Kak.html", 2 -> "Kak_2.html"; "li-ion.jpg", 3 -> "li-ion_3.jpg"; "photo", 2 -> "photo_2".
QByteArray NumberedName(const QByteArray &fileName, int number);
