// Every label, check box, radio button and push button of the program's dialog templates shows
// its text whole in the template's own font: a one-line control holds its whole text, and a short
// label in a control of several lines stays on one line instead of breaking inside its word. The main window
// (100) sets its fonts at run time and is left to its own tests.
#include "platform/ui/font_faces.h"
#include "platform/ui/resource_script.h"

#include <QDir>
#include <QFontMetrics>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The box and gap a check box or radio button draws before its text, and a push button's frame.
constexpr int kIndicator = 13 + 4;
constexpr int kButtonFrame = 6;
// Labels up to this many characters name one thing and must not break inside.
constexpr qsizetype kLongestWord = 12;

QString Shown(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QChar('&'));
    shown.replace(QChar('\x01'), QChar('&'));
    return shown;
}

// Pixels the text needs besides the control's own parts, or 0 for a control without text to fit.
int Frame(const DialogControl& control) {
    if (control.controlClass == ControlClass::Static) {
        const DWORD type = control.style & SS_TYPEMASK;
        return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP ||
                       type == SS_SIMPLE
                   ? 0
                   : -1;
    }
    if (control.controlClass == ControlClass::Button) {
        switch (control.style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return kIndicator;
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            return kButtonFrame;
        default:
            return -1;
        }
    }
    return -1;
}

TEST(DialogTexts, EveryTextFitsItsControl) {
    const QStringList files = QDir(QStringLiteral(":/corvane/dialogs")).entryList();
    ASSERT_GT(files.size(), 20);
    int checked = 0;
    for (const QString& file : files) {
        const UINT id = QString(file).remove(QStringLiteral(".rc")).toUInt();
        // The tests' own templates are numbered from 60000.
        if (id == 0 || id == 100 || id >= 60000) {
            continue;
        }
        std::shared_ptr<const DialogTemplate> dialog;
        ASSERT_EQ(LoadDialogTemplate(id, &dialog), ResourceStatus::Ok) << id;
        const QFont font = DialogFont(dialog->faceName, dialog->pointSize);
        const QFontMetrics metrics(font);
        const DialogBaseUnits units = DialogBaseUnits::ForFont(font);
        for (const DialogControl& control : dialog->controls) {
            const int frame = Frame(control);
            if (frame < 0 || control.text.empty() || (control.style & WS_VISIBLE) == 0 ||
                ((control.style & BS_MULTILINE) != 0 && control.controlClass == ControlClass::Button)) {
                continue;
            }
            const int width = units.XToPixels(control.cx) - frame;
            const int height = units.YToPixels(control.cy);
            const QString text = Shown(control.text);
            const bool oneLine = height < 2 * metrics.lineSpacing() ||
                                 control.controlClass == ControlClass::Button ||
                                 (control.style & SS_TYPEMASK) == SS_LEFTNOWORDWRAP ||
                                 (control.style & SS_TYPEMASK) == SS_SIMPLE;
            // Sentences of several lines may break anywhere; a label of a few characters is a word.
            if (!oneLine && text.size() > kLongestWord) {
                continue;
            }
            const QStringList pieces = text.split(QChar('\n'));
            for (const QString& piece : pieces) {
                ++checked;
                EXPECT_LE(metrics.horizontalAdvance(piece), width)
                    << "dialog " << id << " control " << control.id << " \"" << piece.toStdString()
                    << "\" needs " << metrics.horizontalAdvance(piece) << " pixels of " << width;
            }
        }
    }
    EXPECT_GT(checked, 200);
}

// The picture-size boxes of the recording settings hold their longest choice whole beside the
// box's arrow.
TEST(DialogTexts, ThePictureSizeBoxesHoldTheirLongestChoice) {
    constexpr int kArrow = 24;
    const QString longest = QStringLiteral("1080P(1920x1080)");
    const struct {
        UINT dialog;
        int box;
    } boxes[] = {{132, 20851}, {132, 20855}, {133, 20851}, {134, 20851}, {135, 20851},
                 {135, 20915}, {139, 20851}, {139, 20855}, {139, 20915}};
    for (const auto& b : boxes) {
        std::shared_ptr<const DialogTemplate> dialog;
        ASSERT_EQ(LoadDialogTemplate(b.dialog, &dialog), ResourceStatus::Ok) << b.dialog;
        const QFont font = DialogFont(dialog->faceName, dialog->pointSize);
        const DialogBaseUnits units = DialogBaseUnits::ForFont(font);
        const auto control = std::find_if(dialog->controls.begin(), dialog->controls.end(),
                                          [&](const DialogControl& c) { return c.id == b.box; });
        ASSERT_NE(control, dialog->controls.end()) << b.dialog << " " << b.box;
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(longest) + kArrow, units.XToPixels(control->cx))
            << "dialog " << b.dialog << " box " << b.box;
    }
}

} // namespace
