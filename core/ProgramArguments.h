#pragma once

#include <QString>
#include <QStringList>

namespace verimetra {

// A program's arguments, its name first, read before any application object exists
// (so that --help and --version answer without a display), in the locale's encoding
// as the system gives them.
inline QStringList programArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

} // namespace verimetra
