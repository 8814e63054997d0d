// A full or failing disk met through the windows: "Save File" and "Export CSV…" say
// the system's reason in a "Verimetra" box and in the status line and keep the old
// file; a recovery copy that cannot be written is said once, and its return too.
#include "FaultInjection.h"
#include "TestSupport.h"
#include "records/FileWriteChecks.h"

#include "records/RecoveryFile.h"
#include "session/RecoveryKeeper.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <optional>

using namespace verimetra;
using filechecks::readFile;
using filechecks::writeFile;
using namespace testsupport;

namespace {

QString status(Session& s)
{
    return child<QLabel>(s.window.get(), "lblStatus")->text();
}

// Notes every message box that is shown while it lives, and answers it with OK.
class BoxWatch : public QObject
{
public:
    BoxWatch() { qApp->installEventFilter(this); }
    ~BoxWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                seen.append(box->windowTitle() + QStringLiteral(": ") + box->text());
                QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
            }
        }
        return false;
    }

    QStringList seen;
};

} // namespace

class TestDiskFaultsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void failedWriteIsSaidAndKeepsTheOldFile_data();
    void failedWriteIsSaidAndKeepsTheOldFile();
    void recoveryCopyFailureIsSaidOnceAndItsReturnToo();
};

void TestDiskFaultsWindow::initTestCase()
{
    QVERIFY2(faults::available(), "libfiu's POSIX wrappers are not preloaded");
    QLoggingCategory::setFilterRules(QStringLiteral("verimetra.*.warning=false"));
}

void TestDiskFaultsWindow::failedWriteIsSaidAndKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("point");
    QTest::addColumn<int>("error");
    for (const char* button : {"cmdSave", "cmdExportCsv"}) {
        const QString file = QString::fromLatin1(button) == QLatin1String("cmdSave")
                                 ? QStringLiteral("table.txt")
                                 : QStringLiteral("table.csv");
        QTest::addRow("%s, disk full while writing", button)
            << QByteArray(button) << file << QByteArray(faults::Write) << ENOSPC;
        QTest::addRow("%s, disk failing at the sync", button)
            << QByteArray(button) << file << QByteArray(faults::Fsync) << EIO;
        QTest::addRow("%s, disk failing at the rename", button)
            << QByteArray(button) << file << QByteArray(faults::Rename) << EIO;
    }
}

void TestDiskFaultsWindow::failedWriteIsSaidAndKeepsTheOldFile()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, file);
    QFETCH(QByteArray, point);
    QFETCH(int, error);
    Session s;
    s.results().setRecords({{QStringLiteral("leaf 1"), 2.5}, {QStringLiteral("leaf 2"), 3.75}});
    s.results().markChanged();
    const QString path = s.dir.filePath(file);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("\"old\",1\r\n");
    }

    // The disk fails from the moment the name is chosen until the box is answered.
    auto fault = std::make_shared<std::optional<faults::Fault>>();
    auto seen = std::make_shared<SeenBox>();
    whenModal<QFileDialog>([path, point, error, fault, seen](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        whenModal<QMessageBox>([fault, seen](QMessageBox* box) {
            fault->reset();
            seen->seen = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        fault->emplace(point.constData(), error, 0);
        static_cast<QDialog*>(dialog)->accept();
    });
    click(s.window->dataWindow(), button.constData());
    fault->reset();

    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Verimetra"));
    QVERIFY2(seen->text.contains(qt_error_string(error)), qPrintable(seen->text));
    QVERIFY2(seen->text.contains(file), qPrintable(seen->text));
    QCOMPARE(status(s), QStringLiteral("Not saved to %1").arg(file));
    QCOMPARE(readFile(path), QByteArray("\"old\",1\r\n"));
    QCOMPARE(QDir(s.dir.path()).entryList(QDir::Files), QStringList{file});
    QVERIFY(s.results().hasUnsavedRows());
}

void TestDiskFaultsWindow::recoveryCopyFailureIsSaidOnceAndItsReturnToo()
{
    Session s;
    const QString folder = s.dir.filePath(QStringLiteral("recovery"));
    s.window->startRecovery(folder);
    s.results().record(QStringLiteral("first"), 1);

    // Every message box shown while this lives is noted and answered: a box comes up
    // (and is answered) before record() returns.
    BoxWatch boxes;
    std::optional<faults::Fault> fault;
    fault.emplace(faults::Rename, ENOSPC, 0);
    s.results().record(QStringLiteral("second"), 2);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY2(boxes.seen.first().startsWith(QStringLiteral("Verimetra: ")),
             qPrintable(boxes.seen.first()));
    QVERIFY2(boxes.seen.first().contains(qt_error_string(ENOSPC)), qPrintable(boxes.seen.first()));
    QCOMPARE(status(s), QStringLiteral("The recovery copy of the results table is not kept"));

    // More changes while the disk is full: tried each time, said no more.
    s.results().record(QStringLiteral("third"), 3);
    s.results().record(QStringLiteral("fourth"), 4);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(s.results().rowCount(), 4);

    fault.reset();
    s.results().record(QStringLiteral("fifth"), 5);
    QTRY_COMPARE(status(s), QStringLiteral("The recovery copy of the results table is kept again"));
    QCOMPARE(readRecoveryFile(readFile(s.window->recovery()->path())).value().rows.size(), 5);
}

QTEST_MAIN(TestDiskFaultsWindow)
#include "tst_diskfaultswindow.moc"
