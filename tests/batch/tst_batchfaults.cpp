// verimetra-batch on a full or failing disk, injected call by call into the
// command itself: its CSV file (-o) and its pictures for checking are whole with the
// new content or keep the old byte for byte, and every failure is said on standard
// error with the system's reason and exit status 1.
#include "FaultInjection.h"

#include "records/CsvFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace verimetra;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray err;
    int calls = 0;
    bool triggered = false;
};

// Runs the batch with the nth call through `point` failing with `error` (no fault
// with nth -1).
Run runBatch(const QStringList& arguments, const QString& folder, const char* point, int error,
             int nth)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    const QString countFile = QDir(folder).filePath(QStringLiteral("calls"));
    QFile::remove(countFile);
    if (nth >= 0) {
        const faults::ChildFault fault = faults::childFault(point, error, nth, countFile);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), fault.preload);
        environment.insert(QStringLiteral("VERIMETRA_FAULT"), fault.fault);
        environment.insert(QStringLiteral("VERIMETRA_FAULT_COUNT"), fault.countTo);
        process.setProcessEnvironment(environment);
    }
    process.start(QStringLiteral(VERIMETRA_BATCH), arguments);
    Run run;
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning("verimetra-batch did not end normally: %s", qPrintable(process.errorString()));
        return run;
    }
    run.exitCode = process.exitCode();
    run.err = process.readAllStandardError();
    QFile counted(countFile);
    if (counted.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = counted.readAll().trimmed().split(' ');
        run.calls = parts.value(0).toInt();
        run.triggered = parts.value(1) == "1";
    }
    return run;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(absent)");
}

// The scans a whole CSV file has rows for: every one, when the run went to its end.
QSet<QString> scansOf(const QByteArray& csv)
{
    QSet<QString> scans;
    const Result<QList<ResultRecord>> read = readCsvFile(csv);
    for (const ResultRecord& row : read.value()) {
        scans.insert(row.provenance.imageFile);
    }
    return scans;
}

// What a run measured, without the time of the measurement.
QStringList measured(const QByteArray& csv)
{
    const Result<QList<ResultRecord>> read = readCsvFile(csv);
    if (!read.ok()) {
        return {QStringLiteral("(not a whole CSV file: %1)").arg(read.error())};
    }
    QStringList rows;
    for (const ResultRecord& row : read.value()) {
        rows.append(QStringLiteral("%1 %2").arg(row.name).arg(row.area, 0, 'g', 17));
    }
    return rows;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

} // namespace

class TestBatchFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void wholeOrUntouched_data();
    void wholeOrUntouched();

private:
    QTemporaryDir m_dir;
    QStringList m_reference;
};

void TestBatchFaults::initTestCase()
{
    // Three small scans, a leaf or two each.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("in"))));
    for (int k = 1; k <= 3; ++k) {
        QImage scan(160, 120, QImage::Format_RGB32);
        scan.fill(Qt::white);
        QPainter painter(&scan);
        painter.fillRect(QRect(10, 10, 30 + 10 * k, 40), QColor(40, 110, 40));
        painter.fillRect(QRect(100, 60, 20, 20 + k), QColor(40, 110, 40));
        painter.end();
        QVERIFY(scan.save(m_dir.filePath(QStringLiteral("in/scan-%1.png").arg(k)), "PNG"));
    }
    const Run clean =
        runBatch({QStringLiteral("--pixels-per-unit"), QStringLiteral("10"), QStringLiteral("-q"),
                  QStringLiteral("-o"), QStringLiteral("reference.csv"), QStringLiteral("in")},
                 m_dir.path(), nullptr, 0, -1);
    QCOMPARE(clean.exitCode, 0);
    m_reference = measured(readAll(m_dir.filePath(QStringLiteral("reference.csv"))));
    QCOMPARE(m_reference.size(), 6);
}

