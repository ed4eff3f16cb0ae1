// CMovieOverlay: what the Motion JPEG conversion burns into every output picture: the subtitles of
// the frame (date and time, speed, acceleration, latitude and longitude) as silver text outlined
// in black, and the vehicle's lamps and inputs as small icons lit by the frame's signal word.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <vector>

class CPlayData;

// The subtitle texts of one output frame; an empty text is not drawn.
struct MovieOverlayTexts {
    QString dateTime;
    QString speed;
    QString accel;
    QString latitude;
    QString longitude;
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
    // or ARGB32), placed by the picture's own size.
    void Draw(QImage& picture, const MovieOverlayTexts& texts, WORD signalWord) const;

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
    void DrawTexts(QImage& picture, const MovieOverlayTexts& texts) const;
    void DrawLamps(QImage& picture, WORD signalWord) const;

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
};
