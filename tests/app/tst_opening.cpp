// Opening as desktop users expect: an image file given on the command line or
// dropped on the window opens as "Open Image file" opens it; --help and --version
// answer and end.

#include "TestSupport.h"
#include "app/CommandLine.h"
#include "app/StepFrame.h"

#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

using namespace verimetra;
using namespace testsupport;

namespace {

// Drags `urls` onto the main window and drops them there; whether the window took
// the drag.
bool dropOn(QWidget* window, const QList<QUrl>& urls)
{
    // A real drag delivers the enter event before the drop, so the drop is sent only if the window
    // accepted the enter. A refusal at either stage returns false.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

// exitCode stays -1 when the program does not finish within the wait, which tells a hang apart
// from any real exit code.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runProgram(const QStringList& arguments, bool withDisplay)
{
    QProcess program;
    // Removing DISPLAY and QT_QPA_PLATFORM leaves the program with no display to connect to, so
    // --help and --version must answer before any GUI platform is needed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!withDisplay) {
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VERIMETRA_PROGRAM), arguments);
    Run run;
    // Output is read even after a timeout, so a hung run still shows what it printed.
    if (program.waitForFinished(30000)) {
        run.exitCode = program.exitCode();
    }
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

} // namespace

class TestOpening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLineIsRead_data();
    void commandLineIsRead();
    void helpAndVersionAnswerWithoutADisplay();
    void unusableArgumentsAreSaid();
    void droppedImageOpens();
    void dropOfSeveralFilesIsRefused();
    void droppedFileThatIsNoImageIsSaid();
    void fittedAsQtScales_data();
    void fittedAsQtScales();
};

void TestOpening::commandLineIsRead_data()
{
    // The arguments include the program name first, as in argv. said is text that must appear in
    // the output, and end tells whether the program should stop after printing it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("end");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");

    const QString v = QStringLiteral("verimetra");
    QTest::newRow("nothing") << QStringList{v} << QString() << false << 0 << QString();
    QTest::newRow("a file") << QStringList{v, QStringLiteral("scan 1.jpg")}
                            << QStringLiteral("scan 1.jpg") << false << 0 << QString();
    // After "--", an argument that starts with a dash is taken as the file name, not as an option.
    QTest::newRow("a file after --")
        << QStringList{v, QStringLiteral("--"), QStringLiteral("-x.png")}
        << QStringLiteral("-x.png") << false << 0 << QString();
    QTest::newRow("help") << QStringList{v, QStringLiteral("--help")} << QString() << true << 0
                          << QStringLiteral("Usage: verimetra [FILE]");
    // A help option wins even when a file is also given; the file is then ignored.
    QTest::newRow("-h with a file") << QStringList{v, QStringLiteral("a.png"), QStringLiteral("-h")}
                                    << QString() << true << 0 << QStringLiteral("Usage:");
    QTest::newRow("version") << QStringList{v, QStringLiteral("--version")} << QString() << true
                             << 0 << QStringLiteral("Verimetra " VERIMETRA_VERSION "\n");
    QTest::newRow("-v") << QStringList{v, QStringLiteral("-v")} << QString() << true << 0
                        << QStringLiteral("Verimetra ");
    // Unknown options and more than one file both end the program with exit code 2.
    QTest::newRow("unknown option")
        << QStringList{v, QStringLiteral("--frobnicate")} << QString() << true << 2
        << QStringLiteral("unknown option \"--frobnicate\"");
    QTest::newRow("two files") << QStringList{v, QStringLiteral("a.png"), QStringLiteral("b.png")}
                               << QString() << true << 2 << QStringLiteral("one image file");
}

void TestOpening::commandLineIsRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(bool, end);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // readCommandLine is called directly, so these cases are checked without starting the program.
    const CommandLine line = readCommandLine(arguments);
    QCOMPARE(line.file, file);
    QCOMPARE(line.end, end);
    QCOMPARE(line.exitCode, exitCode);
    // An empty said is always contained, so rows that expect no output check only the other
    // fields.
    QVERIFY2(line.output.contains(said), qPrintable(line.output));
}

void TestOpening::helpAndVersionAnswerWithoutADisplay()
{
    const Run version = runProgram({QStringLiteral("--version")}, false);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QByteArray("Verimetra " VERIMETRA_VERSION "\n"));
    const Run help = runProgram({QStringLiteral("--help")}, false);
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: verimetra [FILE]\n"));
}

void TestOpening::unusableArgumentsAreSaid()
{
    // Run with a display, two files still end the program before any window opens: exit 2, nothing
    // on stdout, and the reason on stderr.
    const Run run = runProgram({QStringLiteral("a.png"), QStringLiteral("b.png")}, true);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("give one image file at the most"), run.err.constData());
}

