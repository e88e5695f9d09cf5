#pragma once

#include "basefs/codepage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Code page 1251 bytes of a Russian text written in this (UTF-8) source file.
inline QByteArray Cp1251(const char *utf8)
{
    return ToCp1251(QString::fromUtf8(utf8));
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
