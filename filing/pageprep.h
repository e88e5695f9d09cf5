#pragma once

#include <QByteArray>
#include <QString>

// Article pages do not carry their stylesheet and header pictures: four lines of every page hold
// their addresses (PageAddressLines in format/pagetemplate.h), and before a page is shown they
// are pointed at the working folder.

enum class PagePreparation {
    Rewritten,       // the four addresses were written
    AlreadyPrepared, // the page pointed at this working folder already; nothing was written
    NotArticlePage,  // a picture, a hand-made page, a file outside the base: left as it is
    NotWritten,      // the page could not be written (a read-only base, a full disk, no
                     // permission): it stays as it was, and is shown from PreparedPageBytes
    NotThere,        // no file is there, or no regular one (a folder, a FIFO): the page view
                     // shows a page of its own that says so, and that is all the reader needs
};

// Points the page at address (a full local path) at workDir (with a trailing '/'), when it is
// an article page of the base: a file ending in ".html" (any letter case) under programFolder's
// "Articles/" laid out by the page template. Anything else is left untouched, without an error.
// The address is first taken to the file it means (BasePathResolver), which is then read and
// written under its own name.
// Throws StorageError naming the page, before anything is written, when a page of the base
// cannot be read or has fewer than 14 lines. Only the four lines change: every other
// byte stays as it was, line ends and whatever follows "</html>" (a NUL and more) included.
// The page is replaced atomically; when it
// cannot be written, nothing is reported: reading a page is no reason for an error box, and
// the page view shows it prepared in memory.
PagePreparation PreparePageFile(const QString &address, const QString &workDir,
                                const QString &programFolder);

// The bytes of the file at address as the page view shows them: an article page of the base
// with its four addresses pointed at workDir (also when the file on disk could not be
// rewritten), any other file as it is on disk. The address is taken to the file it means first,
// as by PreparePageFile. Throws StorageError naming the file when it is missing or not a regular
// file, or cannot be read.
QByteArray PreparedPageBytes(const QString &address, const QString &workDir,
                             const QString &programFolder);

// True for a file ending in ".html" (any letter case, as Windows takes it) inside programFolder's
// "Articles/" (as found on disk: "ARTICLES/" too), also after links are followed.
bool IsBasePage(const QString &address, const QString &programFolder);

// The working folder as the pages address it: its path with forward slashes, bytes outside
// plain ASCII (and characters a URL or an attribute cannot hold) percent-encoded, so that a
// code page 1251 page holds it unchanged and the page view reads it back exactly.
// "/run/user/1000/~mobirm.tmp00.dir/" stays as it is;
// "/home/ян/tmp/" -> "/home/%D1%8F%D0%BD/tmp/".
QByteArray WorkDirAddress(const QString &workDir);
