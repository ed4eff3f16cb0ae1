// The outlined numbers over the video pictures (the frame counter and the tile numbers): a text
// at a place as the letters' path and the outline of the pen stroked around them, with each
// path's anti-aliased coverage of the pixels around the text, kept per text and place, and put
// onto a picture as the painter fills the two paths there.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRgb>
#include <string>

struct OutlinedText {
    QPainterPath letters;
    // Filling the stroke's outline paints the pixels that stroking the letters paints.
    QPainterPath stroke;
    QRect area;
    QImage strokeCover;
    QImage letterCover;
};

// How much of each pixel of the area the path covers, as the painter's anti-aliased fill finds
// it: the alpha of white filled into a transparent picture.
QImage PathCoverage(const QPainterPath& path, const QRect& area);

// The path's coverage of the area, taken from the coverage of an earlier path over the same
// area where the two have the same closed figures: a pixel's coverage depends only on the figures
// whose extent reaches its column (a whole figure to its left adds nothing), so only the columns
// that a figure of one path and not the other reaches are filled again, with just the figures
// that reach them. The same pixels as PathCoverage(path, area).
QImage PathCoverageAfter(const QPainterPath& path, const QRect& area, const QPainterPath& earlier,
                         const QImage& earlierCover);

// The outlined text drawn with the face at the pixel size and pen width with its letters'
// layout box at (x, y, width, height); area is the box grown by 8 pixels each way. A new
// text at a place where another of the same length was drawn is covered from that one's
// coverage (only the changed digits' columns are filled again).
const OutlinedText& KeptOutlinedText(const std::string& text, const QRect& box, const char* face, int pixelSize,
                                     qreal penWidth);

// The painter's fill of an opaque colour over the pixels of the area, weighed by the coverage,
// each product rounded as the painter rounds it. The target is a 32-bit opaque picture.
void BlendCoverage(QImage& target, const QImage& cover, const QRect& area, QRgb colour);
