/*
 * Builds card images with recordings, loads them through the program's own reader and drives the
 * frame decoder's indexing. A test adds its recordings to a TestCard first and then calls Load,
 * which writes the image and creates the reader and the content that the accessors hand out.
 * OwnerWindow gathers posted messages as the test thread dispatches them, so a test sees them only
 * after asking for them.
 */
#include "tests/playback/frame_decoder_support.h"

#include "cardformat/card_model_table.h"
#include "loading/raw_content_loader.h"
#include "platform/core/message_queue.h"

#include <algorithm>

extern "C" {
#include <libavutil/log.h>
}

namespace decoder_tests {

fixtures::CardImage::Options SmallCard() {
    fixtures::CardImage::Options options;
    options.sectors = 1u << 18;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    // The three areas take 180256 of the 262144 sectors, which leaves the rest of the card for its
    // other structures.
    options.normalSectors = 120000;
    options.eventSectors = 60000;
    options.logSectors = 256;
    return options;
}

TestCard::TestCard(fixtures::CardImage::Options options)
    : image_(std::make_unique<fixtures::CardImage>(dir_.file("card.img"), options)) {
    // Damaged frames make the decoders complain; the tests look at the pictures instead.
    av_log_set_level(AV_LOG_QUIET);
}

// The areas share one word, and the next call gets a new one, which keeps recordings apart. With
// three areas continuesPrevious is false, true, true and continuedNext is true, true, false; a
// single area gets false for both. The plans are taken by value, so the caller's copies stay
// unchanged.
std::vector<fixtures::RecordedAreaPlace>
TestCard::AddRecording(std::vector<fixtures::RecordedAreaPlan> areas) {
    std::vector<fixtures::RecordedAreaPlace> places;
    const std::uint32_t word = nextAreaWord_++;
    for (std::size_t a = 0; a < areas.size(); ++a) {
        fixtures::RecordedAreaPlan& plan = areas[a];
        plan.areaWord = word;
        plan.continuesPrevious = a > 0;
        plan.continuedNext = a + 1 < areas.size();
        places.push_back(image_->AddRecordedArea(plan));
    }
    return places;
}

bool TestCard::Load() {
    image_->Write();
    reader_ = std::make_unique<CCardReader>();
    content_ = std::make_unique<CRawCardData>();
    // The content gets a plain pointer to the reader, which this object owns. The reader is
    // declared before the content and so is destroyed after it.
    content_->SetSourceInfo(CString::FromUtf8(image_->path()), 1, CRawCardData::kCardSource, reader_.get());
    return LoadContent(*content_, 0) == 1;
}

OwnerWindow::OwnerWindow() : handle_(RegisterWindow(this, std::make_shared<CThreadDispatcher>())) {}

OwnerWindow::~OwnerWindow() {
    UnregisterWindow(handle_);
}

LRESULT OwnerWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    messages_.push_back({message, wParam, lParam});
    return 0;
}

// Deliveries reach WindowProc only while this thread dispatches, so the queue is run before the
// list is handed out. The reference is to the live list, which a later call can extend.
const std::vector<OwnerWindow::Message>& OwnerWindow::Messages() {
    DispatchPending();
    return messages_;
}

// Each round first checks the areas and, if one is not indexed, asks for indexing from the start
// frame of each area and waits before going on to the next. A decoder without areas counts as
// indexed; the limit of 20 rounds keeps a stuck decoder from hanging the test.
bool IndexEverything(CFrameDecoder& decoder) {
    for (int round = 0; round < 20; ++round) {
        bool all = true;
        for (int a = 0; a < decoder.GetAreaCount(); ++a) {
            all = all && decoder.IsAreaIndexed(a);
        }
        if (all) {
            return true;
        }
        for (int a = 0; a < decoder.GetAreaCount(); ++a) {
            long long i = decoder.GetArea(a).GetStartFrame();
            decoder.ScheduleIndexing(i, static_cast<WORD>(a));
            decoder.WaitForWorkers();
        }
    }
    return false;
}

BYTE OpenLogs(CRawCardData& content, CPlaySequence& sequence, const std::vector<BYTE>& flags, HWND progress) {
    WORD count = 0;
    return content.OpenSelectedLogs(sequence, flags, count, progress);
}

fixtures::RecordedAreaPlan HalfFixedDrive() {
    fixtures::RecordedAreaPlan plan;
    plan.frames = 100;
    plan.frameValues = [](int i, fixtures::SensorBlockFields& block) {
        block.frameInfo.statusWord = i < 50 ? 2 : 0;
        block.frameInfo.speed = i < 50 ? 1000 : 0;
        block.frameInfo.latitude = 35 * 600000;
        // Positions are in 1/600000 degree, so a step of 600 is 0.001 degree. From frame 50 on the
        // longitude stays at that of frame 49, 0.049 degree east of the start.
        block.frameInfo.longitude = 135 * 600000 + std::min(i, 49) * 600;
        block.frameInfo.accelX = static_cast<std::int16_t>(i == 70 ? -2001 : 100);
    };
    return plan;
}

std::uint64_t HashBytes(std::span<const BYTE> bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    // The exclusive or comes before the multiplication, as FNV-1a requires, and the product wraps
    // at 64 bits. An empty span gives the starting value.
    for (const BYTE b : bytes) {
        hash = (hash ^ b) * 0x100000001B3ull;
    }
    return hash;
}

} // namespace decoder_tests
