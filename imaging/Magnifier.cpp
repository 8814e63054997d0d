#include "imaging/Magnifier.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace verimetra {

namespace {
constexpr double LeastMagnification = 4;
constexpr int LeastScale = 2;

// The loaded pixel shown at view position `index` along one side, `middle` being
// the view's middle; may lie off the picture.
int sourceOf(double centre, int index, int middle, int scale)
{
    return static_cast<int>(std::floor(centre + double(index - middle) / double(scale)));
}
} // namespace

int loupeScale(double fitRatio)
{
    if (!(fitRatio > 0) || !std::isfinite(fitRatio)) {
        return LeastScale;
    }
    const double scale = std::ceil(LeastMagnification * fitRatio - 1e-9);
    return std::max(LeastScale, static_cast<int>(std::min(scale, 256.0)));
}

QImage magnifiedView(const QImage& loaded, QPointF centre, int scale, QSize size, QRgb outside)
{
    if (size.isEmpty() || scale < 1) {
        return {};
    }
    QImage view(size, QImage::Format_RGB32);
    // A centre far off any picture (or none) shows nothing of it.
    constexpr double Far = 1 << 28;
    if (!(std::abs(centre.x()) < Far && std::abs(centre.y()) < Far)) {
        view.fill(outside);
        return view;
    }
    const int middleX = size.width() / 2;
    const int middleY = size.height() / 2;
    // The loaded pixels each view column and row shows.
    std::vector<int> columns(std::size_t(size.width()));
    for (int u = 0; u < size.width(); ++u) {
        columns[std::size_t(u)] = sourceOf(centre.x(), u, middleX, scale);
    }
    std::vector<int> rows(std::size_t(size.height()));
    for (int v = 0; v < size.height(); ++v) {
        rows[std::size_t(v)] = sourceOf(centre.y(), v, middleY, scale);
    }
    // Only the part of the loaded picture in view is read, in the view's format.
    const QRect wanted(QPoint(columns.front(), rows.front()), QPoint(columns.back(), rows.back()));
    const QRect patchRect = wanted & loaded.rect();
    if (loaded.isNull() || patchRect.isEmpty()) {
        view.fill(outside);
        return view;
    }
    QImage patch = loaded.copy(patchRect);
    if (patch.format() != QImage::Format_RGB32) {
        patch.convertTo(QImage::Format_RGB32);
    }
    for (int u = 0; u < size.width(); ++u) {
        const int x = columns[std::size_t(u)] - patchRect.x();
        columns[std::size_t(u)] = x >= 0 && x < patch.width() ? x : -1;
    }
    for (int v = 0; v < size.height(); ++v) {
        auto* out = reinterpret_cast<QRgb*>(view.scanLine(v));
        const int y = rows[std::size_t(v)] - patchRect.y();
        if (y < 0 || y >= patch.height()) {
            std::fill(out, out + size.width(), outside);
            continue;
        }
        const auto* in = reinterpret_cast<const QRgb*>(patch.constScanLine(y));
        for (int u = 0; u < size.width(); ++u) {
            const int x = columns[std::size_t(u)];
            out[u] = x >= 0 ? (in[x] | 0xFF000000u) : outside;
        }
    }
    return view;
}

} // namespace verimetra
