// The text block of a frame on a print page. The labels line up by the full-width spaces inside
// them, so they are written exactly as printed; each line is a label and its value.
#include "export/print_page.h"
#include "views/utf8_text.h"

namespace {

// A label in its one-frame (long) and four-frame (short) form.
struct Label {
    const char* oneFrame;
    const char* fourFrames;
    CString For(bool oneFramePage) const { return J(oneFramePage ? oneFrame : fourFrames); }
};

constexpr Label kFrameNumber{"フレームＮＯ．　　：%d/%d", "フレームＮＯ．　：%d/%d"};
constexpr Label kDateTime{"撮影日時　　　　　：", "撮影日時　　　　："};
constexpr Label kAccel{"加速度　　　　　　：X　", "加速度　　　　　：X"};
constexpr Label kLatitude{"ＧＰＳ測位座標　　　", "ＧＰＳ測位座標　"};
constexpr Label kLongitude{"　　　　　　　　　　", "　　　　　　　　"};
constexpr Label kSpeedPlain{"速度　　　　　　　：", "速度　　　　　　:"};
constexpr Label kSpeedPulse{"速度(車速パルス)　：", "速度(車速パルス)："};
constexpr Label kSpeedGps{"速度(GPS速度)　 　：", "速度(GPS速度)　 ："};
constexpr Label kSignalsFirst{"運転操作　　　　　：", "運転操作　　　　："};
constexpr Label kSignalsNext{"　　　　　　　　　　", "　　　　　　　　："};
constexpr Label kTrigger{"トリガ種別　　　　：", "トリガ種別　　　："};

// The signal of bit b of the signal word (bits 1 to 8 have lines; only the first three are named).
const char* SignalName(int bit) {
    switch (bit) {
    case 1:
        return "ブレーキ";
    case 2:
        return "ウインカー(右)";
    case 3:
        return "ウインカー(左)";
    default:
        return "";
    }
}

} // namespace

std::vector<CString> BuildPrintTextLines(const PrintSlotTexts& texts, const PrintTextOptions& options,
                                         bool oneFramePage) {
    std::vector<CString> lines;
    lines.push_back(CStringFormat(kFrameNumber.For(oneFramePage).GetString(),
                                  static_cast<int>(texts.frame + 1), static_cast<int>(options.frameCount)));
    lines.push_back(kDateTime.For(oneFramePage) + texts.dateTime);
    if (options.showAccel) {
        lines.push_back(kAccel.For(oneFramePage) + texts.accelX + J("　Y　") + texts.accelY + J("　Z　") +
                        texts.accelZ);
    }
    if (options.showGps) {
        lines.push_back(kLatitude.For(oneFramePage) + texts.latitude);
        lines.push_back(kLongitude.For(oneFramePage) + texts.longitude);
        const Label& speed = options.signalVariant == 0 ? kSpeedPlain
                             : options.speedSource != 0 ? kSpeedPulse
                                                        : kSpeedGps;
        lines.push_back(speed.For(oneFramePage) + texts.speed + (options.knots ? "knot" : "km/h"));
    }
    if (options.signalVariant == 1) {
        bool first = true;
        for (int bit = 1; bit <= 8; ++bit) {
            if ((texts.signalWord >> bit & 1) != 0) {
                lines.push_back((first ? kSignalsFirst : kSignalsNext).For(oneFramePage) +
                                J(SignalName(bit)));
                first = false;
            }
        }
        // No signal that has a line: the label alone.
        if (first) {
            lines.push_back(kSignalsFirst.For(oneFramePage));
        }
    }
    if (options.showTrigger) {
        lines.push_back(kTrigger.For(oneFramePage) + texts.trigger);
    }
    return lines;
}
