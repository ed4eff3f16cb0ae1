// The AVI backup's captions: a caption drawn once and kept for the next frames gives the pixels
// of one drawn anew, and a changed text (the next second's date) is drawn, not the one kept.
#include "backup/backup_captions.h"
#include "tests/app/progress/ui_test_support.h"

#include <gtest/gtest.h>

namespace {

QImage Blank() {
    QImage picture(640, 480, QImage::Format_BGR888);
    picture.fill(QColor(40, 60, 80));
    return picture;
}

QImage Captioned(CBackupCaptionPainter& painter, const BackupCaptionTexts& texts) {
    QImage picture = Blank();
    painter.Draw(picture, texts);
    return picture;
}

TEST(BackupCaptions, KeptCaptionsGiveThePixelsOfFreshOnesAndChangedTextsAreDrawnAnew) {
    test_progress::EnsureQtApplication();
    BackupCaptionTexts first;
    first.date = "2024/05/17 09:04:00";
    first.event = QString::fromUtf8("急ブレーキ");
    BackupCaptionTexts next = first;
    next.date = "2024/05/17 09:04:01";

    CBackupCaptionPainter painter;
    const QImage a = Captioned(painter, first);
    const QImage again = Captioned(painter, first);
    const QImage b = Captioned(painter, next);
    CBackupCaptionPainter fresh;
    EXPECT_NE(a, Blank());
    EXPECT_EQ(again, a);
    EXPECT_EQ(b, Captioned(fresh, next));
    EXPECT_NE(b, a);
    // Without texts nothing is drawn.
    EXPECT_EQ(Captioned(painter, BackupCaptionTexts{}), Blank());
}

} // namespace
