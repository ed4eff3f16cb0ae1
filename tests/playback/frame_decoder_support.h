// What the frame decoder's tests share: a small card image whose recordings are loaded as the list
// job loads them, recordings of several areas, a window that collects what the index workers post,
// and a hash of picture bytes.
#pragma once

#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/window_registry.h"
#include "playback/frame_decoder.h"
#include "playback/play_sequence.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace decoder_tests {

// A card with rings large enough for a few hundred frames of small pictures.
fixtures::CardImage::Options SmallCard();

// A card image in a folder of its own; Load writes it and loads its lists.
class TestCard {
public:
    explicit TestCard(fixtures::CardImage::Options options = SmallCard());
    fixtures::CardImage& image() { return *image_; }
    // Adds the areas as one recording (all but the first continue the one before).
    std::vector<fixtures::RecordedAreaPlace> AddRecording(std::vector<fixtures::RecordedAreaPlan> areas);
    // Writes the image and loads its lists; false when the load does not answer 1.
    bool Load();
    CCardReader& reader() { return *reader_; }
    CRawCardData& content() { return *content_; }
    const CQLRecList& Normal(int i) const { return content_->GetNormalList().GetAt(i); }
    const CQLRecList& Event(int i) const { return content_->GetEventList().GetAt(i); }

private:
    fixtures::TempDir dir_;
    std::unique_ptr<fixtures::CardImage> image_;
    std::unique_ptr<CCardReader> reader_;
    std::unique_ptr<CRawCardData> content_;
    std::uint32_t nextAreaWord_ = 0x52450001;
};

// A window of the test thread that keeps the messages posted to it.
class OwnerWindow : public IWindowTarget {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    OwnerWindow();
    ~OwnerWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND handle() const { return handle_; }
    // Runs the deliveries queued for the test thread and answers every message so far.
    const std::vector<Message>& Messages();

private:
    HWND handle_ = 0;
    std::vector<Message> messages_;
};

// Drives the index workers as playback does until every area is indexed; false when rounds run
// out first.
bool IndexEverything(CFrameDecoder& decoder);

// Builds the sequence of the content's logs whose flag is not 0, as opening the history does.
BYTE OpenLogs(CRawCardData& content, CPlaySequence& sequence, const std::vector<BYTE>& flags,
              HWND progress = 0);

// A recording of 100 frames with a fix on the first 50 at 10 m/s; a position on every frame,
// moving east 0.001 degree a frame on the fixed ones; accelerations of 100 thousandths of G but
// -2001 on frame 70.
fixtures::RecordedAreaPlan HalfFixedDrive();

// A 64-bit FNV-1a hash of bytes.
std::uint64_t HashBytes(std::span<const BYTE> bytes);

} // namespace decoder_tests