void TestBatchFaults::wholeOrUntouched_data()
{
    QTest::addColumn<QByteArray>("point");
    QTest::addColumn<int>("error");
    // Only the writers write, sync and rename in this process: each of those calls
    // that fails must be said. Opening and closing go through the whole program
    // (its libraries, the pictures read): a failure there may be one that changes
    // nothing, but what is written is still whole.
    QTest::addColumn<bool>("onlyOurs");
    QTest::newRow("write ENOSPC") << QByteArray(faults::Write) << ENOSPC << true;
    QTest::newRow("write EIO") << QByteArray(faults::Write) << EIO << true;
    QTest::newRow("fsync EIO") << QByteArray(faults::Fsync) << EIO << true;
    QTest::newRow("fsync ENOSPC") << QByteArray(faults::Fsync) << ENOSPC << true;
    QTest::newRow("rename EIO") << QByteArray(faults::Rename) << EIO << true;
    QTest::newRow("rename ENOSPC") << QByteArray(faults::Rename) << ENOSPC << true;
    QTest::newRow("open ENOSPC") << QByteArray(faults::Open) << ENOSPC << false;
    QTest::newRow("close EIO") << QByteArray(faults::Close) << EIO << false;
}

// For n = 1, 2, 3...: the nth call through the point fails, until a run passes
// through without any failing.
void TestBatchFaults::wholeOrUntouched()
{
    QFETCH(QByteArray, point);
    QFETCH(int, error);
    QFETCH(bool, onlyOurs);
    const QByteArray oldCsv = "number,name\r\n1,old\r\n";
    const QByteArray reason = qt_error_string(error).toLocal8Bit();
    bool passedThrough = false;
    for (int nth = 1; nth <= 400 && !passedThrough; ++nth) {
        QDir(m_dir.filePath(QStringLiteral("out"))).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("out/checks"))));
        const QString csv = m_dir.filePath(QStringLiteral("out/leaves.csv"));
        {
            QFile old(csv);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(oldCsv);
        }
        const Run run = runBatch({QStringLiteral("--pixels-per-unit"), QStringLiteral("10"),
                                  QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("1"),
                                  QStringLiteral("-o"), QStringLiteral("out/leaves.csv"),
                                  QStringLiteral("--overlays"), QStringLiteral("out/checks"),
                                  QStringLiteral("in")},
                                 m_dir.path(), point.constData(), error, nth);
        const QString at =
            QStringLiteral("call %1: %2").arg(nth).arg(QString::fromLocal8Bit(run.err));
        QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(at));
        QVERIFY2(run.calls > 0, "the fault was not armed");
        if (!run.triggered) {
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(measured(readAll(csv)), m_reference);
            passedThrough = true;
        }
        if (run.exitCode == 0) {
            // A library that could not be opened may warn of it and change nothing.
            QVERIFY2(!onlyOurs || (!run.triggered && run.err.isEmpty()),
                     qPrintable(at + QStringLiteral(" failed unsaid")));
        } else {
            QVERIFY2(run.err.contains(reason), qPrintable(at));
        }
        // The CSV file: the old one byte for byte, or the new one whole.
        const QByteArray now = readAll(csv);
        if (now != oldCsv) {
            QCOMPARE(scansOf(now),
                     scansOf(readAll(m_dir.filePath(QStringLiteral("reference.csv")))));
        }
        if (run.exitCode == 0) {
            QCOMPARE(measured(now), m_reference);
        }
        // Each picture for checking is there whole or not at all, and nothing else.
        for (const QString& name : filesIn(m_dir.filePath(QStringLiteral("out/checks")))) {
            QVERIFY2(name.endsWith(QLatin1String(".png.png")), qPrintable(name));
            const QImage picture(m_dir.filePath(QStringLiteral("out/checks/") + name));
            QVERIFY2(picture.size() == QSize(160, 120),
                     qPrintable(at + QStringLiteral(" ") + name));
        }
        if (run.exitCode == 0) {
            QCOMPARE(filesIn(m_dir.filePath(QStringLiteral("out/checks"))).size(), 3);
        }
        QCOMPARE(filesIn(m_dir.filePath(QStringLiteral("out"))),
                 QStringList({QStringLiteral("checks"), QStringLiteral("leaves.csv")}));
    }
    QVERIFY2(passedThrough, "the run never went through");
}

QTEST_GUILESS_MAIN(TestBatchFaults)
#include "tst_batchfaults.moc"
