/*
 * Keeps the colour examples taught on the picture and shows them in a list. A click on "Leaf
 * colour" or "Not leaf" only arms a picking mode; the next pictureClicked reads the loaded
 * picture's colour there through the session, appends it to the matching list, disarms the mode
 * and ticks "By colour". Each change of the examples rebuilds the list through showExamples, which
 * also enables Clear and Save only while any example is held. Messages leave as status or problem
 * signals; none are shown here.
 */
#include "app/ColourControls.h"

#include "records/ColourFile.h"
#include "session/MeasurementSession.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

namespace verimetra {

ColourControls::ColourControls(MeasurementSession& session, const Controls& controls,
                               QWidget* parent)
    : QObject(parent), m_session(session), m_controls(controls), m_parent(parent)
{
    // pick only arms the mode and shows a hint; the colour itself arrives with the next
    // pictureClicked.
    connect(controls.cmdLeafColour, &QPushButton::clicked, this, [this] { pick(Picking::Leaf); });
    connect(controls.cmdNotLeafColour, &QPushButton::clicked, this,
            [this] { pick(Picking::NotLeaf); });
    // Clearing also drops a pick in progress, so the next click on the picture adds nothing.
    connect(controls.cmdClearColours, &QPushButton::clicked, this, [this] {
        m_examples = {};
        m_picking = Picking::None;
        showExamples();
    });
    connect(controls.cmdSaveColours, &QPushButton::clicked, this,
            &ColourControls::cmdSaveColours_Click);
    // Run once at start so the list and the enabled state of Clear and Save match the examples
    // held.
    showExamples();
}

bool ColourControls::byColour() const
{
    return m_controls.chkByColour->isChecked();
}

void ColourControls::pick(Picking what)
{
    m_picking = what;
    Q_EMIT status(what == Picking::Leaf ? tr("Click a leaf's colour on the picture")
                                        : tr("Click a colour on the picture that is not leaf"));
}

void ColourControls::pictureClicked(float x, float y)
{
    if (m_picking == Picking::None) {
        return;
    }
    const std::optional<QRgb> colour = m_session.loadedColourAt(x, y);
    // No colour at that point: the pick stays armed, so the user can simply click again.
    if (!colour) {
        return;
    }
    (m_picking == Picking::Leaf ? m_examples.leaf : m_examples.notLeaf).append(*colour);
    Q_EMIT status(m_picking == Picking::Leaf ? tr("Leaf colour %1,%2,%3 added")
                                                   .arg(qRed(*colour))
                                                   .arg(qGreen(*colour))
                                                   .arg(qBlue(*colour))
                                             : tr("Not-leaf colour %1,%2,%3 added")
                                                   .arg(qRed(*colour))
                                                   .arg(qGreen(*colour))
                                                   .arg(qBlue(*colour)));
    // One example per pick; another needs the button pressed again.
    m_picking = Picking::None;
    // Teaching a colour means telling by colour.
    m_controls.chkByColour->setChecked(true);
    showExamples();
}

void ColourControls::showExamples()
{
    QListWidget* list = m_controls.lstColours;
    // Rebuilt whole each time: the leaf examples first, then the not-leaf ones.
    list->clear();
    const auto add = [list](const QString& kind, QRgb c) {
        QPixmap swatch(16, 16);
        swatch.fill(QColor(c));
        auto* item = new QListWidgetItem(
            QIcon(swatch),
            QStringLiteral("%1 %2,%3,%4").arg(kind).arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)),
            list);
        // The colour also rides on the item under Qt::UserRole, beside its swatch and its text.
        item->setData(Qt::UserRole, QColor(c));
    };
    for (const QRgb c : m_examples.leaf) {
        add(tr("Leaf"), c);
    }
    for (const QRgb c : m_examples.notLeaf) {
        add(tr("Not leaf"), c);
    }
    m_controls.cmdClearColours->setEnabled(!m_examples.isEmpty());
    m_controls.cmdSaveColours->setEnabled(!m_examples.isEmpty());
}

void ColourControls::cmdSaveColours_Click()
{
    const QString path = QFileDialog::getSaveFileName(m_parent, tr("Save colours"), QString(),
                                                      tr("Colours (*.colours)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // An empty path means the dialog was cancelled: nothing is saved and nothing is said.
    if (path.isEmpty()) {
        return;
    }
    const Outcome saved = saveColourFile(path, m_examples);
    if (!saved.ok()) {
        Q_EMIT problem(tr("The colours could not be saved to %1: %2").arg(path, saved.error()));
        return;
    }
    Q_EMIT status(tr("Colours saved to %1").arg(path));
}

} // namespace verimetra
