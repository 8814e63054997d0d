#pragma once

#include <QString>

class QWidget;

namespace verimetra {

// The program's message boxes: modal, "Verimetra" in the title bar.

// The quit question: information icon, Yes (default) and No. True for Yes.
bool askYesNo(QWidget* parent, const QString& text);

// Whether to let results go that were never saved: warning icon, Yes and No, and No
// the default, so that Enter keeps them. True for Yes.
bool askToDiscard(QWidget* parent, const QString& text);

// Something the user asked for could not be done, and why.
void showProblem(QWidget* parent, const QString& text);

} // namespace verimetra
