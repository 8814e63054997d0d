#pragma once

#include "analysis/ColourRule.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace verimetra {

// The colours file: the examples taught in the window, for verimetra-batch. Text,
// one example a line after the first:
//     verimetra colours 1
//     leaf 122,30,75
//     not-leaf 200,205,90
// Blank lines are let be; anything else is an error, with its line.
inline constexpr qint64 MaxColourFileBytes = 64 * 1024;
inline constexpr int MaxColourExamples = 1000;

QByteArray writeColourFile(const ColourExamples& examples);
Result<ColourExamples> readColourFile(const QByteArray& bytes);

// The examples read from `path` with how the provenance names them: the file's
// path and its SHA-256.
struct ColourFileContents
{
    ColourExamples examples;
    QString source;
};
Result<ColourFileContents> loadColourFile(const QString& path);
// Written whole or not at all.
Outcome saveColourFile(const QString& path, const ColourExamples& examples);

} // namespace verimetra
