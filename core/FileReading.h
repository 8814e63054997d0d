#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace verimetra {

// The bytes of the regular file at `path`, at most `limit` + 1 of them (so that the
// caller can tell a file over its limit), read with every call checked: a read
// error anywhere in the file fails the whole read. The reason is the system's own
// ("Input/output error"); the caller says which file and what it was for. A pipe
// or a device is refused without waiting on it.
Result<QByteArray> readFileBytes(const QString& path, qint64 limit);

} // namespace verimetra
