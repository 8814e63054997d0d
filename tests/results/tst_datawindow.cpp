// The results window's file buttons driven offscreen: saving and importing through
// the shared dialog, failures that change nothing, and the quit question's warning.

#include "TestSupport.h"
#include "records/RecoveryFile.h"
#include "session/RecoveryKeeper.h"

#include <QDir>
#include <QFile>

using namespace verimetra;
using namespace testsupport;

namespace {

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing or
// unreadable file never compares equal to expected content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes the bytes exactly as given, with no text-mode newline translation, so the "\r\n" endings
// in the tests reach the file unchanged. QVERIFY returns only from this helper, so a failed open
// does not stop the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// While it lives, answers the modal boxes and file dialogs the program shows and
// records what they were: the message boxes in turn with `answers` (No once they are
// used up), every file dialog with `file` (cancelled when empty). Each answer is
// given inside the box's own event loop, once the box is shown, and nothing is left
// waiting for a box that never comes.
class ModalWatch : public QObject
{
public:
    // The filter is installed on the application object, so it sees the Show events of every
    // widget, including boxes and dialogs that a button click opens modally.
    ModalWatch(QList<QMessageBox::StandardButton> answers, QString file)
        : m_answers(std::move(answers)), m_file(std::move(file))
    {
        qApp->installEventFilter(this);
    }
    // Removing the filter here means a watcher that has gone out of scope answers nothing that a
    // later step shows.
    ~ModalWatch() override { qApp->removeEventFilter(this); }

