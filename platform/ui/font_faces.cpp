/*
 * Turns the font names and point sizes a dialog asks for into Qt fonts, and measures such a font
 * so that the dialog can be laid out. DialogFont picks the face through MapFontFace and the size
 * through MulDiv; ForFont measures a font, and ToPixels scales dialog units by that measure, again
 * with MulDiv.
 */
#include "platform/ui/font_faces.h"

#include <QFontMetrics>
#include <cstdlib>

QString MapFontFace(const std::string& faceName) {
    const QString face = QString::fromUtf8(faceName.data(), static_cast<qsizetype>(faceName.size()));
    // Full-width letters and blanks appear in the system's own font names; compare in their half-width form.
    const QString plain = face.normalized(QString::NormalizationForm_KC).toLower().remove(QLatin1Char(' '));
    if (plain.isEmpty()) {
        return QStringLiteral("IPAGothic");
    }
    if (plain.startsWith(QStringLiteral("ms")) || plain.startsWith(QStringLiteral("ｍｓ"))) {
        if (plain.contains(QStringLiteral("明朝")) || plain.contains(QStringLiteral("mincho"))) {
            // A name with the p contains the plain name too, so the p is looked for inside this
            // branch.
            return plain.contains(QStringLiteral("p明朝")) || plain.contains(QStringLiteral("pmincho"))
                       ? QStringLiteral("IPAPMincho")
                       : QStringLiteral("IPAMincho");
        }
        if (plain.contains(QStringLiteral("pゴシック")) || plain.contains(QStringLiteral("pgothic"))) {
            return QStringLiteral("IPAPGothic");
        }
        if (plain.contains(QStringLiteral("ゴシック")) || plain.contains(QStringLiteral("gothic")) ||
            plain.contains(QStringLiteral("shelldlg")) || plain.contains(QStringLiteral("sansserif"))) {
            return QStringLiteral("IPAGothic");
        }
    }
    if (plain == QStringLiteral("メイリオ") || plain == QStringLiteral("meiryo") ||
        plain == QStringLiteral("meiryoui") || plain == QStringLiteral("system")) {
        return QStringLiteral("IPAGothic");
    }
    return face;
}

QFont DialogFont(const std::string& faceName, int pointSize) {
    QFont font(MapFontFace(faceName));
    // 9 points give 9 * 96 / 72 = 12 pixels; the result is at least 1 because Qt takes no pixel
    // size of 0 or less.
    font.setPixelSize(std::max(1, MulDiv(pointSize, 96, 72)));
    font.setStyleStrategy(QFont::PreferMatch);
    return font;
}

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    // Adding half the divisor first does the rounding: -3 * 1 / 2 takes (3 + 1) / 2 = 2 and gets
    // its sign back as -2.
    const long long magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

DialogBaseUnits DialogBaseUnits::ForFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The advance covers 52 letters: 312 pixels give 312 / 26 = 12, then (12 + 1) / 2 = 6 per
    // letter.
    return DialogBaseUnits{(width / 26 + 1) / 2, metrics.ascent() + metrics.descent()};
}

CRect DialogBaseUnits::ToPixels(const CRect& r) const {
    return CRect(XToPixels(r.left), YToPixels(r.top), XToPixels(r.right), YToPixels(r.bottom));
}
