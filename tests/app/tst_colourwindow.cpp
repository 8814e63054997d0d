// Telling leaves by colour through the real windows: "By colour" makes "Convert"
// tell the pixels by colour; "Leaf colour" and "Not leaf" followed by a click on
// the picture teach a colour, listed with its swatch; "Clear" forgets them; "Save
// colours…" writes the file verimetra-batch reads.

#include "TestSupport.h"
#include "batch/BatchOptions.h"
#include "records/ColourFile.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPainter>

using namespace verimetra;
using namespace testsupport;

namespace {

constexpr QRgb Green = 0xFF3C7D2A;  // a leaf's colour
constexpr QRgb Purple = 0xFF7A1E4B; // a red-purple leaf's: taught
constexpr QRgb Straw = 0xFFC8CD5A;  // yellow-green, but not leaf: taught as not leaf

const QRect GreenLeaf(20, 40, 40, 30);
const QRect PurpleLeaf(90, 40, 30, 30);
const QRect StrawCloth(150, 40, 30, 20);

QImage threeColours(int height)
{
    QImage image = filled(220, height, QColor(240, 240, 236));
    QPainter p(&image);
    p.fillRect(GreenLeaf, QColor(Green));
    p.fillRect(PurpleLeaf, QColor(Purple));
    p.fillRect(StrawCloth, QColor(Straw));
    return image;
}

int blackIn(const QImage& picture, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            n += (picture.pixel(x, y) & 0xFFFFFFu) == 0 ? 1 : 0;
        }
    }
    return n;
}

void clickBox(QWidget* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

void clickPicture(Session& s, QPoint at)
{
    QTest::mouseClick(s.picture2(), Qt::LeftButton, {}, at);
}

} // namespace

class TestColourWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void teachesByClicksAndConvertsByColour();
    void savesTheColoursForTheBatch();
};

void TestColourWindow::teachesByClicksAndConvertsByColour()
{
    Session s;
    s.openOneToOne(threeColours(s.clientHeight()));
    s.setScale(10);
    auto* byColour = child<QCheckBox>(s.window.get(), "chkByColour");
    auto* list = child<QListWidget>(s.window.get(), "lstColours");
    QVERIFY(!s.enabled("cmdSaveColours"));
    QCOMPARE(child<QPushButton>(s.window.get(), "cmdSaveColours")->text(),
             QStringLiteral("Save colours…"));
    QCOMPARE(byColour->text(), QStringLiteral("By colour"));

    // Untaught: the green leaf and the straw cloth are of leaves' colours, the purple
    // leaf is not.
    clickBox(byColour);
    QVERIFY(byColour->isChecked());
    s.press("cmdConvert");
    QCOMPARE(blackIn(s.picture(), GreenLeaf), GreenLeaf.width() * GreenLeaf.height());
    QCOMPARE(blackIn(s.picture(), PurpleLeaf), 0);
    QCOMPARE(blackIn(s.picture(), StrawCloth), StrawCloth.width() * StrawCloth.height());

    // Taught by clicks on the picture.
    s.press("cmdRefresh");
    s.press("cmdLeafColour");
    clickPicture(s, PurpleLeaf.center());
    s.press("cmdNotLeafColour");
    clickPicture(s, StrawCloth.center());
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->data(Qt::UserRole).value<QColor>(), QColor(Purple));
    QCOMPARE(list->item(1)->data(Qt::UserRole).value<QColor>(), QColor(Straw));
    QVERIFY(!list->item(0)->icon().isNull());
    // A click without "Leaf colour" or "Not leaf" before it teaches nothing.
    clickPicture(s, GreenLeaf.center());
    QCOMPARE(list->count(), 2);

    s.press("cmdConvert");
    QCOMPARE(blackIn(s.picture(), GreenLeaf), GreenLeaf.width() * GreenLeaf.height());
    QCOMPARE(blackIn(s.picture(), PurpleLeaf), PurpleLeaf.width() * PurpleLeaf.height());
    QCOMPARE(blackIn(s.picture(), StrawCloth), 0);

    // Each leaf: two leaves, their mean colours those of the loaded picture, the rule
    // in the provenance.
    s.setText("txtMinLeaf", QStringLiteral("0.05"));
    s.press("cmdEachLeaf");
    const LeafReport* leaves = s.window->session().leaves();
    QVERIFY(leaves);
    QCOMPARE(leaves->values.size(), 2);
    QCOMPARE(leaves->values[0].meanRed, double(qRed(Green)));
    QCOMPARE(leaves->values[1].meanGreen, double(qGreen(Purple)));
    QCOMPARE(s.window->session().provenance().colourRule,
             QStringLiteral("auto; leaf #7a1e4b; not-leaf #c8cd5a"));
    QCOMPARE(s.window->session().provenance().threshold, Provenance::NoThreshold);

    // Cleared: nothing taught, nothing to save.
    s.press("cmdClearColours");
    QCOMPARE(list->count(), 0);
    QVERIFY(!s.enabled("cmdSaveColours"));

    // Unchecked, "Convert" is the level rule's again.
    clickBox(byColour);
    s.press("cmdRefresh");
    s.press("cmdConvert");
    s.press("cmdEachLeaf");
    QVERIFY(s.window->session().provenance().colourRule.isEmpty());
    QVERIFY(s.window->session().provenance().threshold != Provenance::NoThreshold);
}

void TestColourWindow::savesTheColoursForTheBatch()
{
    Session s;
    s.openOneToOne(threeColours(s.clientHeight()));
    s.press("cmdLeafColour");
    clickPicture(s, PurpleLeaf.center());
    s.press("cmdNotLeafColour");
    clickPicture(s, StrawCloth.center());
    const QString path = s.dir.filePath(QStringLiteral("trial.colours"));
    chooseFile(path);
    s.press("cmdSaveColours");
    QTRY_VERIFY(QFile::exists(path));

    const Result<BatchOptions> options = parseBatchArguments(
        {QStringLiteral("verimetra-batch"), QStringLiteral("--dpi"), QStringLiteral("300"),
         QStringLiteral("--colours"), path, QStringLiteral("a.png")});
    QVERIFY2(options.ok(), qPrintable(options.error()));
    QVERIFY(options.value().byColour);
    QCOMPARE(options.value().colours.leaf, QList<QRgb>{Purple});
    QCOMPARE(options.value().colours.notLeaf, QList<QRgb>{Straw});
    QVERIFY(options.value().colourSource.startsWith(path + QStringLiteral(" sha256:")));
}

QTEST_MAIN(TestColourWindow)
#include "tst_colourwindow.moc"