    // One entry per message box, in the order the boxes were shown.
    QList<SeenBox> boxes;
    int fileDialogs = 0;

protected:
    // Only Show events matter. The filter always returns false, so each box still receives its
    // Show event and opens normally.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) {
            return false;
        }
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            // The default button is read before the answer is given, so a test can check which
            // button Enter would press.
            boxes.append({true, box->windowTitle(), box->text(), box->icon(),
                          box->standardButton(box->defaultButton())});
            // Answers are taken from the front, one per box shown.
            const QMessageBox::StandardButton answer =
                m_answers.isEmpty() ? QMessageBox::No : m_answers.takeFirst();
            // The queued call runs on the next pass of the event loop, after the Show event has
            // been handled and the box is running.
            QMetaObject::invokeMethod(
                box,
                [box, answer] {
                    // If the box has no button for the answer, it is rejected rather than left
                    // open.
                    if (QAbstractButton* button = box->button(answer)) {
                        button->click();
                    } else {
                        box->reject();
                    }
                },
                Qt::QueuedConnection);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
            ++fileDialogs;
            // The name is copied so the queued lambda holds its own value and never refers back to
            // the watcher.
            const QString file = m_file;
            QMetaObject::invokeMethod(
                dialog,
                [dialog, file] {
                    if (file.isEmpty()) {
                        dialog->reject();
                        return;
                    }
                    // The selection in the list is cleared so that only the name typed into the
                    // line edit is accepted.
                    if (auto* list =
                            dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
                        list->clearSelection();
                    }
                    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
                    static_cast<QDialog*>(dialog)->accept();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QList<QMessageBox::StandardButton> m_answers;
    QString m_file;
};

// Records `count` rows through the real steps: an all-black picture measured and
// "Record Value" pressed, `count` times.
void recordRows(Session& s, int count)
{
    // The picture is opened and the scale set only on the first call. Later calls reuse the open
    // picture and keep adding rows.
    if (!s.imageWindow()) {
        s.open(s.write(QStringLiteral("leaf.png"), filled(20, 20, Qt::black)));
        s.setScale(10);
    }
    // Each pass adds one row. With a count of zero, no row is recorded, but the picture is still
    // opened.
    for (int i = 0; i < count; ++i) {
        s.press("cmdConvert");
        s.press("cmdMeasure");
        s.press("cmdDataOK");
    }
}

} // namespace

// Each test builds its own Session. init fixes a US English locale so numbers in the grid show a
// period, and cleanup restores the C locale.
class TestDataWindow : public QObject
{
    Q_OBJECT

private:
    // Puts rows straight into the table, as recordings would.
    static void fill(Session& s, const QList<ResultRecord>& rows)
    {
        // markChanged makes these rows count as unsaved, as recorded rows do. The quit question
        // later reports them, for example as "2 rows".
        s.results().setRecords(rows);
        s.results().markChanged();
    }
    static void save(Session& s, const QString& path)
    {
        // The dialog's answer has to be scheduled before the click, because the dialog opens
        // modally inside that click.
        chooseFile(path);
        click(s.window->dataWindow(), "cmdSave");
    }
    // Unsaved rows are let go first (the question has tests of its own); `problem`,
    // when given, receives the message box that may follow, answered with OK.
    static void import(Session& s, const QString& path, std::shared_ptr<SeenBox> problem = {})
    {
        // The discard question comes before the file dialog, so its answer is scheduled first, and
        // the answer to a problem box is chained after it.
        letUnsavedRowsGo(s, [problem] {
            if (problem) {
                answerBox(QMessageBox::Ok, problem);
            }
        });
        chooseFile(path);
        click(s.window->dataWindow(), "cmdImport");
    }
    // With unsaved rows, answers the question whether to discard them with Yes, then
    // runs `next` (the answers to boxes that can only come after it); without, `next`
    // at once.
    static void letUnsavedRowsGo(
        Session& s, std::function<void()> next = [] {})
    {
        // Without unsaved rows, no question appears, so no handler is scheduled for one.
        if (!s.results().hasUnsavedRows()) {
            next();
            return;
        }
        whenModal<QMessageBox>([next](QMessageBox* box) {
            // The text check makes sure the answer goes to the discard question and not to some
            // other box.
            QVERIFY2(box->text().contains(QStringLiteral("Discard")), qPrintable(box->text()));
            box->button(QMessageBox::Yes)->click();
            next();
        });
    }
    static void clearData(Session& s)
    {
        letUnsavedRowsGo(s);
        click(s.window->dataWindow(), "cmdClear");
    }
    static QString askedQuestion(Session& s)
    {
        // The answer No keeps the program running, so the quit question can be read and the test
        // can go on.
        auto seen = std::make_shared<SeenBox>();
        answerBox(QMessageBox::No, seen);
        s.press("cmdEnd");
        return seen->text;
    }

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void saveThenImportGivesTheSameTable();
    void commaLocaleInTheGridPeriodInTheFile();
    void importReplacesTheRows();
    void emptyTableAndEmptyFile();
    void badRecordChangesNothing();
    void unreadableFileChangesNothing();
    void cancelledDialogChangesNothing();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void dialogOffersTheNameChosenLast();
    void manyRowsRoundTrip();
    void windows1252NamesKeepTheirAccents();
    void quitWarnsAboutUnsavedRows();
    void importAndClearAskBeforeDiscardingUnsavedRows_data();
    void importAndClearAskBeforeDiscardingUnsavedRows();
    void hostileFilesLoadOrAreRefused_data();
    void hostileFilesLoadOrAreRefused();
};

void TestDataWindow::saveThenImportGivesTheSameTable()
{
    Session s;
    // The names cover a comma, embedded quotes, a line break and a non-ASCII letter. The first
    // area shows 15 significant digits at work: it is written as 3.57.
    const QList<ResultRecord> rows{{QStringLiteral("leaf, upper"), 3.5700000000000003},
                                   {QStringLiteral("say \"hi\""), 0.125},
                                   {QStringLiteral("two\nlines"), 1e-7},
                                   {QStringLiteral("ä"), 12345.678}};
    fill(s, rows);
    const QString path = s.dir.filePath(QStringLiteral("results.txt"));
    save(s, path);
    QCOMPARE(readAll(path), writeDataFile(rows));
    // Names are always quoted and inner quotes are doubled; each record ends in "\r\n".
    QVERIFY(readAll(path).startsWith("\"leaf, upper\",3.57\r\n\"say \"\"hi\"\"\",0.125\r\n"));

    // No discard answer is needed here, because the save left no unsaved rows.
    click(s.window->dataWindow(), "cmdClear");
    // One grid row means the header row alone.
    QCOMPARE(s.grid()->rows(), 1);
    import(s, path);
    QCOMPARE(s.results().rowCount(), 4);
    // The grid holds the header plus one row per record: 4 + 1 = 5.
    QCOMPARE(s.grid()->rows(), 5);
    // Reading the rows leaves the grid's current cell where it was.
    s.grid()->setRow(2);
    s.grid()->setCol(0);
    const QList<ResultRecord> back = s.window->dataWindow()->records();
    QCOMPARE(s.grid()->row(), 2);
    QCOMPARE(s.grid()->col(), 0);
    QCOMPARE(back.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(back[i].name, rows[i].name);
        // Column 0 holds the 1-based row number.
        QCOMPARE(s.cell(i + 1, 0), QString::number(i + 1));
    }
    QCOMPARE(back[0].area, 3.57); // the file keeps 15 significant digits
    QCOMPARE(back[2].area, 1e-7);
    QCOMPARE(s.cell(2, 1), QStringLiteral("say \"hi\""));
    // The grid shows the area 1e-7 in column 2 as "1E-07".
    QCOMPARE(s.cell(3, 2), QStringLiteral("1E-07"));
}

void TestDataWindow::commaLocaleInTheGridPeriodInTheFile()
{
    // This runs after init, so the German locale replaces the US one for this test only.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Session s;
    const QString path = s.dir.filePath(QStringLiteral("de.txt"));
    writeFile(path, "\"Blatt 1\",2.5\r\n\"Blatt 2\",1234.75\r\n");
    import(s, path);
    // The grid shows the locale's decimal comma, while the saved file at the end still uses
    // periods.
    QCOMPARE(s.cell(1, 2), QStringLiteral("2,5"));
    QCOMPARE(s.cell(2, 2), QStringLiteral("1234,75"));
    const QString again = s.dir.filePath(QStringLiteral("again.txt"));
    save(s, again);
    QCOMPARE(readAll(again), QByteArray("\"Blatt 1\",2.5\r\n\"Blatt 2\",1234.75\r\n"));
}

void TestDataWindow::importReplacesTheRows()
{
    Session s;
    // Five unsaved rows exist before the import, and all five are replaced by the file's three.
    fill(s, {{QStringLiteral("a"), 1},
             {QStringLiteral("b"), 2},
             {QStringLiteral("c"), 3},
             {QStringLiteral("d"), 4},
             {QStringLiteral("e"), 5}});
    const QString path = s.dir.filePath(QStringLiteral("three.txt"));
    // Older files: no leading zero, a blank after the comma, an unquoted name, a
    // trailing empty line.
    writeFile(path, "\"x\",.5\r\n\"y\", -1.5E-05\r\nz,1E+20\r\n\r\n");
    import(s, path);
    QCOMPARE(s.results().rowCount(), 3);
    // Three records plus the header row: 4.
    QCOMPARE(s.grid()->rows(), 4);
    QCOMPARE(s.cell(3, 1), QStringLiteral("z"));
    QCOMPARE(s.window->dataWindow()->records().at(1).area, -1.5e-05);
    QCOMPARE(s.window->dataWindow()->records().at(2).area, 1e20);
}

void TestDataWindow::emptyTableAndEmptyFile()
{
    Session s;
    const QString path = s.dir.filePath(QStringLiteral("empty.txt"));
    // An empty table still saves: the file exists with zero bytes.
    save(s, path);
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
    fill(s, {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    import(s, path);
    // Importing the empty file leaves no rows, just the header, whose column 1 reads "File name".
    QCOMPARE(s.results().rowCount(), 0);
    QCOMPARE(s.grid()->rows(), 1);
    QCOMPARE(s.cell(0, 1), QStringLiteral("File name"));
}

void TestDataWindow::badRecordChangesNothing()
{
    Session s;
    fill(s, {{QStringLiteral("kept"), 7}});
    const QString path = s.dir.filePath(QStringLiteral("damaged.txt"));
    // The third record's area is the word "two". The message has to name the file and record 3,
    // and no record is taken from the file.
    writeFile(path, "\"a\",1\r\n\"b\",2\r\n\"c\",two\r\n\"d\",4\r\n");
    auto seen = std::make_shared<SeenBox>();
    import(s, path, seen);
    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Verimetra"));
    QVERIFY2(seen->text.contains(QStringLiteral("damaged.txt")), qPrintable(seen->text));
    QVERIFY2(seen->text.contains(QStringLiteral("3")), qPrintable(seen->text));
    QCOMPARE(s.results().rowCount(), 1);
    QCOMPARE(s.cell(1, 1), QStringLiteral("kept"));
    // The one kept row plus the header row.
    QCOMPARE(s.grid()->rows(), 2);
}

void TestDataWindow::unreadableFileChangesNothing()
{
    Session s;
    fill(s, {{QStringLiteral("kept"), 7}});
    const QString folder = s.dir.filePath(QStringLiteral("results.txt"));
    // A folder takes the place of the file, so opening it for reading fails.
    QVERIFY(QDir().mkdir(folder));
    auto seen = std::make_shared<SeenBox>();
    letUnsavedRowsGo(s, [seen] { answerBox(QMessageBox::Ok, seen); });
    // The dialog will not pick a folder as a file; the program is asked directly.
    whenModal<QFileDialog>([folder](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(folder);
        // Calling done(Accepted) goes around QFileDialog's accept checks, which would not let a
        // folder be chosen.
        QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
    });
    click(s.window->dataWindow(), "cmdImport");
    QCOMPARE(s.results().rowCount(), 1);
    QCOMPARE(s.cell(1, 1), QStringLiteral("kept"));
}

void TestDataWindow::cancelledDialogChangesNothing()
{
    Session s;
    fill(s, {{QStringLiteral("kept"), 7}});
    letUnsavedRowsGo(s);
    // An empty choice cancels the dialog. Cancelling both import and save leaves the row, and no
    // file is created in the folder.
    chooseFile(QString());
    click(s.window->dataWindow(), "cmdImport");
    chooseFile(QString());
    click(s.window->dataWindow(), "cmdSave");
    QCOMPARE(s.results().rowCount(), 1);
    QCOMPARE(QDir(s.dir.path()).entryList(QDir::Files).size(), 0);
}

void TestDataWindow::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("target");
    // "folder" is made a directory below; "missing" is never created, so its path cannot be
    // written.
    QTest::newRow("a folder of that name") << "folder";
    QTest::newRow("a folder that does not exist") << "missing/results.txt";
}

void TestDataWindow::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, target);
    Session s;
    QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("folder")));
    const QString old = s.dir.filePath(QStringLiteral("old.txt"));
    writeFile(old, "\"old\",1\r\n");
    fill(s, {{QStringLiteral("new"), 2}});
    const QString path = s.dir.filePath(target);
    auto seen = std::make_shared<SeenBox>();
    // The OK answer is scheduled only once the file dialog is up, so it goes to the error box that
    // follows the failed save.
    whenModal<QFileDialog>([path, seen](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        answerBox(QMessageBox::Ok, seen);
        QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
    });
    click(s.window->dataWindow(), "cmdSave");
    QVERIFY(seen->seen);
    // The message names the target: "folder" or "results.txt".
    QVERIFY2(seen->text.contains(QFileInfo(target).fileName()), qPrintable(seen->text));
    // The unrelated old file keeps its bytes.
    QCOMPARE(readAll(old), QByteArray("\"old\",1\r\n"));
    QVERIFY(QFileInfo(s.dir.filePath(QStringLiteral("folder"))).isDir());
    // The table still counts as unsaved.
    QVERIFY(askedQuestion(s).contains(QStringLiteral("unsaved")));
}

