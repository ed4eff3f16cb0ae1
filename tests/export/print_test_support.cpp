/*
 * Prepares recordings of known colours or numbers for the print tests and lets a test act inside a
 * modal preview. PrintRecording turns RecordingOptions into a card, loads it and shows frame 0;
 * the clips it records may come from ColourClip. RunPreview hooks a callback in before the dialog
 * blocks, and Near then judges pixels of the page image.
 */
#include "tests/export/print_test_support.h"

#include "cardformat/card_model_table.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/playback/frame_decoder_support.h"

#include <cstdlib>

namespace print_tests {

fixtures::H264Clip ColourClip(int width, int height, int frames, Yuv left, Yuv right) {
    return fixtures::EncodeH264Pictures(
        width, height, frames,
        [&](int, fixtures::YuvPicture& p) {
            for (int y = 0; y < p.height; ++y) {
                for (int x = 0; x < p.width; ++x) {
                    // The halves meet at width / 2 rounded down, so 640 columns split at 320, and
                    // an odd width gives the right half one column more.
                    p.y[static_cast<std::size_t>(y * p.width + x)] = x < p.width / 2 ? left.y : right.y;
                }
            }
            for (int y = 0; y < p.ChromaHeight(); ++y) {
                for (int x = 0; x < p.ChromaWidth(); ++x) {
                    // Chroma planes have their own, smaller size, so the split is taken from their
                    // width and not from the picture's.
                    const Yuv& c = x < p.ChromaWidth() / 2 ? left : right;
                    p.u[static_cast<std::size_t>(y * p.ChromaWidth() + x)] = c.u;
                    p.v[static_cast<std::size_t>(y * p.ChromaWidth() + x)] = c.v;
                }
            }
        },
        fixtures::H264Settings{});
}

namespace {

// An explicit stored id wins over the model number, and then the table is not consulted. Without
// one the model must be in the table, since the result is dereferenced.
fixtures::CardImage::Options CardFor(const RecordingOptions& options) {
    fixtures::CardImage::Options card = decoder_tests::SmallCard();
    card.storedModelId =
        options.storedModelId ? *options.storedModelId : FindCardModelByNumber(options.model)->storedId;
    return card;
}

} // namespace

PrintRecording::PrintRecording(const RecordingOptions& options) : source_(CardFor(options)) {
    int width = 0, height = 0;
    fixtures::VideoSizeOfCode(options.sizeCode, width, height);
    // The plan keeps a pointer to its clip, so this one is declared outside the branch to live
    // until AddRecording has used it.
    fixtures::H264Clip fisheye;
    fixtures::RecordedAreaPlan plan;
    plan.kind = 1;
    plan.frames = options.frames;
    plan.sizeCode = options.sizeCode;
    // The fisheye grid takes precedence over a main clip, and the numbered pictures are the
    // fallback.
    if (options.surroundFisheye) {
        fisheye = fixtures::LensGridClip(fixtures::FisheyeLayout(width, height), options.frames, 30);
        plan.clip = &fisheye;
        plan.surroundCameras = 0x01;
    } else if (options.main != nullptr) {
        plan.clip = options.main;
    } else {
        numbered_ = fixtures::NumberedH264Clip(width, height, options.frames, 30);
        plan.clip = &numbered_;
    }
    if (options.sub != nullptr) {
        plan.cameras = 2;
        plan.subClip = options.sub;
        plan.subSizeCode = options.subSizeCode;
    }
    plan.damagedFrames = options.damagedFrames;
    plan.frameValues = options.values;
    source_.AddRecording({plan});
    if (!source_.Load(data_) || data_.GetListCount(CPlayData::kTypeRawNormal) != 1 ||
        play_tests::Open(data_, CPlayData::kTypeRawNormal, 0) != 1) {
        // ok_ stays false here, so a test has to check Ok() before it uses the data.
        return;
    }
    DWORD first = 0;
    ok_ = data_.SeekFrameAllCameras(first, CPlayData::kTypeRawNormal, 0);
}

void Click(CDialog& dialog, int id) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

INT_PTR RunPreview(CPrintPreviewDLG& preview, const std::function<void(CPrintPreviewDLG&)>& act) {
    // DoModal does not return until the dialog closes, so the action must be registered first. It
    // passes over other dialogs, and its final cancel click is what ends the preview.
    test_progress::WhileOpen([&](CDialog& open) {
        auto* shown = dynamic_cast<CPrintPreviewDLG*>(&open);
        if (shown == nullptr) {
            return false;
        }
        act(*shown);
        Click(*shown, IDCANCEL);
        return true;
    });
    return preview.DoModal();
}

bool Near(const QImage& image, int x, int y, QColor colour, int tolerance) {
    const QColor got = image.pixelColor(x, y);
    // Each channel is compared on its own and the limit is included: with 60, a red of 195 still
    // passes for 255, but 194 does not. Alpha is ignored.
    return std::abs(got.red() - colour.red()) <= tolerance &&
           std::abs(got.green() - colour.green()) <= tolerance &&
           std::abs(got.blue() - colour.blue()) <= tolerance;
}

QColor Red() {
    return QColor(255, 0, 0);
}

QColor Blue() {
    return QColor(0, 0, 255);
}

} // namespace print_tests
