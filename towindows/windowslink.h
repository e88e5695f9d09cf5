#pragma once

#include <QString>

// Pages made on Windows sometimes link their neighbours by the full path they had there:
// "file:///C:/Mobirum/Articles/Uhod/Kak.html" or "C:\Mobirum\Articles\Uhod\Kak.html". Here such
// a link names the page of this base that the part after "Articles" names.

struct WindowsLinkTarget
{
    bool isWindowsPath = false; // the link is a Windows path (a drive letter), with file: or not
    QString windowsPath;        // the path as Windows writes it: "C:\Mobirum\Articles\Uhod\Kak.html"
    QString page;               // the file of this base it names, as on disk; empty when none
    QString fragment;           // what followed '#', without it
};

// The link as the page holds it or as the page view gives it (percent-encoded, which is undone:
// the bytes UTF-8 or, failing that, code page 1251). A link that is no Windows path gives
// isWindowsPath false. Of its folders named "Articles" (any letter case), the last
// after which the rest names a file of programFolder's Articles/ wins, found the way the base
// finds its files (BasePathResolver). "file:///C:/Mobirum/Articles/Uhod/Kak%20dela.html#top"
// -> programFolder + "Articles/Uhod/Kak dela.html", fragment "top".
WindowsLinkTarget WindowsLinkInBase(const QString &programFolder, const QString &link);
