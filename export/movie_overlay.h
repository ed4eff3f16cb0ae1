// CMovieOverlay: what the Motion JPEG conversion burns into every output picture: the subtitles of
// the frame (date and time, speed, acceleration, latitude and longitude) as silver text outlined
// in black, and the vehicle's lamps and inputs as small icons lit by the frame's signal word.
//
// The texts change about once a second and the lamps seldom, while outlining and filling the text
// paths costs more than decoding and encoding a frame: each state of texts and lamps is drawn
// once into a premultiplied layer that covers what it draws, and the layer goes onto every
// picture that shows that state.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QString>
#include <deque>
#include <utility>
#include <vector>

class CPlayData;
class QPainter;
class QRawFont;

// The subtitle texts of one output frame; an empty text is not drawn.
struct MovieOverlayTexts {
    QString dateTime;
    QString speed;
    QString accel;
    QString latitude;
    QString longitude;
    bool operator==(const MovieOverlayTexts&) const = default;
};

// The planes of a full-range YUV 4:2:0 picture (BT.601, chroma halved both ways, rounded up), as
// the JPEG encoder takes it.
struct MovieYuvPlanes {
    int width = 0;
    int height = 0;
    unsigned char* y = nullptr;
    int yStride = 0;
    unsigned char* u = nullptr;
    int uStride = 0;
    unsigned char* v = nullptr;
    int vStride = 0;
};

class CMovieOverlay {
public:
    // Subtitle items (the dialog's five checks as bits).
    static constexpr BYTE kDateTime = 0x01;
    static constexpr BYTE kSpeed = 0x02;
    static constexpr BYTE kPosition = 0x04;
    static constexpr BYTE kLamps = 0x08;
    static constexpr BYTE kAccel = 0x10;

    // items: the bits above; lampVariant: the model code's bits 0x38 (8 lamps, 16 inputs, 24
    // both); recordingWidth: the main camera's width, which chooses the text size (larger above
    // 320 pixels).
    CMovieOverlay(BYTE items, BYTE lampVariant, DWORD recordingWidth);
    CMovieOverlay(const CMovieOverlay&) = delete;
    CMovieOverlay& operator=(const CMovieOverlay&) = delete;

    // The texts of the data set's current frame for the items; speedSource not 0 takes the
    // vehicle-pulse speed.
    static MovieOverlayTexts TextsOf(const CPlayData& data, BYTE items, BYTE speedSource);

    // Loads the lamp icons of the variant (nothing without the lamps item or for another variant);
    // false when an icon resource is missing, and then no icon is drawn.
    bool LoadLamps();

    // Draws texts and, with the lamps item, the icons lit by signalWord onto the picture (Format_RGB32
    // or ARGB32), placed by the picture's own size: the layer of this state goes onto the picture,
    // drawn first when none of the last few states was the same.
    void Draw(QImage& picture, const MovieOverlayTexts& texts, WORD signalWord) const;
    // The same onto a YUV picture, which then needs no conversion to RGB and back: each pixel under
    // the layer is taken to RGB, the layer put on and the pixel taken back, and each 2 x 2 block
    // under it gets the mean chroma of its four pixels. The sums are those of the RGB levels,
    // unrounded.
    void Draw(const MovieYuvPlanes& picture, const MovieOverlayTexts& texts, WORD signalWord) const;
    // Paints the same straight onto a painter whose device is width x height pixels (the layer is
    // painted so, translated to its place).
    void Paint(QPainter& painter, int width, int height, const MovieOverlayTexts& texts,
               WORD signalWord) const;
    // Layers drawn so far (a state shown again from the cache draws none).
    int GetLayersDrawn() const { return m_nLayersDrawn; }

private:
    struct Icon {
        QImage lit;
        QImage unlit;
    };
    struct LampBox {
        const Icon* icon;
        int right; // the box's left edge is this many pixels from the picture's right
        int up;    // and its top this many from the bottom
        WORD bit;
    };
    // The state one layer shows, and the layer: premultiplied, transparent where nothing is drawn,
    // placed at origin on the picture.
    struct Layer {
        int width = 0;
        int height = 0;
        MovieOverlayTexts texts;
        WORD lit = 0; // the signal bits of the lamps laid out
        QPoint origin;
        QImage drawn;
    };
    // Layers of the last states: turn signals blink between two while a text stays.
    static constexpr std::size_t kKeptLayers = 4;

    // One glyph of the font at a fraction of a pixel from a pixel's corner: its outline and the
    // shape its black outline stroke covers, and how much of each pixel of box (from the pixel
    // the glyph stands on) each covers, 0..255 as the painter's smoothing has it; made once.
    struct Glyph {
        quint32 index = 0;
        qreal fx = 0;
        qreal fy = 0;
        QPainterPath fill;
        QPainterPath stroke;
        QRect box;
        std::vector<quint8> fillCover;
        std::vector<quint8> strokeCover;
    };
    // A text placed on the picture as the shapes the painter fills: its glyphs and their strokes,
    // and each glyph with the pixel it stands on.
    struct TextShapes {
        const QString* text = nullptr;
        QPoint box;
        QRect reach; // every pixel the glyphs' shapes touch
        std::vector<std::pair<const Glyph*, QPoint>> glyphs;
    };
    // One text as the layer shows it, outlined and filled passes times, on a picture of width x
    // height: premultiplied, placed at origin.
    struct TextCover {
        QString text;
        QPoint box;
        std::size_t passes = 0;
        int width = 0;
        int height = 0;
        QPoint origin;
        QImage drawn;
    };
    // Texts of the last states: the date, the position and often the speed stay for many frames
    // while the acceleration changes.
    static constexpr std::size_t kKeptTexts = 16;
    // The non-empty texts of the frame with the top left of their boxes, in the order they are
    // drawn, on a picture of width x height.
    std::vector<std::pair<const QString*, QPoint>> Placed(int width, int height,
                                                          const MovieOverlayTexts& texts) const;
    const Layer& LayerFor(int width, int height, const MovieOverlayTexts& texts, WORD lit) const;
    TextShapes ShapesOf(const QString& text, QPoint box) const;
    const Glyph& GlyphOf(const QRawFont& font, quint32 index, qreal fx, qreal fy) const;
    // Texts that touch each other, painted into the layer as Paint paints them.
    void PaintLayerTexts(QPainter& painter, const std::vector<TextShapes>& shapes) const;
    // Texts apart from each other, straight into the layer at origin from their glyphs' coverage:
    // the same sums a painter makes filling them pass after pass.
    void CoverLayerTexts(QImage& layer, QPoint origin, int width, int height,
                         const std::vector<TextShapes>& shapes) const;
    const TextCover& CoverOf(const TextShapes& shapes, std::size_t passes, int width, int height) const;
    static bool Apart(const std::vector<TextShapes>& shapes);
    void PaintLamps(QPainter& painter, int width, int height, WORD signalWord) const;
    WORD LampBits() const;

    BYTE m_nItems;
    BYTE m_nLampVariant;
    QFont m_font;
    int m_nCharWidth;
    int m_nUpperLine;
    int m_nCentreFactor;
    int m_nRightFactor;
    Icon m_brake;
    Icon m_turn;
    Icon m_input;
    std::vector<LampBox> m_lamps;
    qreal m_ascent;
    mutable std::deque<Glyph> m_glyphs;     // stays where it is while more are made
    mutable std::vector<Layer> m_layers;    // the latest first
    mutable std::deque<TextCover> m_covers; // the latest first
    mutable int m_nLayersDrawn = 0;
};
