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
#include <vector>

class CPlayData;
class QPainter;

// The subtitle texts of one output frame; an empty text is not drawn.
struct MovieOverlayTexts {
    QString dateTime;
    QString speed;
    QString accel;
    QString latitude;
    QString longitude;
    bool operator==(const MovieOverlayTexts&) const = default;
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

    const Layer& LayerFor(int width, int height, const MovieOverlayTexts& texts, WORD lit) const;
    // The text path of the frame, placed on a picture of width x height, and its texts in the order
    // they join it: each text's path after the texts before it.
    std::vector<QPainterPath> TextPaths(int width, int height, const MovieOverlayTexts& texts) const;
    void PaintTexts(QPainter& painter, const std::vector<QPainterPath>& paths) const;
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
    mutable std::vector<Layer> m_layers; // the latest first
    mutable int m_nLayersDrawn = 0;
};
