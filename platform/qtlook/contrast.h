// Colours and pictures kept legible on the palette they are drawn on: a glyph or line drawn in
// fixed colours vanishes on a dark palette (black on a dark toolbar), so the window recolours them
// from the palette, keeping at least the contrast body text needs.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace tavrel {

// The contrast every picture and line keeps against its background (as body text).
inline constexpr double kLegibleContrast = 4.5;

// Relative luminance, 0 (black) to 1 (white), of an sRGB colour.
double RelativeLuminance(const QColor& colour);
// The contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// `colour` where it already stands out from `background` by `minimum`; else the nearest colour
// on the way from it to black or to white (away from the background) that does, so the hue stays.
QColor LegibleColour(const QColor& colour, const QColor& background, double minimum = kLegibleContrast);

// A picture drawn for a light background, made legible on `background`: pure black ink becomes
// `ink` (the palette's text colour there), and every colour of the picture's outline, the pixels
// that border the background, is made legible as above wherever it appears. Colours inside the
// outline (a folder's yellow fill) stay as they are.
QImage LegiblePicture(const QImage& picture, const QColor& background, const QColor& ink);

// `icon` drawn through LegiblePicture at every size and scale it is asked for.
QIcon LegibleIcon(const QIcon& icon, const QColor& background, const QColor& ink);

}  // namespace tavrel
