#include "analysis/LengthUnits.h"

#include <QString>

namespace verimetra {

double unitsPerInch(QStringView unit)
{
    const QStringView name = unit.trimmed();
    if (name == u"mm") {
        return 25.4;
    }
    if (name == u"cm") {
        return 2.54;
    }
    if (name == u"m") {
        return 0.0254;
    }
    if (name == u"in" || name == u"inch") {
        return 1;
    }
    return 0;
}

} // namespace verimetra
