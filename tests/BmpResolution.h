#pragma once

// Test files without a recorded resolution: Qt writes one into every BMP (its pixels
// per metre), so a BMP that records none is made by clearing it.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

// Clears the pixels per metre across and down (bytes 38 to 45) of the BMP at `path`.
inline bool clearBmpResolution(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(38) && file.write(QByteArray(8, '\0')) == 8;
}

} // namespace testsupport
