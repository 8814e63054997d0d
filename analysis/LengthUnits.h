#pragma once

#include <QStringView>

namespace verimetra {

// How many of `unit` make an inch: 25.4 for "mm", 2.54 for "cm", 0.0254 for "m",
// 1 for "in" and "inch"; 0 for any other name (a unit the user made up, or "px"),
// which no resolution can be turned into. Blanks around the name are ignored; case
// is not ("Mm" is no unit).
double unitsPerInch(QStringView unit);

} // namespace verimetra
