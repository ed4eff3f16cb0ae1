// The card-image fuzz target starts from seed inputs kept under fuzz/corpus/fuzz_card_image/: the
// sectors of recordings and logs as the recorders write them, made by the card image builder with
// the target's card geometry, so that fuzzing begins with lists that load. These tests keep the
// committed seeds equal to what the builder makes, check that each seed loads through the target's
// harness exactly as the same card loads from its own image, and run every committed input (seeds
// and inputs that once broke a load) through the harness. After a deliberate layout change, run
// them once with CORVANE_WRITE_FUZZ_SEEDS=1 to write the seeds anew.
#include "cardformat/card_model_table.h"
#include "fuzz/card_image_harness.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::RecordedAreaPlan;
using fuzzing::CardImageHarness;

const std::filesystem::path kCorpus =
    std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_card_image";
// The whole-card target's seeds: the management area as made, then the same cards' runs.
const std::filesystem::path kWholeCardCorpus =
    std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_card_management";

CardImage::Options HarnessGeometry() {
    CardImage::Options options;
    options.sectors = CardImageHarness::kSectors;
    options.normalSectors = CardImageHarness::kNormalSectors;
    options.eventSectors = CardImageHarness::kEventSectors;
    options.logSectors = CardImageHarness::kLogSectors;
    options.formatId = CardImageHarness::kFormatId;
    options.normalPassCounter = CardImageHarness::kNormalPassCounter;
    options.eventPassCounter = CardImageHarness::kEventPassCounter;
    options.logPassCounter = CardImageHarness::kLogPassCounter;
    options.subBlocks = CardImageHarness::kSubBlocks;
    options.storedModelId = FindCardModelByNumber(CardImageHarness::kModelNumber)->storedId;
    return options;
}

RecordedAreaPlan Area(std::uint8_t kind, int frames) {
    RecordedAreaPlan plan;
    plan.kind = kind;
    plan.frames = frames;
    plan.audio = false;
    plan.clip = &fixtures::TinyH264Clip();
    return plan;
}

// The seeds: what each one's card holds.
struct Seed {
    const char* name;
    std::function<void(CardImage&)> fill;
};

const Seed kSeeds[] = {
    {"normal.bin",
     [](CardImage& card) {
         card.AddRecordedArea(Area(1, 3));
         RecordedAreaPlan twoCameras = Area(1, 2);
         twoCameras.cameras = 2;
         card.AddRecordedArea(twoCameras);
         RecordedAreaPlan unclosed = Area(4, 3);
         unclosed.endHeaders = false;
         card.AddRecordedArea(unclosed);
     }},
    {"events.bin",
     [](CardImage& card) {
         RecordedAreaPlan impact = Area(3, 2);
         impact.endTriggerWord = 0x2001;
         impact.endStatusBits = 0x01;
         card.AddRecordedArea(impact);
         card.AddRecordedArea(Area(5, 2));
         card.AddRecordedArea(Area(2, 2));
     }},
    {"logs.bin",
     [](CardImage& card) {
         card.AddLog(20);
         card.AddLog(13);
     }},
    {"wrapped.bin",
     [](CardImage& card) {
         // The normal ring runs over its end twice; the newest areas overwrite the oldest.
         for (int i = 0; i < 9; ++i) {
             card.AddRecordedArea(Area(1, 3));
         }
         card.AddLog(40);
         card.AddLog(40);
     }},
};

// The card's written sectors as the harness's input: one run per stretch of consecutive sectors
// of one ring.
Bytes InputOf(const CardImage& card) {
    const auto ringOf = [&](std::uint32_t sector) {
        for (const auto ring :
             {CardImageHarness::kNormalRing, CardImageHarness::kEventRing, CardImageHarness::kLogArea}) {
            const std::uint32_t start = CardImageHarness::RingStart(ring);
            if (sector >= start && sector < start + CardImageHarness::RingSectors(ring)) {
                return ring;
            }
        }
        throw std::logic_error("a written sector outside the rings");
    };
    Bytes input;
    Bytes run;
    CardImageHarness::Ring runRing = CardImageHarness::kNormalRing;
    std::uint32_t runFirst = 0;
    std::uint32_t next = 0;
    const auto flush = [&] {
        if (!run.empty()) {
            const Bytes encoded = CardImageHarness::EncodeRun(
                runRing, static_cast<std::uint16_t>(runFirst - CardImageHarness::RingStart(runRing)), run);
            input.insert(input.end(), encoded.begin(), encoded.end());
            run.clear();
        }
    };
    for (const auto& [sector, written] : card.Sectors()) {
        const CardImageHarness::Ring ring = ringOf(sector);
        if (run.empty() || ring != runRing || sector != next || run.size() >= 255 * 512) {
            flush();
            runRing = ring;
            runFirst = sector;
        }
        run.insert(run.end(), written.bytes.begin(), written.bytes.end());
        next = sector + 1;
    }
    flush();
    return input;
}

