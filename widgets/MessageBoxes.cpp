/*
 * Shows the program's modal message boxes, each titled by title() and built on the stack, so
 * exec() blocks until the user answers and the box is gone when the call returns.
 */
#include "widgets/MessageBoxes.h"

#include <QMessageBox>

namespace verimetra {

namespace {
QString title()
{
    return QStringLiteral("Verimetra");
}
} // namespace

bool askYesNo(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName(QStringLiteral("questionBox"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool askToDiscard(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName(QStringLiteral("discardBox"));
    box.setDefaultButton(QMessageBox::No);
    // Escape, or closing the box, also counts as No, so the call returns false and the results
    // stay.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void showProblem(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("problemBox"));
    box.exec();
}

} // namespace verimetra
