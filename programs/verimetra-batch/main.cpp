// verimetra-batch: every leaf of every image file, measured as "Each leaf" measures
// it, as CSV rows. Runs without any display. See batchUsageText() and the README.

#include "batch/BatchOptions.h"
#include "batch/BatchRun.h"
#include "core/ProgramArguments.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    const verimetra::Result<verimetra::BatchOptions> parsed =
        verimetra::parseBatchArguments(verimetra::programArguments(argc, argv));
    if (!parsed.ok()) {
        std::fprintf(stderr, "verimetra-batch: %s\n\n%s", parsed.error().toLocal8Bit().constData(),
                     verimetra::batchUsageText().toLocal8Bit().constData());
        return 2;
    }
    const verimetra::BatchOptions& options = parsed.value();
    if (options.action == verimetra::BatchOptions::Action::Help) {
        std::fputs(verimetra::batchUsageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.action == verimetra::BatchOptions::Action::Version) {
        std::fputs(verimetra::batchVersionText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The image format plugins are found through the application; no display is used.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("verimetra-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VERIMETRA_VERSION));
    return verimetra::BatchRun(options).exec();
}
