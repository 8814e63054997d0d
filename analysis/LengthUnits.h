#pragma once

#include <QStringView>

namespace verimetra {

// How many of `unit` make an inch: 25.4 for "mm", 2.54 for "cm", 0.0254 for "m",
// 1 for "in" and "inch"; 0 for any other name (a unit the user made up, or "px"),
// which no resolution can be turned into. Blanks around the name are ignored; case
// is not ("Mm" is no unit).
double unitsPerInch(QStringView unit);

// The smallest leaf offered by default, in the square of `unit` (as named, blanks
// and all): 1 mm², that is 1 for "mm" and 0.01 for "cm"; 0 for any other unit.
double defaultMinLeafArea(QStringView unit);

} // namespace verimetra
