#pragma once

#include <QByteArray>
#include <QtEndian>

// Pages name their pictures as progressive JPEGs. The first start-of-frame marker tells the kind:
// 0xFFC2 progressive, 0xFFC0 / 0xFFC1 sequential; the segments before it are skipped by length.
inline bool isProgressiveJpeg(const QByteArray &data)
{
    for (qsizetype i = 2; i + 3 < data.size();) {
        if (static_cast<uchar>(data[i]) != 0xFF)
            return false;
        const uchar marker = static_cast<uchar>(data[i + 1]);
        if (marker == 0xC2)
            return true;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xDA)
            return false;
        i += 2 + qFromBigEndian<quint16>(data.constData() + i + 2);
    }
    return false;
}
