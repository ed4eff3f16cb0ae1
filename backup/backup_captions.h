// The captions that the AVI backup burns into each picture: the frame's date and time at the
// bottom left, its speed at the bottom centre, its latitude and longitude at the bottom right and
// the event text at the top left, each a text path outlined in black and filled light grey in the
// program's stand-in for "MS Gothic". Pictures up to 320 pixels wide take the small sizes.
//
// A caption changes at most once a second while a recording has many frames a second: each is
// drawn once into a small transparent picture of its own, which then goes onto every frame that
// shows the same text at the same place.
#pragma once

#include "export/movie_overlay.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

struct BackupCaptionTexts {
    QString date;      // empty: not drawn
    QString speed;     // empty: not drawn
    QString latitude;  // empty: not drawn
    QString longitude; // empty: not drawn
    QString event;     // empty: not drawn
};

class CBackupCaptionPainter {
public:
    // Draws the non-empty captions onto picture (any format QPainter draws on). The captions of
    // the frame before are kept for the next.
    void Draw(QImage& picture, const BackupCaptionTexts& texts);
    // The same onto a YUV picture: only the pixels a caption covers are touched, each 2 x 2 block
    // under a caption taken to RGB, blended and taken back, so the picture needs no conversion.
    void Draw(const MovieYuvPlanes& picture, const BackupCaptionTexts& texts);

private:
    // Finds or draws this frame's captions for a picture of width x height into m_used.
    void Lay(int width, int height, const BackupCaptionTexts& texts);
    void Blend(const MovieYuvPlanes& picture, const QPoint& origin, const QImage& drawn);

    struct Caption {
        QString text;
        int em = 0;
        qreal x = 0;
        qreal y = 0;
        QPoint origin; // where the drawn caption goes on the picture
        QImage drawn;  // premultiplied, transparent around the caption
    };
    // Moves the caption into this frame's, drawing it when the frame before had no such one.
    void Find(const QString& text, qreal x, qreal y, int em);

    std::vector<Caption> m_kept; // of the frame before
    std::vector<Caption> m_used; // of this frame
};
