#pragma once

#include <QByteArray>
#include <QString>

// A base can come from anyone, and a symbolic link in it must not make the program write
// somewhere else; nor may a write land in a base that is no longer the one opened. Throws
// StorageError naming the file when the base in programFolder, opened, is not there as it was
// opened (basefs/baseidentity.h), or when path is not inside programFolder as CheckInsideFolder
// (basefs/basefile.h) tells.
// Every write into the base is checked this way: Category/<name>, Articles/<folder>/<page>,
// Articles/version.txt, conf.ini.
void CheckInsideBase(const QString &programFolder, const QString &path);

// CheckInsideBase, then WriteFileAtomic or CopyFileAtomic.
void WriteBaseFileAtomic(const QString &programFolder, const QString &path, const QByteArray &bytes);
void CopyBaseFileAtomic(const QString &programFolder, const QString &source, const QString &target);
