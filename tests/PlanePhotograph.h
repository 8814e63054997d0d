#pragma once

// Photographs of leaves lying on a plane, taken from above or at a slant, with exact
// truth. Everything is drawn on the plane in millimetres as polygons; a camera
// turned by a known angle maps the plane onto the picture by a homography, under
// which straight edges stay straight, so each polygon is drawn through its mapped
// corners and its true area is its area on the plane.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace planephoto {

struct Camera
{
    double tiltDegrees = 0;  // the camera's axis from the plane's normal
    double turnDegrees = 0;  // the plane turned about its normal before the tilt
    double pixelsPerMm = 8;  // at the scene's centre
    double distanceMm = 400; // from the camera to the scene's centre
    QSize picture{2400, 2000};
    QPointF sceneCentre{100, 75}; // mm
};

// The map from the plane (mm) to the picture (pixels) of `camera`.
inline std::array<double, 9> planeToPicture(const Camera& camera)
{
    const double t = camera.tiltDegrees * M_PI / 180;
    const double p = camera.turnDegrees * M_PI / 180;
    const double f = camera.pixelsPerMm * camera.distanceMm;
    const double cx = camera.picture.width() / 2.0;
    const double cy = camera.picture.height() / 2.0;
    // P = R(p) (X - Xc); depth = D + P.y sin t; u = cx + f P.x / depth;
    // v = cy + f P.y cos t / depth.
    const double c = std::cos(p);
    const double s = std::sin(p);
    const double xc = camera.sceneCentre.x();
    const double yc = camera.sceneCentre.y();
    // P.x = c X - s Y - (c xc - s yc); P.y = s X + c Y - (s xc + c yc)
    const double ax = c, bx = -s, kx = -(c * xc - s * yc);
    const double ay = s, by = c, ky = -(s * xc + c * yc);
    const double st = std::sin(t);
    const double ct = std::cos(t);
    // denominator: D + st * (ay X + by Y + ky)
    const double g0 = st * ay, g1 = st * by, g2 = camera.distanceMm + st * ky;
    return {cx * g0 + f * ax,
            cx * g1 + f * bx,
            cx * g2 + f * kx,
            cy * g0 + f * ct * ay,
            cy * g1 + f * ct * by,
            cy * g2 + f * ct * ky,
            g0,
            g1,
            g2};
}

inline QPointF mapPoint(const std::array<double, 9>& h, QPointF p)
{
    const double w = h[6] * p.x() + h[7] * p.y() + h[8];
    return QPointF((h[0] * p.x() + h[1] * p.y() + h[2]) / w,
                   (h[3] * p.x() + h[4] * p.y() + h[5]) / w);
}

inline double polygonArea(const QPolygonF& points)
{
    double twice = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

// A leaf on the plane: two arcs between its tips, as a polygon of many corners.
inline QPolygonF leafPolygon(QPointF centre, double length, double width, double angleDegrees)
{
    QPainterPath path;
    path.moveTo(-length / 2, 0);
    path.quadTo(0, -width, length / 2, 0);
    path.quadTo(0, width, -length / 2, 0);
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(angleDegrees);
    // Flattened finely: drawn 50 times larger, then brought back.
    QTransform up;
    up.scale(50, 50);
    QPolygonF fine = path.toFillPolygon(up);
    if (fine.size() > 1 && fine.first() == fine.last()) {
        fine.removeLast();
    }
    QTransform down;
    down.scale(1.0 / 50, 1.0 / 50);
    return t.map(down.map(fine));
}

inline QPolygonF squarePolygon(QPointF centre, double side, double angleDegrees)
{
    QPolygonF square({QPointF(-side / 2, -side / 2), QPointF(side / 2, -side / 2),
                      QPointF(side / 2, side / 2), QPointF(-side / 2, side / 2)});
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(angleDegrees);
    return t.map(square);
}

inline QPolygonF rectanglePolygon(QPointF centre, double w, double h)
{
    return QPolygonF({centre + QPointF(-w / 2, -h / 2), centre + QPointF(w / 2, -h / 2),
                      centre + QPointF(w / 2, h / 2), centre + QPointF(-w / 2, h / 2)});
}

struct Shape
{
    QPolygonF plane; // mm
    QRgb colour = 0;
};

struct Photograph
{
    QImage picture;                       // Format_RGB32
    QList<double> leafAreas;              // mm^2 on the plane, in the order drawn
    QList<QPointF> leafCentres;           // pixels
    std::array<QPointF, 4> squareCorners; // pixels, the square's corners
    std::array<double, 9> planeToPicture{};
};

inline std::uint32_t hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Draws `leaves` (green, counted as leaves) and `others` (squares, labels) of the
// plane on a backdrop of `paper`, through `camera`, with a little noise.
inline Photograph photograph(const Camera& camera, const QList<Shape>& leaves,
                             const QList<Shape>& others, QRgb paper = qRgb(236, 236, 230))
{
    Photograph made;
    made.planeToPicture = planeToPicture(camera);
    const auto& h = made.planeToPicture;
    made.picture = QImage(camera.picture, QImage::Format_RGB32);
    made.picture.fill(paper);
    {
        QPainter painter(&made.picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        auto draw = [&](const Shape& shape) {
            QPolygonF mapped;
            for (const QPointF& p : shape.plane) {
                mapped << mapPoint(h, p);
            }
            painter.setBrush(QColor::fromRgb(shape.colour));
            painter.drawPolygon(mapped);
            return mapped;
        };
        for (const Shape& other : others) {
            draw(other);
        }
        for (const Shape& leaf : leaves) {
            const QPolygonF mapped = draw(leaf);
            made.leafAreas.append(polygonArea(leaf.plane));
            made.leafCentres.append(mapped.boundingRect().center());
        }
    }
    for (int y = 0; y < made.picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(made.picture.scanLine(y));
        for (int x = 0; x < made.picture.width(); ++x) {
            const int n =
                int(hash(std::uint32_t(x) * 73856093U ^ std::uint32_t(y) * 19349663U) % 7) - 3;
            row[x] =
                qRgb(std::clamp(qRed(row[x]) + n, 0, 255), std::clamp(qGreen(row[x]) + n, 0, 255),
                     std::clamp(qBlue(row[x]) + n, 0, 255));
        }
    }
    return made;
}

inline constexpr QRgb LeafGreen = 0xFF3C7D2A;
inline constexpr QRgb Red = 0xFFC8262C;
inline constexpr QRgb Blue = 0xFF2838B4;

// The usual scene: five leaves of 1.4 to 8 cm^2 and a square of `side` mm in the
// top left corner, turned by `squareTurn` degrees.
inline QList<Shape> usualLeaves()
{
    return {
        {leafPolygon({95, 40}, 60, 22, 15), LeafGreen},
        {leafPolygon({160, 45}, 45, 18, -40), LeafGreen},
        {leafPolygon({55, 105}, 50, 20, 70), LeafGreen},
        {leafPolygon({120, 110}, 70, 26, -10), LeafGreen},
        {leafPolygon({175, 115}, 30, 12, 50), LeafGreen},
    };
}

} // namespace planephoto
