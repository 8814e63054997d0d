#include "core/FileReading.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verimetra {

namespace {

class ReadingText
{
    Q_DECLARE_TR_FUNCTIONS(FileReading)

public:
    static QString notAFile() { return tr("it is not a file"); }
};

// Closes the descriptor however the read ends.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

Result<QByteArray> readFileBytes(const QString& path, qint64 limit)
{
    Descriptor file;
    // Not blocking in open() on a pipe that no program writes.
    do {
        file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) {
        return failed(qt_error_string(errno));
    }
    struct stat status = {};
    if (::fstat(file.fd, &status) != 0) {
        return failed(qt_error_string(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return failed(ReadingText::notAFile());
    }
    const qint64 wanted = std::min<qint64>(std::max<qint64>(status.st_size, 0), limit) + 1;
    QByteArray bytes;
    bytes.resize(wanted);
    qint64 done = 0;
    // The file may have grown or shrunk since fstat(): read until its end or one
    // byte past the limit.
    while (done < limit + 1) {
        if (done == bytes.size()) {
            bytes.resize(std::min<qint64>(limit + 1, bytes.size() * 2));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(qt_error_string(errno));
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace verimetra