void TestDataWindow::dialogOffersTheNameChosenLast()
{
    Session s;
    const QString path = s.dir.filePath(QStringLiteral("season.txt"));
    save(s, path);
    auto offered = std::make_shared<QString>();
    // The cancelled dialog still reports the name it offered. No discard question comes first,
    // because the save left nothing unsaved.
    chooseFile(QString(), offered);
    click(s.window->dataWindow(), "cmdImport");
    QCOMPARE(*offered, path);
    // A name typed without ".txt" is used as typed.
    const QString bare = s.dir.filePath(QStringLiteral("plain"));
    // The name has no extension, and the file is written under that exact name.
    save(s, bare);
    QVERIFY(QFile::exists(bare));
    QVERIFY(!QFile::exists(bare + QStringLiteral(".txt")));
}

void TestDataWindow::manyRowsRoundTrip()
{
    Session s;
    QList<ResultRecord> rows;
    // Areas of the form i*0.25+0.5 are exact in binary, so the round trip can be compared for
    // equality.
    for (int i = 0; i < 5000; ++i) {
        rows.append({QStringLiteral("leaf %1").arg(i), i * 0.25 + 0.5});
    }
    fill(s, rows);
    const QString path = s.dir.filePath(QStringLiteral("big.txt"));
    save(s, path);
    // No question is asked here, because all 5000 rows were just saved.
    click(s.window->dataWindow(), "cmdClear");
    import(s, path);
    QCOMPARE(s.results().rowCount(), 5000);
    QCOMPARE(s.window->dataWindow()->records(), rows);
    // The last row's number is 5000.
    QCOMPARE(s.cell(5000, 0), QStringLiteral("5000"));
}