Bytes ReadFile(const std::filesystem::path& path) {
    return fixtures::ReadFileBytes(path.string());
}

class FuzzCardImage : public ::testing::Test {
protected:
    fixtures::TempDir dir_;
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

TEST_F(FuzzCardImage, TheHarnessLaysOutTheCardAsTheImageBuilderDoes) {
    const CardImage card(dir_.file("card.img"), HarnessGeometry());
    EXPECT_EQ(CardImageHarness::RingStart(CardImageHarness::kNormalRing), card.NormalStart());
    EXPECT_EQ(CardImageHarness::RingStart(CardImageHarness::kEventRing), card.EventStart());
    EXPECT_EQ(CardImageHarness::RingStart(CardImageHarness::kLogArea), card.LogStart());
    EXPECT_EQ(CardImageHarness::RingStart(CardImageHarness::kLogArea) + CardImageHarness::kLogSectors - 1,
              card.LogEnd());
}

TEST_F(FuzzCardImage, SeedsAreTheBuildersCardsAndLoadAsThoseCardsDo) {
    const bool write = std::getenv("CORVANE_WRITE_FUZZ_SEEDS") != nullptr;
    CardImageHarness harness;
    for (const Seed& seed : kSeeds) {
        SCOPED_TRACE(seed.name);
        CardImage card(dir_.file(seed.name), HarnessGeometry());
        seed.fill(card);
        card.Write();
        const Bytes input = InputOf(card);
        Bytes wholeCard = harness.ManagementRuns();
        wholeCard.insert(wholeCard.end(), input.begin(), input.end());
        const std::pair<std::filesystem::path, const Bytes*> corpora[] = {{kCorpus, &input}, {kWholeCardCorpus, &wholeCard}};
        for (const auto& [corpus, bytes] : corpora) {
            const std::filesystem::path file = corpus / seed.name;
            if (write) {
                std::filesystem::create_directories(corpus);
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
            }
            EXPECT_EQ(ReadFile(file), *bytes) << "committed seed differs from the builder's card";
        }

        CCardReader reader;
        CRawCardData content;
        content.SetSourceInfo(CString::FromUtf8(card.path()), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(LoadContent(content, 0), 1);
        for (const CardImageHarness::Outcome& outcome : {harness.Run(input), harness.RunWholeCard(wholeCard)}) {
            EXPECT_TRUE(outcome.sound);
            EXPECT_EQ(outcome.result, 1);
            EXPECT_EQ(outcome.normal, content.GetNormalList().GetSize());
            EXPECT_EQ(outcome.events, content.GetEventList().GetSize());
            EXPECT_EQ(outcome.logs, content.GetLogList().GetSize());
            EXPECT_GT(outcome.normal + outcome.events + outcome.logs, 0);
        }
    }
}

TEST_F(FuzzCardImage, EveryCommittedInputLoadsSoundly) {
    CardImageHarness harness;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes input = ReadFile(entry.path());
        const CardImageHarness::Outcome outcome = harness.Run(input);
        EXPECT_TRUE(outcome.sound);
        ++inputs;
    }
    for (const auto& entry : std::filesystem::directory_iterator(kWholeCardCorpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_TRUE(harness.RunWholeCard(ReadFile(entry.path())).sound);
        ++inputs;
    }
    EXPECT_GE(inputs, 2 * static_cast<int>(std::size(kSeeds)));
    // Nothing at all is an empty card.
    const CardImageHarness::Outcome empty = harness.Run({});
    EXPECT_TRUE(empty.sound);
    EXPECT_EQ(empty.result, 1);
    EXPECT_EQ(empty.normal + empty.events + empty.logs, 0);
}

} // namespace
