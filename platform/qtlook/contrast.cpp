#include "platform/qtlook/contrast.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>
#include <map>
#include <vector>

namespace tavrel {

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor Mix(const QColor& from, const QColor& to, double t) {
    const auto part = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(part(from.red(), to.red()), part(from.green(), to.green()), part(from.blue(), to.blue()));
}

// Solid: covered half or more. A pixel is on the outline when it is solid and borders a pixel
// that is not, or the picture's edge; edges drawn with antialiasing have their outline there.
bool Solid(const QImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qAlpha(image.pixel(x, y)) >= 128;
}
bool OnOutline(const QImage& image, int x, int y) {
    return Solid(image, x, y) && !(Solid(image, x - 1, y) && Solid(image, x + 1, y) && Solid(image, x, y - 1) &&
                                   Solid(image, x, y + 1));
}

// Colours this close are one colour, a little off where antialiasing mixed it with clear pixels.
constexpr int kNear = 24;

int Distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

class LegibleIconEngine : public QIconEngine {
public:
    LegibleIconEngine(QIcon source, QColor background, QColor ink)
        : source_(std::move(source)), background_(background), ink_(ink) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        const QPixmap drawn = source_.pixmap(size / scale, scale, QIcon::Normal, state);
        QPixmap legible = QPixmap::fromImage(LegiblePicture(drawn.toImage(), background_, ink_));
        legible.setDevicePixelRatio(drawn.devicePixelRatio());
        if (mode != QIcon::Disabled) return legible;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(QIcon::Disabled, legible, &option);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return source_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return source_.availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new LegibleIconEngine(source_, background_, ink_); }
    QString key() const override { return QStringLiteral("tavrel-legible"); }
    bool isNull() override { return source_.isNull(); }

private:
    QIcon source_;
    QColor background_;
    QColor ink_;
};

}  // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor LegibleColour(const QColor& colour, const QColor& background, double minimum) {
    if (ContrastRatio(colour, background) >= minimum) return colour;
    // Away from the background, towards whichever end can stand out from it more.
    const double lb = RelativeLuminance(background);
    const bool lighter = ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background);
    const QColor end = lighter ? QColor(Qt::white) : QColor(Qt::black);
    const double wanted = lighter ? minimum * (lb + 0.05) - 0.05 : (lb + 0.05) / minimum - 0.05;
    const auto enough = [&](const QColor& c) {
        return lighter ? RelativeLuminance(c) >= wanted : RelativeLuminance(c) <= wanted;
    };
    if (!enough(Mix(colour, end, 1.0))) return end;
    // The luminance moves one way along the mix: the least mix that is enough.
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 16; ++i) {
        const double middle = (low + high) / 2;
        (enough(Mix(colour, end, middle)) ? high : low) = middle;
    }
    return Mix(colour, end, high);
}

QImage LegiblePicture(const QImage& picture, const QColor& background, const QColor& ink) {
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // The outline's colours, each with the colour it is drawn in now. Antialiased pixels carry
    // their colour a little off after the alpha is taken out: they go with the nearest.
    std::vector<std::pair<QRgb, QColor>> outline;
    // A little above the least, so that the rounding of half-covered pixels keeps it.
    const double minimum = kLegibleContrast + 0.2;
    const QColor legibleInk = LegibleColour(ink, background, minimum);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (!OnOutline(image, x, y)) continue;
            const QRgb rgb = pixel | 0xFF000000u;
            bool known = false;
            for (const auto& entry : outline) known = known || Distance(entry.first, rgb) <= kNear;
            if (known) continue;
            const bool isInk = Distance(rgb, qRgb(0, 0, 0)) <= kNear;
            outline.emplace_back(rgb, isInk ? legibleInk : LegibleColour(QColor(rgb), background, minimum));
        }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0) continue;
            const std::pair<QRgb, QColor>* nearest = nullptr;
            for (const auto& entry : outline)
                if (!nearest || Distance(entry.first, pixel) < Distance(nearest->first, pixel)) nearest = &entry;
            QColor now;
            if (nearest && Distance(nearest->first, pixel) <= kNear) now = nearest->second;
            else if (OnOutline(image, x, y)) now = LegibleColour(QColor(pixel | 0xFF000000u), background, minimum);
            else continue;
            image.setPixel(x, y, qRgba(now.red(), now.green(), now.blue(), qAlpha(pixel)));
        }
    return image;
}

QIcon LegibleIcon(const QIcon& icon, const QColor& background, const QColor& ink) {
    return QIcon(new LegibleIconEngine(icon, background, ink));
}

}  // namespace tavrel
