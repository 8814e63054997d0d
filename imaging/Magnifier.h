#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>

namespace verimetra {

// The magnified views of the loupe: a small part of the loaded picture, at its full
// resolution, around a point.

// How many screen pixels each pixel of the loaded picture takes in the loupe when the
// working picture shows it at `fitRatio` (working pixels per loaded pixel): enough
// for the loupe to show the picture at least 4 times as large as the working picture
// does, and never less than 2.
int loupeScale(double fitRatio);

// A view of `size` (odd sides) of `loaded` around the point `centre` (loaded
// pixels), each loaded pixel an `scale` x `scale` square: the middle pixel of the
// view shows the loaded pixel that contains `centre`, and the view's pixel k to the
// right of it the loaded pixel at centre.x + k / scale. Only the pixels the view
// shows are read; what lies off the picture is `outside`. Format_RGB32.
QImage magnifiedView(const QImage& loaded, QPointF centre, int scale, QSize size,
                     QRgb outside = qRgb(128, 128, 128));

} // namespace verimetra