void TestOpening::droppedImageOpens()
{
    Session s;
    const QString path = s.write(QStringLiteral("oak 3.png"), filled(40, 30, QColor(30, 90, 30)));
    QVERIFY(dropOn(s.window.get(), {QUrl::fromLocalFile(path)}));
    // QTRY_COMPARE keeps processing events until the title matches, so the open need not have
    // finished when the drop event returns.
    QTRY_COMPARE(s.state().imageFileTitle, QStringLiteral("oak 3.png"));
    QCOMPARE(s.text("txtLeafName"), QStringLiteral("oak 3"));
    QCOMPARE(s.state().imageCounter, 1);
    QVERIFY(child<StepFrame>(s.window.get(), "frameScale")->panelEnabled());

    // The same as the dialog: a second image takes the next slot.
    const QString second = s.write(QStringLiteral("oak 4.png"), filled(40, 30));
    // Opening through openImageFile after a drop counts on from the same image counter, 1 then 2.
    s.window->openImageFile(second);
    QCOMPARE(s.state().imageFileTitle, QStringLiteral("oak 4.png"));
    QCOMPARE(s.state().imageCounter, 2);
}

void TestOpening::dropOfSeveralFilesIsRefused()
{
    Session s;
    const QString a = s.write(QStringLiteral("a.png"), filled(10, 10));
    const QString b = s.write(QStringLiteral("b.png"), filled(10, 10));
    // Two files, or a URL that is not a local file, are refused at the enter event. processEvents
    // then lets any queued work run before the test checks that no image window appeared.
    QVERIFY(!dropOn(s.window.get(), {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    QVERIFY(!dropOn(s.window.get(), {QUrl(QStringLiteral("https://example.org/leaf.png"))}));
    QCoreApplication::processEvents();
    QVERIFY(!s.imageWindow());
    QVERIFY(s.text("txtLeafName").isEmpty());
}

void TestOpening::droppedFileThatIsNoImageIsSaid()
{
    Session s;
    const QString path = s.dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile notes(path);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture\n");
    }
    auto seen = std::make_shared<SeenBox>();
    answerBox(QMessageBox::Ok, seen);
    // A single local file is accepted as a drop even when it is not an image. The failure comes
    // later, in a message box naming the file, which QTRY_VERIFY waits for.
    QVERIFY(dropOn(s.window.get(), {QUrl::fromLocalFile(path)}));
    QTRY_VERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Verimetra"));
    QVERIFY2(seen->text.contains(QStringLiteral("notes.txt")), qPrintable(seen->text));
    QVERIFY(!s.imageWindow());
    QVERIFY(s.text("txtLeafName").isEmpty());
}

void TestOpening::fittedAsQtScales_data()
{
    QTest::addColumn<QString>("name");
    // size gives only the width-to-height ratio, and times gives the picture's height as a
    // multiple of the window's height.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("times"); // the picture's height in window heights

    // A JPEG is fitted while it is decoded; a PNG, and a picture no taller than the
    // window, after it is read. The window shows the same pixels either way: Qt's
    // smooth scaling of the picture.
    QTest::newRow("JPEG, 3.1 window heights") << QStringLiteral("a.jpg") << QSize(3, 2) << 3.1;
    QTest::newRow("JPEG, tall, 1.7 window heights")
        << QStringLiteral("b.jpg") << QSize(2, 3) << 1.7;
    QTest::newRow("JPEG, as high as the window") << QStringLiteral("c.jpg") << QSize(3, 2) << 1.0;
    QTest::newRow("JPEG, lower than the window") << QStringLiteral("d.jpg") << QSize(3, 2) << 0.6;
    QTest::newRow("PNG, 2.3 window heights") << QStringLiteral("e.png") << QSize(3, 2) << 2.3;
}

void TestOpening::fittedAsQtScales()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(double, times);

    Session s;
    const int height = s.clientHeight();
    // For example, a window height of 600 and times 3.1 give tall = 1860 and, with the 3:2 ratio,
    // a width of 1860*3/2 = 2790; the division truncates.
    const int tall = int(height * times);
    QImage image(tall * size.width() / size.height(), tall, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A pattern that changes from pixel to pixel makes any difference in the scaling
            // method show up in the exact image comparison. Writing QRgb values straight into scan
            // lines is valid for Format_RGB32.
            line[x] = qRgb((x * 7 + y * 3) & 255, (x * y) & 255, (x / 5 + y / 3) % 2 * 255);
        }
    }
    s.window->openImageFile(s.write(name, image));
    QCOMPARE(s.state().imageFileTitle, name);
    const QImage& loaded = s.window->session().loadedPicture();
    // The expected window size comes from computeFit with the image window's scale height and the
    // loaded size. When the fit equals the loaded size the picture must be shown unchanged;
    // otherwise it must be Qt's smooth scaling to exactly that size, ignoring the aspect ratio.
    const PictureFit fit = computeFit(s.imageWindow()->scaleHeight(), loaded.size());
    const QSize fitSize(int(fit.width), int(fit.height));
    QCOMPARE(s.picture().size(), fitSize);
    const QImage expected = fitSize == loaded.size() ? loaded
                                                     : loaded.scaled(fitSize, Qt::IgnoreAspectRatio,
                                                                     Qt::SmoothTransformation);
    QCOMPARE(s.picture(), expected);
}

// QTEST_MAIN supplies main. The moc include is needed for the Q_OBJECT class declared in this
// file.
QTEST_MAIN(TestOpening)
#include "tst_opening.moc"