void TestDataWindow::windows1252NamesKeepTheirAccents()
{
    Session s;
    const QString path = s.dir.filePath(QStringLiteral("old-windows.txt"));
    // These bytes are not UTF-8. The expected cells show they must be read as Windows-1252,
    // keeping the accents.
    writeFile(path, "\"Feuille \xE9t\xE9\",1.25\r\n\"H\xF6he\",2\r\n");
    import(s, path);
    QCOMPARE(s.cell(1, 1), QStringLiteral("Feuille été"));
    QCOMPARE(s.cell(2, 1), QStringLiteral("Höhe"));
}

void TestDataWindow::quitWarnsAboutUnsavedRows()
{
    Session s;
    // With no rows at all, the plain question is asked.
    QCOMPARE(askedQuestion(s), QStringLiteral("Sure you want to quit?"));

    // A real recording.
    s.open(s.write(QStringLiteral("leaf.png"), filled(20, 20, Qt::black)));
    s.setScale(10);
    s.press("cmdConvert");
    s.press("cmdMeasure");
    // A measurement that has not been recorded adds no row, so no warning appears yet.
    QCOMPARE(askedQuestion(s), QStringLiteral("Sure you want to quit?"));
    s.press("cmdDataOK");
    // After "Record Value", exactly one unsaved row exists, and the warning says "1 row".
    const QString warned = askedQuestion(s);
    QVERIFY(warned.startsWith(QStringLiteral("Sure you want to quit?")));
    QVERIFY2(warned.contains(QStringLiteral("unsaved")) && warned.contains(QStringLiteral("1 row")),
             qPrintable(warned));

    const QString path = s.dir.filePath(QStringLiteral("saved.txt"));
    save(s, path);
    // The save clears the unsaved state.
    QCOMPARE(askedQuestion(s), QStringLiteral("Sure you want to quit?"));

    fill(s, {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    QVERIFY(askedQuestion(s).contains(QStringLiteral("2 rows")));
    import(s, path);
    QCOMPARE(askedQuestion(s), QStringLiteral("Sure you want to quit?"));

    fill(s, {{QStringLiteral("a"), 1}});
    // Clearing answers the discard question and then leaves nothing to warn about.
    clearData(s);
    QCOMPARE(askedQuestion(s), QStringLiteral("Sure you want to quit?"));
}

void TestDataWindow::importAndClearAskBeforeDiscardingUnsavedRows_data()
{
    QTest::addColumn<QString>("button"); // "cmdImport" or "cmdClear"
    QTest::addColumn<int>("saved");      // rows recorded, then saved to a file
    QTest::addColumn<int>("recorded");   // rows recorded after them, never saved
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("question"); // empty: none is asked

    const auto yes = QMessageBox::Yes;
    const auto no = QMessageBox::No;
    const QString import = QStringLiteral("cmdImport");
    const QString clear = QStringLiteral("cmdClear");
    const QString importing =
        QStringLiteral("Importing a data file replaces every row of the results table.\n\n");
    const QString clearing = QStringLiteral("Clear Data empties the results table.\n\n");
    const QString three = QStringLiteral("Discard the table's 3 unsaved rows?");
    const QString one = QStringLiteral("Discard the table's 1 unsaved row?");

    QTest::newRow("import, 3 unsaved, No") << import << 0 << 3 << no << importing + three;
    QTest::newRow("import, 3 unsaved, Yes") << import << 0 << 3 << yes << importing + three;
    QTest::newRow("import, 1 unsaved of 3, Yes") << import << 2 << 1 << yes << importing + one;
    QTest::newRow("import, all saved") << import << 2 << 0 << yes << QString();
    QTest::newRow("import, empty table") << import << 0 << 0 << yes << QString();
    QTest::newRow("clear, 3 unsaved, No") << clear << 0 << 3 << no << clearing + three;
    QTest::newRow("clear, 3 unsaved, Yes") << clear << 0 << 3 << yes << clearing + three;
    QTest::newRow("clear, 1 unsaved of 3, No") << clear << 2 << 1 << no << clearing + one;
    QTest::newRow("clear, all saved") << clear << 2 << 0 << yes << QString();
    QTest::newRow("clear, empty table") << clear << 0 << 0 << yes << QString();
}

// The rows recorded and not saved are let go only when the user says so; No changes
// nothing, the recovery copy of the rows included; without unsaved rows nothing is
// asked, as before.
void TestDataWindow::importAndClearAskBeforeDiscardingUnsavedRows()
{
    QFETCH(QString, button);
    QFETCH(int, saved);
    QFETCH(int, recorded);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, question);
    const bool importing = button == QLatin1String("cmdImport");

    Session s;
    // The recovery copy is kept in its own folder inside the test directory; its path is read once
    // and checked throughout.
    s.window->startRecovery(s.dir.filePath(QStringLiteral("recovery")));
    const QString copy = s.window->recovery()->path();
    // With a count of zero this still opens the picture, so the later recordRows calls find it
    // open.
    recordRows(s, saved);
    if (saved > 0) {
        // The save happens only when rows were recorded, so the first `saved` rows stop counting
        // as unsaved.
        save(s, s.dir.filePath(QStringLiteral("saved.txt")));
    }
    recordRows(s, recorded);
    const QList<ResultRecord> before = s.results().records();
    QCOMPARE(before.size(), saved + recorded);
    QCOMPARE(s.results().unsavedRowCount(), recorded);
    // The recovery copy exists only while there are unsaved rows.
    QCOMPARE(QFile::exists(copy), recorded > 0);
    const QString other = s.dir.filePath(QStringLiteral("other.txt"));
    writeFile(other, "\"x\",1.5\r\n\"y\",2.5\r\n");

    const bool asked = !question.isEmpty();
    // The rows go either when nothing is asked or when the answer is Yes.
    const bool goes = !asked || answer == QMessageBox::Yes;
    {
        // Scoped, so the watcher stops answering before the checks and the recording that follow.
        // The file "other" answers only the import's dialog.
        ModalWatch watch({answer}, other);
        click(s.window->dataWindow(), qPrintable(button));
        QCOMPARE(watch.boxes.size(), asked ? 1 : 0);
        if (asked) {
            const SeenBox& box = watch.boxes.first();
            QCOMPARE(box.title, QStringLiteral("Verimetra"));
            QCOMPARE(box.text, question);
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.defaultButton, QMessageBox::No); // Enter keeps the rows
        }
        // Asked before the file is chosen: No shows no file dialog.
        QCOMPARE(watch.fileDialogs, importing && goes ? 1 : 0);
    }

    // On No, the rows, their unsaved count and the recovery copy must all stay.
    if (!goes) {
        QCOMPARE(s.results().records(), before);
        // The grid keeps the header plus every row.
        QCOMPARE(s.grid()->rows(), int(before.size()) + 1);
        QCOMPARE(s.results().unsavedRowCount(), recorded);
        QVERIFY(QFile::exists(copy));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The copy must still parse and hold exactly the rows the table had.
        const Result<RecoveryCopy> kept = readRecoveryFile(file.readAll());
        QVERIFY(kept.ok());
        QCOMPARE(kept.value().rows, before);
        return;
    }
    // As it always was: the file's rows in place of the table's, or no rows.
    if (importing) {
        // The two rows of "other.txt" replace the table's rows.
        QCOMPARE(s.results().rowCount(), 2);
        QCOMPARE(s.cell(1, 1), QStringLiteral("x"));
        QCOMPARE(s.cell(2, 1), QStringLiteral("y"));
    } else {
        QCOMPARE(s.results().rowCount(), 0);
        QCOMPARE(s.grid()->rows(), 1);
        QCOMPARE(s.cell(0, 1), QStringLiteral("File name"));
    }
    QVERIFY(!s.results().hasUnsavedRows());
    // With the unsaved rows gone, the recovery copy is deleted.
    QVERIFY(!QFile::exists(copy));
    // The next row recorded is the only unsaved one.
    recordRows(s, 1);
    // Only the row recorded after the import or clear is unsaved; the replaced rows are not
    // counted.
    QCOMPARE(s.results().unsavedRowCount(), 1);
}

