// A full disk or a failing one, injected call by call: every file the program
// writes ends up whole with its new content or keeps its old content byte for byte,
// and a failure is always said with the system's reason; a read that fails changes
// nothing and says why.
#include "FaultInjection.h"
#include "records/FileWriteChecks.h"

#include "core/AtomicFile.h"
#include "core/FileReading.h"
#include "imaging/ImageLoader.h"
#include "records/CsvFile.h"
#include "records/DataFile.h"
#include "records/RecoveryFile.h"
#include "session/MeasurementSession.h"
#include "session/RecoveryKeeper.h"
#include "session/ResultsModel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>

using namespace verimetra;
using filechecks::readFile;
using filechecks::writeFile;

namespace {

QList<ResultRecord> rows(int count, const QString& name)
{
    QList<ResultRecord> list;
    for (int i = 1; i <= count; ++i) {
        list.append(ResultRecord(QStringLiteral("%1 %2").arg(name).arg(i), i * 1.25));
    }
    return list;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// No call needs more tries than this: past it, the point is not where the test
// thinks it is.
constexpr int MostCalls = 64;

void addFaultRows(const QList<const char*>& points)
{
    QTest::addColumn<QByteArray>("point");
    QTest::addColumn<int>("error");
    for (const char* point : points) {
        for (const int error : {ENOSPC, EIO}) {
            QTest::addRow("%s %s", point, error == ENOSPC ? "ENOSPC" : "EIO")
                << QByteArray(point) << error;
        }
    }
}

const QList<const char*> WritePoints{faults::Open, faults::Write, faults::Fsync, faults::Close,
                                     faults::Rename};

} // namespace

class TestDiskFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void atomicFileIsWholeOrUntouched_data() { addFaultRows(WritePoints); }
    void atomicFileIsWholeOrUntouched();
    void tableFilesAreWholeOrUntouched_data();
    void tableFilesAreWholeOrUntouched();
    void recoveryCopyFailsOnceAndResumes_data() { addFaultRows(WritePoints); }
    void recoveryCopyFailsOnceAndResumes();

    void failedReadChangesNothing_data();
    void failedReadChangesNothing();
};

void TestDiskFaults::initTestCase()
{
    // Every failure is said to the caller; the log's copy of it is not needed here.
    QLoggingCategory::setFilterRules(QStringLiteral("verimetra.*.warning=false"));
    QVERIFY2(faults::available(), "libfiu's POSIX wrappers are not preloaded: no fault can be "
                                  "injected (install libfiu-dev, run through CTest)");
}

