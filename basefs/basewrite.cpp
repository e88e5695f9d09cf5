/*
 * Puts one check in front of atomic writes into the base, so a refusal throws before the target is
 * touched.
 */
#include "basefs/basewrite.h"

#include "basefs/basefile.h"
#include "basefs/baseidentity.h"

void CheckInsideBase(const QString &programFolder, const QString &path)
{
    VerifyOpenedBase(programFolder);
    CheckInsideFolder(programFolder, path);
}

void WriteBaseFileAtomic(const QString &programFolder, const QString &path, const QByteArray &bytes)
{
    CheckInsideBase(programFolder, path);
    WriteFileAtomic(path, bytes);
}

void CopyBaseFileAtomic(const QString &programFolder, const QString &source, const QString &target)
{
    // Only target is checked; source is just read and may lie outside the base.
    CheckInsideBase(programFolder, target);
    CopyFileAtomic(source, target);
}
