// The captions that the AVI backup burns into each picture: the frame's date and time at the
// bottom left, its speed at the bottom centre, its latitude and longitude at the bottom right and
// the event text at the top left, each a text path outlined in black and filled light grey in the
// program's stand-in for "MS Gothic". Pictures up to 320 pixels wide take the small sizes.
#pragma once

#include <QImage>
#include <QString>

struct BackupCaptionTexts {
    QString date;      // empty: not drawn
    QString speed;     // empty: not drawn
    QString latitude;  // empty: not drawn
    QString longitude; // empty: not drawn
    QString event;     // empty: not drawn
};

// Draws the non-empty captions onto picture (any format QPainter draws on).
void DrawBackupCaptions(QImage& picture, const BackupCaptionTexts& texts);