// The writer itself, over an old file and where there was none: for the nth call
// through the point, n = 1, 2, 3... until the write goes through untouched.
void TestDiskFaults::atomicFileIsWholeOrUntouched()
{
    QFETCH(QByteArray, point);
    QFETCH(int, error);
    const QByteArray oldBytes = "old,1\r\n";
    const QByteArray newBytes = QByteArray(100'000, 'n') + "\r\n";
    for (const bool existed : {true, false}) {
        bool passedThrough = false;
        for (int nth = 1; nth <= MostCalls && !passedThrough; ++nth) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("results.csv"));
            if (existed) {
                QVERIFY(writeFile(path, oldBytes));
            }
            Outcome saved = Done{};
            bool triggered = false;
            bool replaced = false;
            {
                const faults::Fault fault(point.constData(), error, nth);
                AtomicFile file(path);
                saved = file.open();
                if (saved.ok()) {
                    saved = file.write(newBytes.left(40'000));
                }
                if (saved.ok()) {
                    saved = file.write(newBytes.mid(40'000));
                }
                if (saved.ok()) {
                    saved = file.commit();
                }
                replaced = file.replaced();
                triggered = fault.triggered();
            }
            const QByteArray now = readFile(path);
            if (!triggered) {
                QVERIFY2(saved.ok(), qPrintable(saved.error()));
                QCOMPARE(now, newBytes);
                passedThrough = true;
            } else {
                QVERIFY2(!saved.ok(), qPrintable(QStringLiteral("call %1 failed unsaid").arg(nth)));
                QVERIFY2(saved.error().contains(qt_error_string(error)), qPrintable(saved.error()));
                QVERIFY2(saved.error().contains(path), qPrintable(saved.error()));
                // Only a failure after the rename leaves the new content, and says so.
                QCOMPARE(now, replaced  ? newBytes
                              : existed ? oldBytes
                                        : QByteArray("(cannot open)"));
            }
            // Nothing is left beside it.
            QCOMPARE(entriesOf(dir.path()), (existed || now == newBytes)
                                                ? QStringList{QStringLiteral("results.csv")}
                                                : QStringList{});
        }
        QVERIFY2(passedThrough, "the write never went through");
    }
}

void TestDiskFaults::tableFilesAreWholeOrUntouched_data()
{
    QTest::addColumn<QByteArray>("point");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("csv");
    for (const bool csv : {false, true}) {
        for (const char* point : WritePoints) {
            for (const int error : {ENOSPC, EIO}) {
                QTest::addRow("%s %s %s", csv ? "Export CSV" : "Save File", point,
                              error == ENOSPC ? "ENOSPC" : "EIO")
                    << QByteArray(point) << error << csv;
            }
        }
    }
}

// "Save File" and "Export CSV" over a table saved before: the old file or the new
// one, the failure said, and the table still unsaved after a failure.
void TestDiskFaults::tableFilesAreWholeOrUntouched()
{
    QFETCH(QByteArray, point);
    QFETCH(int, error);
    QFETCH(bool, csv);
    const QList<ResultRecord> oldRows = rows(3, QStringLiteral("old"));
    const QList<ResultRecord> newRows = rows(2000, QStringLiteral("leaf"));
    const QByteArray oldBytes = csv ? writeCsvFile(oldRows) : writeDataFile(oldRows);
    const QByteArray newBytes = csv ? writeCsvFile(newRows) : writeDataFile(newRows);
    bool passedThrough = false;
    for (int nth = 1; nth <= MostCalls && !passedThrough; ++nth) {
        QTemporaryDir dir;
        const QString path =
            dir.filePath(csv ? QStringLiteral("table.csv") : QStringLiteral("t.txt"));
        QVERIFY(writeFile(path, oldBytes));
        ResultsModel table;
        table.setUpTable();
        table.recordAll(newRows);
        Outcome saved = Done{};
        bool triggered = false;
        {
            const faults::Fault fault(point.constData(), error, nth);
            saved = csv ? table.exportCsv(path) : table.save(path);
            triggered = fault.triggered();
        }
        const QByteArray now = readFile(path);
        if (!triggered) {
            QVERIFY2(saved.ok(), qPrintable(saved.error()));
            QCOMPARE(now, newBytes);
            QVERIFY(!table.hasUnsavedRows());
            passedThrough = true;
            continue;
        }
        QVERIFY2(!saved.ok(), qPrintable(QStringLiteral("call %1 failed unsaid").arg(nth)));
        QVERIFY2(saved.error().contains(qt_error_string(error)), qPrintable(saved.error()));
        QVERIFY(table.hasUnsavedRows());
        QCOMPARE(table.records(), newRows);
        if (now == newBytes) {
            QVERIFY2(saved.error().contains(QStringLiteral("save it again")),
                     qPrintable(saved.error()));
        } else {
            QCOMPARE(now, oldBytes);
            QVERIFY2(saved.error().contains(QStringLiteral("left as it was")),
                     qPrintable(saved.error()));
        }
        QCOMPARE(entriesOf(dir.path()).size(), 1);
    }
    QVERIFY2(passedThrough, "the write never went through");
}

// The recovery copy: a write that fails keeps the table, is said once however many
// changes fail after it, is tried again at the next change, and its return is said.
void TestDiskFaults::recoveryCopyFailsOnceAndResumes()
{
    QFETCH(QByteArray, point);
    QFETCH(int, error);
    bool passedThrough = false;
    for (int nth = 1; nth <= MostCalls && !passedThrough; ++nth) {
        QTemporaryDir dir;
        ResultsModel table;
        table.setUpTable();
        RecoveryKeeper keeper(table, dir.path());
        QVERIFY(keeper.start().ok());
        table.recordAll(rows(5, QStringLiteral("first")));
        const QByteArray before = readFile(keeper.path());
        QSignalSpy failures(&keeper, &RecoveryKeeper::writeFailed);
        QSignalSpy resumed(&keeper, &RecoveryKeeper::writeResumed);
        bool triggered = false;
        {
            const faults::Fault fault(point.constData(), error, nth);
            table.record(QStringLiteral("second"), 2);
            triggered = fault.triggered();
        }
        QCOMPARE(table.rowCount(), 6); // the table never depends on its copy
        const Result<RecoveryCopy> copy = readRecoveryFile(readFile(keeper.path()));
        QVERIFY2(copy.ok(), qPrintable(copy.error())); // never a half copy
        if (!triggered) {
            QCOMPARE(failures.count(), 0);
            QCOMPARE(copy.value().rows.size(), 6);
            passedThrough = true;
            continue;
        }
        QCOMPARE(failures.count(), 1);
        QVERIFY2(failures[0][0].toString().contains(qt_error_string(error)),
                 qPrintable(failures[0][0].toString()));
        if (copy.value().rows.size() != 6) {
            QCOMPARE(readFile(keeper.path()), before);
        }
        // Every change tries again; a failing disk is said only once.
        {
            const faults::Fault fault(point.constData(), error, 0);
            table.record(QStringLiteral("third"), 3);
            table.record(QStringLiteral("fourth"), 4);
        }
        QCOMPARE(failures.count(), 1);
        QCOMPARE(resumed.count(), 0);
        table.record(QStringLiteral("fifth"), 5);
        QCOMPARE(resumed.count(), 1);
        QCOMPARE(readRecoveryFile(readFile(keeper.path())).value().rows, table.records());
        QCOMPARE(entriesOf(dir.path()).size(), 2); // the copy and its lock
        keeper.finish();
    }
    QVERIFY2(passedThrough, "the write never went through");
}

void TestDiskFaults::failedReadChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("point");
    for (const char* kind : {"results file", "CSV file", "recovery copy", "image"}) {
        for (const char* point : {faults::Open, faults::Read}) {
            QTest::addRow("%s %s", kind, point) << QString::fromLatin1(kind) << QByteArray(point);
        }
    }
}

// A read that fails at its first, second... call: the import leaves the table as it
// was, the recovery copy is not taken for rows, the picture open stays open, and
// the reason is the system's.
void TestDiskFaults::failedReadChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, point);
    QTemporaryDir dir;
    const QList<ResultRecord> fileRows = rows(3000, QStringLiteral("imported"));
    const QString path = dir.filePath(QStringLiteral("input"));
    if (kind == QLatin1String("results file")) {
        QVERIFY(writeFile(path, writeDataFile(fileRows)));
    } else if (kind == QLatin1String("CSV file")) {
        QVERIFY(writeFile(path, writeCsvFile(fileRows)));
    } else if (kind == QLatin1String("recovery copy")) {
        RecoveryCopy copy;
        copy.rows = fileRows;
        copy.unit = QStringLiteral("cm");
        copy.unsaved = true;
        copy.written = QDateTime::currentDateTime();
        QVERIFY(writeFile(path, writeRecoveryFile(copy)));
    } else {
        QImage picture(1200, 900, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(path, "PNG"));
    }

    bool passedThrough = false;
    for (int nth = 1; nth <= MostCalls && !passedThrough; ++nth) {
        ResultsModel table;
        table.setUpTable();
        table.recordAll(rows(2, QStringLiteral("kept")));
        MeasurementSession session;
        QImage before(40, 30, QImage::Format_RGB32);
        before.fill(Qt::gray);
        const QString first = dir.filePath(QStringLiteral("first.png"));
        QVERIFY(before.save(first, "PNG"));
        QVERIFY(session.open(first, 300).ok());

        QString error;
        bool triggered = false;
        {
            const faults::Fault fault(point.constData(), EIO, nth);
            if (kind == QLatin1String("image")) {
                const Outcome opened = session.open(path, 300);
                error = opened.ok() ? QString() : opened.error();
            } else {
                const Outcome imported = table.importFile(path);
                error = imported.ok() ? QString() : imported.error();
            }
            triggered = fault.triggered();
        }
        if (!triggered) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            passedThrough = true;
            continue;
        }
        QVERIFY2(error.contains(qt_error_string(EIO)), qPrintable(error));
        QCOMPARE(table.records(), rows(2, QStringLiteral("kept")));
        QCOMPARE(session.state().imageFileName, first);
    }
    QVERIFY2(passedThrough, "the read never went through");
}

QTEST_GUILESS_MAIN(TestDiskFaults)
#include "tst_diskfaults.moc"