void TestDataWindow::hostileFilesLoadOrAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows"); // -1: refused with a message

    // Builds n records, each with a quoted name of nameLength 'x' characters and an area of i.25.
    // The reserve is only an estimate of nameLength+16 bytes per record.
    auto records = [](int n, int nameLength) {
        QByteArray bytes;
        const QByteArray name(nameLength, 'x');
        bytes.reserve(qsizetype(n) * (nameLength + 16));
        for (int i = 0; i < n; ++i) {
            bytes += '"' + name + "\",";
            bytes += QByteArray::number(i) + ".25\r\n";
        }
        return bytes;
    };
    QTest::newRow("100000 records") << records(100000, 6) << 100000;
    // Each record is about 503 bytes of quoted name plus up to 10 more, so 100000 records make
    // about 51 MB.
    QTest::newRow("50 MB") << records(100000, 500) << 100000;
    // A single record whose name alone is 10 MiB.
    QTest::newRow("one line of 10 MB") << records(1, 10 * 1024 * 1024) << 1;
    QTest::newRow("names of 10000 characters") << records(200, 10000) << 200;
    // The length of 15 is given explicitly (7 + 8 bytes) so the embedded NUL is kept rather than
    // ending the literal.
    QTest::newRow("NUL byte") << QByteArray("\"a\",1\r\n\"b\0\",2\r\n", 15) << -1;
    // 1e400 is beyond the range of a double. nan and the hex form are refused too, while "-0"
    // loads as one row.
    QTest::newRow("1e400") << QByteArray("\"a\",1e400\r\n") << -1;
    QTest::newRow("nan") << QByteArray("\"a\",nan\r\n") << -1;
    QTest::newRow("0x10") << QByteArray("\"a\",0x10\r\n") << -1;
    QTest::newRow("-0") << QByteArray("\"a\",-0\r\n") << 1;
}

void TestDataWindow::hostileFilesLoadOrAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    Session s;
    fill(s, {{QStringLiteral("kept"), 7}});
    const QString path = s.dir.filePath(QStringLiteral("hostile.txt"));
    writeFile(path, bytes);
    // The test's copy of the bytes, up to 51 MB, is released before the import runs.
    bytes.clear();
    auto seen = std::make_shared<SeenBox>();
    import(s, path, rows < 0 ? seen : nullptr);
    if (rows < 0) {
        QVERIFY(seen->seen);
        QVERIFY(seen->text.contains(QStringLiteral("hostile.txt")));
        QCOMPARE(s.results().rowCount(), 1);
        QCOMPARE(s.cell(1, 1), QStringLiteral("kept"));
    } else {
        QCOMPARE(s.results().rowCount(), rows);
        QCOMPARE(s.grid()->rows(), rows + 1);
        // The last row's number equals the record count.
        QCOMPARE(s.cell(rows, 0), QString::number(rows));
    }
}

// QTEST_MAIN creates the QApplication that the windows and dialogs need.
QTEST_MAIN(TestDataWindow)
#include "tst_datawindow.moc"
