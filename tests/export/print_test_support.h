// What the print tests share: recordings on a card whose cameras show plain colours (or two
// colours side by side), or their frame numbers, opened in a data set as the main window opens
// them; a preview or print dialog run modally while a test acts on it; the page image's colours.
#pragma once

#include "export/print_preview_dlg.h"
#include "playback/play_data.h"
#include "tests/fixtures/card_image.h"
#include "tests/playback/play_data_support.h"

#include <QColor>
#include <QImage>
#include <functional>
#include <optional>
#include <set>

namespace print_tests {

// A colour in full-range YUV.
struct Yuv {
    std::uint8_t y, u, v;
};
constexpr Yuv kRed{76, 85, 255};
constexpr Yuv kBlue{29, 255, 107};

// A clip of pictures whose left half is one colour and right half another.
fixtures::H264Clip ColourClip(int width, int height, int frames, Yuv left, Yuv right);

struct RecordingOptions {
    int model = 45;
    int frames = 9;
    // Video-size codes: 4 is 640 x 480, 2 is 320 x 240.
    std::uint8_t sizeCode = 4;
    const fixtures::H264Clip* main = nullptr; // by default the frames' numbers
    const fixtures::H264Clip* sub = nullptr;  // a second camera (of subSizeCode) when set
    std::uint8_t subSizeCode = 2;
    std::set<int> damagedFrames;
    std::function<void(int frame, fixtures::SensorBlockFields& block)> values;
    bool surroundFisheye = false; // the main camera records a fisheye grid in surround mode
    std::optional<std::uint32_t> storedModelId;
};

// A recording of a raw-layout card, opened and shown at frame 0.
class PrintRecording {
public:
    explicit PrintRecording(const RecordingOptions& options);
    bool Ok() const { return ok_; }
    CPlayData& Data() { return data_; }

private:
    fixtures::H264Clip numbered_;
    play_tests::RawSource source_;
    CPlayData data_;
    bool ok_ = false;
};

// Clicks a button of an open dialog.
void Click(CDialog& dialog, int id);

// Runs the preview modally: act is called once it shows, then it is closed. The result of the run.
INT_PTR RunPreview(CPrintPreviewDLG& preview, const std::function<void(CPrintPreviewDLG&)>& act);

// Whether a pixel of the page is near the colour.
bool Near(const QImage& image, int x, int y, QColor colour, int tolerance = 60);
QColor Red();
QColor Blue();

} // namespace print_tests
