#include "analysis/LengthUnits.h"

#include <QString>

#include <array>

namespace verimetra {

namespace {

// The units of length the program knows: how many make an inch, and the smallest
// leaf by default in their square. That default is 1 mm²: dust and scanner noise
// make specks well under half a millimetre across, while the smallest leaves
// measured (seedlings' cotyledons, grass blades cut short) are a few square
// millimetres and more. It is offered in the units the scale is usually set in.
struct LengthUnit
{
    QStringView name;
    double perInch;
    double smallestLeaf; // unit^2; 0: none offered
};

constexpr std::array<LengthUnit, 5> Units{
    {{u"mm", 25.4, 1}, {u"cm", 2.54, 0.01}, {u"m", 0.0254, 0}, {u"in", 1, 0}, {u"inch", 1, 0}}};

const LengthUnit* find(QStringView name)
{
    for (const LengthUnit& unit : Units) {
        if (unit.name == name) {
            return &unit;
        }
    }
    return nullptr;
}

} // namespace

double unitsPerInch(QStringView unit)
{
    const LengthUnit* found = find(unit.trimmed());
    return found ? found->perInch : 0;
}

double defaultMinLeafArea(QStringView unit)
{
    const LengthUnit* found = find(unit);
    return found ? found->smallestLeaf : 0;
}

} // namespace verimetra
