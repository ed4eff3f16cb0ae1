// The acceleration extraction: where the clock cuts pieces, which pieces are long enough, the
// mean and the limits each sample is counted against, the order and number of the pieces kept,
// second-camera blocks, and what a corrupt list or card, a cancel or an abort do.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/extract_clock.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/export_buffers.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <gtest/gtest.h>

namespace {

using fixtures::RecordedAreaPlan;
using fixtures::ScopedTimeZone;

// Limits of channels 0 to 3 as the extraction takes them.
constexpr DWORD Limits(WORD low, WORD high) {
    return DWORD{low} | DWORD{high} << 16;
}

TEST(ExtractClock, APieceStartsAtEveryEvenMinuteAndWhereTheClockJumps) {
    ScopedTimeZone tz("Asia/Tokyo");
    struct Block {
        int minute;
        int second;
        BYTE hold;
        bool starts;
    };
    struct Case {
        const char* what;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"12:01:59 then 12:02:00: the even minute's first second", {{1, 59, 0, false}, {2, 0, 0, true}}},
        {"12:01:58 then 12:02:01: from an odd minute into an even one", {{1, 58, 0, false}, {2, 1, 0, true}}},
        {"12:02:10 then 12:04:20: more than two minutes later", {{2, 10, 0, false}, {4, 20, 0, true}}},
        {"12:04:00 held by its byte 3: the piece starts at 12:04:01",
         {{3, 59, 0, false}, {4, 0, 3, false}, {4, 1, 0, true}, {4, 2, 0, false}}},
        {"a cut stays held while the bytes say 3",
         {{3, 59, 0, false}, {4, 0, 3, false}, {4, 1, 3, false}, {4, 2, 0, true}}},
        {"the first block of a recording at an even minute", {{6, 0, 0, true}, {6, 1, 0, false}}},
        {"within two minutes, even minute to odd", {{2, 10, 0, false}, {3, 20, 0, false}, {3, 59, 0, false}}},
        {"exactly two minutes later, odd to odd", {{1, 30, 0, false}, {3, 30, 0, false}}},
        {"a clock that went back cuts nothing", {{3, 10, 0, false}, {2, 0, 0, false}, {2, 1, 0, false}}},
    };
    for (const Case& c : cases) {
        CExtractClock clock;
        clock.Reset();
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            const Block& b = c.blocks[i];
            const CTime t(2024, 5, 17, 12, b.minute, b.second);
            EXPECT_EQ(clock.StartsPiece(t, b.hold), b.starts) << c.what << ", block " << i;
            clock.Pass(t);
        }
    }
}

// A card whose recordings are scripted block by block: each block's clock second after 09:00 and
// its values; frames are small stored pictures without sound.
class AccelExtract : public ::testing::Test {
protected:
    AccelExtract() {
        fixtures::CardImage::Options options;
        options.sectors = 1u << 18;
        options.storedModelId = FindCardModelByNumber(45)->storedId;
        options.normalSectors = 120000;
        options.eventSectors = 2000;
        options.logSectors = 256;
        card_ = std::make_unique<fixtures::CardImage>(dir_.file("card.img"), options);
    }
    void TearDown() override { fixtures::DrainQueue(); }

    struct Script {
        int blocks = 0;
        std::function<int(int)> clock;
        std::function<void(int, fixtures::SensorBlockFields&)> values;
    };
    fixtures::RecordedAreaPlace Add(const Script& script) {
        RecordedAreaPlan plan;
        plan.frames = script.blocks;
        plan.audio = false;
        plan.jpegFrame = [](int, int) { return fixtures::Bytes(100, 0x5A); };
        plan.clockSecond = script.clock;
        plan.frameValues = script.values;
        plan.areaWord = nextWord_++;
        return card_->AddRecordedArea(plan);
    }

    void Load() {
        card_->Write();
        content_.SetSourceInfo(CString::FromUtf8(card_->path()), 1, CRawCardData::kCardSource, &reader_);
        ASSERT_EQ(LoadContent(content_, 0), 1);
    }

    BYTE Extract(std::vector<WORD> indexes, WORD count = 50, DWORD limits01 = Limits(100, 100),
                 DWORD limits23 = Limits(100, 100), HWND progress = 0) {
        return content_.BuildAccelExtractList(indexes, limits01, limits23, count, progress);
    }

    // The start of piece k's first area as the list shows it.
    std::int64_t PieceStart(int k) const {
        return content_.GetExtractList()[k]
            .GetAreas()[0]
            .GetEndHeader()
            .GetStartDateTime()
            .GetTime()
            .GetTime();
    }

    ScopedTimeZone tz_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
    std::unique_ptr<fixtures::CardImage> card_;
    CCardReader reader_;
    CRawCardData content_;
    std::uint32_t nextWord_ = 0x45580001;
};

std::int64_t At(int minute, int second) {
    return CTime(2024, 5, 17, 9, minute, second).GetTime();
}

TEST_F(AccelExtract, PiecesAreCutByTheClockAndKeptFrom118Seconds) {
    // One block a second from 09:00:00 to 09:05:59: cut at 09:00:00, 09:02:00 and 09:04:00 into
    // three pieces of 119 seconds.
    Add({360, [](int i) { return i; }, {}});
    // 117 seconds (09:10:01 to 09:11:58) and 118 seconds (09:12:01 to 09:13:59).
    Add({118, [](int i) { return 601 + i; }, {}});
    Add({119, [](int i) { return 721 + i; }, {}});
    Load();
    ASSERT_EQ(content_.GetNormalList().GetSize(), 3);

    ASSERT_EQ(Extract({0, 1, 2}), 1);
    const CUnitArray<CQLRecList>& list = content_.GetExtractList();
    ASSERT_EQ(list.GetSize(), 4);
    // Equal totals (nothing exceeds a limit) keep the order in which the pieces were found.
    EXPECT_EQ(PieceStart(0), At(0, 0));
    EXPECT_EQ(PieceStart(1), At(2, 0));
    EXPECT_EQ(PieceStart(2), At(4, 0));
    EXPECT_EQ(PieceStart(3), At(12, 1));
    for (int k = 0; k < 3; ++k) {
        const CQLRecList& piece = list[k];
        ASSERT_EQ(piece.GetAreaCount(), 1) << k;
        EXPECT_EQ(piece.GetAreaEndTime(0).GetTime(), At(2 * k + 1, 59)) << k;
        EXPECT_EQ(piece.GetAreas()[0].GetFrameCount(), 120) << k;
        EXPECT_EQ(piece.GetExtractCounts().samples, 120u) << k;
        EXPECT_EQ(piece.GetExtractCounts().recordingStart.GetTime(), At(0, 0)) << k;
        EXPECT_EQ(piece.GetExtractCounts().recordingEnd.GetTime(), At(5, 59)) << k;
        EXPECT_EQ(piece.GetExtractCounts().Total(), 0u) << k;
    }
    // A piece closed at a cut ends at the block before it, in the card's sectors.
    const CQLAreaDat& first = list[0].GetAreas()[0];
    const CQLAreaDat& second = list[1].GetAreas()[0];
    EXPECT_LT(first.GetLastSector(), second.GetFirstSector());
    EXPECT_EQ(second.GetFirstFrameId(), 120u);
    EXPECT_EQ(list[3].GetAreas()[0].GetFrameCount(), 119);
}

TEST_F(AccelExtract, APieceBeginningAtACutCountsTheFramesOfEveryCamera) {
    // A recording from 09:00:00, one frame a second per camera for four minutes: both pieces begin
    // at a cut (the recording's first block at an even minute, then 09:02:00), so their areas
    // start with headers made up from sensor blocks.
    for (const int cameras : {1, 2}) {
        SCOPED_TRACE(cameras);
        card_ = std::make_unique<fixtures::CardImage>(dir_.file("card" + std::to_string(cameras) + ".img"),
                                                      card_->options());
        RecordedAreaPlan plan;
        plan.frames = 240;
        plan.cameras = cameras;
        plan.audio = false;
        plan.jpegFrame = [](int, int) { return fixtures::Bytes(100, 0x5A); };
        plan.clockSecond = [](int i) { return i; };
        plan.areaWord = nextWord_++;
        card_->AddRecordedArea(plan);
        card_->Write();
        CCardReader reader;
        CRawCardData content;
        content.SetSourceInfo(CString::FromUtf8(card_->path()), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(LoadContent(content, 0), 1);
        ASSERT_EQ(content.GetNormalList().GetSize(), 1);
        const CQLRecList& recording = content.GetNormalList()[0];
        ASSERT_EQ(recording.GetFrameTotal(), 240);

        ASSERT_EQ(content.BuildAccelExtractList(std::vector<WORD>{0}, Limits(100, 100), Limits(100, 100), 50, 0),
                  1);
        const CUnitArray<CQLRecList>& list = content.GetExtractList();
        ASSERT_EQ(list.GetSize(), 2);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            CQLRecList piece = list[k];
            ASSERT_EQ(piece.GetAreaCount(), 1);
            std::array<BYTE, 512> sector{};
            ASSERT_EQ(piece.CountFrames(reader, sector), 1);
            EXPECT_EQ(piece.GetFrameTotal(), 120);
            EXPECT_EQ(piece.GetAreaMix(), recording.GetAreaMix());
            // The export's walk reads every frame of the piece, of each camera.
            fixtures::ExportBuffers buffers;
            DWORD at = piece.GetAreas()[0].GetFirstSector();
            DWORD area = 0;
            int frames = 0;
            for (int calls = 0; area < 1 && calls < 1000; ++calls) {
                buffers.out.sectorLogCount = 0;
                ASSERT_EQ(piece.ReadFrameForExport(reader, at, area, buffers.out), 1) << "call " << calls;
                frames += buffers.out.frameFlag;
            }
            EXPECT_EQ(frames, 120 * cameras);
        }
    }
}

TEST_F(AccelExtract, EachSampleIsCountedAgainstTheRecordingsMeanAndItsChannelsLimit) {
    // 57 samples make the scale 100. Channel 0's mean is 100 (scaled 10000): against the limit 100
    // (scaled 10000) 250 counts (15000) and 200 does not (exactly 10000). Channel 1's one -60
    // lies 5895 from its scaled mean of -105 and counts against the limit 50 (scaled 5000).
    Add({57, [](int i) { return 1 + (i < 56 ? 2 * i : 118); },
         [](int i, fixtures::SensorBlockFields& block) {
             block.frameInfo.accelX = static_cast<std::int16_t>(i == 0   ? 250
                                                                : i == 1 ? 200
                                                                : i < 52 ? 95
                                                                         : 100);
             block.frameInfo.accelY = static_cast<std::int16_t>(i == 0 ? -60 : 0);
         }});
    Load();
    ASSERT_EQ(Extract({0}, 50, Limits(100, 50), Limits(100, 100)), 1);
    ASSERT_EQ(content_.GetExtractList().GetSize(), 1);
    const CQLRecList::ExtractCounts& counts = content_.GetExtractList()[0].GetExtractCounts();
    EXPECT_EQ(counts.samples, 57u);
    EXPECT_EQ(counts.exceed, (std::array<DWORD, 4>{1, 1, 0, 0}));
    const std::span<const std::int16_t> x = std::as_const(content_.GetExtractList()[0]).GetSampleBuffer(0);
    EXPECT_EQ(x[0], 250);
    EXPECT_EQ(x[56], 100);
}

TEST_F(AccelExtract, TheLargestTotalsComeFirstAndTheCountCutsTheList) {
    // Five recordings of 118 seconds whose totals are 2, 5, 5, 1 and 3.
    const int totals[] = {2, 5, 5, 1, 3};
    for (int r = 0; r < 5; ++r) {
        const int k = totals[r];
        Add({60, [r](int i) { return 1 + 240 * r + 2 * i; },
             [k](int i, fixtures::SensorBlockFields& block) {
                 block.frameInfo.accelZ = static_cast<std::int16_t>(i < k ? 1000 : 0);
             }});
    }
    Load();
    ASSERT_EQ(Extract({0, 1, 2, 3, 4}, 3), 1);
    const CUnitArray<CQLRecList>& list = content_.GetExtractList();
    ASSERT_EQ(list.GetSize(), 3);
    const int expected[] = {1, 2, 4};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(list[k].GetExtractCounts().Total(), static_cast<std::uint64_t>(totals[expected[k]])) << k;
        EXPECT_EQ(PieceStart(k), At(0, 1) + 240 * expected[k]) << k;
    }
}

TEST_F(AccelExtract, ARecordingOverTheRingsEndIsWalkedOnFromTheRingsFirstSector) {
    // A ring of 3000 sectors filled with short recordings (three sectors a block) up to at most
    // 560 sectors before its end; then one block a second from 10:00:00 to 10:05:59, which goes on
    // at the ring's first sector with the next pass number inside its second piece. Blocks beyond
    // the limits: 2 in the first piece, 6 after the ring's end in the second and 10 in the third.
    fixtures::CardImage::Options options = card_->options();
    options.normalSectors = 3000;
    card_ = std::make_unique<fixtures::CardImage>(dir_.file("card.img"), options);
    int fillers = 0;
    while (card_->NormalEnd() - Add({30, [&fillers](int i) { return 60 * fillers + i; }, {}}).lastSector >
           560) {
        ++fillers;
    }
    const fixtures::RecordedAreaPlace place =
        Add({360, [](int i) { return 3600 + i; },
             [](int i, fixtures::SensorBlockFields& block) {
                 const bool beyond = (i >= 10 && i < 12) || (i >= 200 && i < 206) || (i >= 300 && i < 310);
                 block.frameInfo.accelZ = static_cast<std::int16_t>(beyond ? 1000 : 0);
             }});
    ASSERT_TRUE(place.wrapped);
    int firstAfterEnd = 0;
    while (place.frames[static_cast<std::size_t>(firstAfterEnd)].head > place.firstSector) {
        ++firstAfterEnd;
    }
    ASSERT_GT(firstAfterEnd, 121);
    ASSERT_LT(firstAfterEnd, 200);
    Load();
    // The short recordings the recording over the ring's end left, and that one, the newest.
    const CUnitArray<CQLRecList>& normal = content_.GetNormalList();
    ASSERT_GT(normal.GetSize(), 1);
    const WORD wrapped = static_cast<WORD>(normal.GetSize() - 1);
    ASSERT_EQ(normal[wrapped].GetAreaCount(), 1);
    ASSERT_TRUE(normal[wrapped].GetAreas()[0].RunsOverRingEnd());
    ASSERT_EQ(normal[wrapped].GetAreas()[0].GetFirstSector(), place.firstSector);

    ASSERT_EQ(Extract({wrapped}), 1);
    const CUnitArray<CQLRecList>& list = content_.GetExtractList();
    ASSERT_EQ(list.GetSize(), 3);
    const int pieces[] = {2, 1, 0};
    const std::uint64_t totals[] = {10, 6, 2};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const CQLRecList& piece = list[k];
        EXPECT_EQ(PieceStart(k), At(0, 0) + 3600 + 120 * pieces[k]);
        ASSERT_EQ(piece.GetAreaCount(), 1);
        EXPECT_EQ(piece.GetAreaEndTime(0).GetTime(), At(1, 59) + 3600 + 120 * pieces[k]);
        EXPECT_EQ(piece.GetAreas()[0].GetFrameCount(), 120);
        EXPECT_EQ(piece.GetExtractCounts().samples, 120u);
        EXPECT_EQ(piece.GetExtractCounts().exceed[2], totals[k]);
        EXPECT_EQ(piece.GetExtractCounts().Total(), totals[k]);
    }
    // The second piece runs over the ring's end, the first lies before it and the third after it.
    EXPECT_TRUE(list[1].GetAreas()[0].RunsOverRingEnd());
    EXPECT_EQ(list[1].GetAreas()[0].GetFirstSector(), place.frames[120].head);
    EXPECT_EQ(list[2].GetAreas()[0].GetFirstSector(), place.frames[0].head);
    EXPECT_EQ(list[0].GetAreas()[0].GetFirstSector(), place.frames[240].head);
    EXPECT_LT(list[0].GetAreas()[0].GetLastSector(), place.firstSector);
    // The export's walk reads every frame of each piece, the one over the ring's end too.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        CQLRecList piece = list[k];
        fixtures::ExportBuffers buffers;
        DWORD sector = piece.GetAreas()[0].GetFirstSector();
        DWORD area = 0;
        int frames = 0;
        for (int calls = 0; area < 1 && calls < 1000; ++calls) {
            buffers.out.sectorLogCount = 0;
            ASSERT_EQ(piece.ReadFrameForExport(reader_, sector, area, buffers.out), 1) << "call " << calls;
            frames += buffers.out.frameFlag;
        }
        EXPECT_EQ(frames, 120);
    }
}

TEST_F(AccelExtract, ARecordingOfOnlySecondCameraBlocksGivesNothing) {
    Add({60, [](int i) { return 1 + 2 * i; },
         [](int, fixtures::SensorBlockFields& block) { block.frameInfo.chunkType = 1; }});
    Load();
    // The list says the first camera recorded.
    content_.GetNormalList()[0].SetAreaMix(1);
    EXPECT_EQ(Extract({0}), 0);
    EXPECT_EQ(content_.GetExtractList().GetSize(), 0);
}

TEST_F(AccelExtract, SamplesBeyondTheBuffersAreCountedButNeverRead) {
    // A recorder that names one frame a second but writes 200 blocks in 119 seconds: its buffers
    // hold 122 samples. The later 78 samples of 5000 raise the mean (scaled 1950000) so that
    // every stored sample of 0 lies beyond the limit.
    Add({200, [](int i) { return 1 + i * 118 / 199; },
         [](int i, fixtures::SensorBlockFields& block) {
             block.frameInfo.frameRate = 1;
             block.frameInfo.accelX = static_cast<std::int16_t>(i < 122 ? 0 : 5000);
         }});
    Load();
    ASSERT_EQ(content_.GetNormalList()[0].GetFrameRate(), 1);
    ASSERT_EQ(Extract({0}), 1);
    ASSERT_EQ(content_.GetExtractList().GetSize(), 1);
    const CQLRecList& piece = content_.GetExtractList()[0];
    EXPECT_EQ(piece.GetSampleCapacity(), 122u);
    EXPECT_EQ(piece.GetExtractCounts().samples, 200u);
    EXPECT_EQ(piece.GetExtractCounts().exceed[0], 122u);
}

TEST_F(AccelExtract, ARateNoRecorderWritesSizesTheBuffersAtTheRecordersFastest) {
    // A damaged recording that names 65535 frames a second: its buffers would hold 65535 x 122
    // samples a channel (64 MiB a piece). They hold a piece at 30 frames a second; every sample
    // is still counted.
    Add({120, [](int i) { return i; },
         [](int i, fixtures::SensorBlockFields& block) {
             block.frameInfo.frameRate = 65535;
             block.frameInfo.accelX = static_cast<std::int16_t>(i == 7 ? 3000 : 0);
         }});
    Load();
    ASSERT_EQ(content_.GetNormalList()[0].GetFrameRate(), 65535);
    ASSERT_EQ(Extract({0}), 1);
    ASSERT_EQ(content_.GetExtractList().GetSize(), 1);
    const CQLRecList& piece = content_.GetExtractList()[0];
    EXPECT_EQ(piece.GetSampleCapacity(), 30u * CQLRecList::kSamplesPerFrame);
    EXPECT_EQ(piece.GetExtractCounts().samples, 120u);
    EXPECT_EQ(piece.GetExtractCounts().exceed, (std::array<DWORD, 4>{1, 0, 0, 0}));
    EXPECT_EQ(std::as_const(piece).GetSampleBuffer(0)[7], 3000);
}

TEST_F(AccelExtract, IndexesOutsideTheListRecordingsWithoutAreasAndBlocksWithoutALength) {
    Add({60, [](int i) { return 1 + 2 * i; },
         [](int i, fixtures::SensorBlockFields& block) {
             // The unit of frame 30 names no length: the walk goes on sector by sector.
             if (i == 30) {
                 block.blockCount = 0;
             }
         }});
    Add({60, [](int i) { return 241 + 2 * i; }, {}});
    Load();
    content_.GetNormalList()[1].GetAreas().RemoveAll();
    ASSERT_EQ(Extract({7, 1, 0}), 1);
    ASSERT_EQ(content_.GetExtractList().GetSize(), 1);
    EXPECT_EQ(content_.GetExtractList()[0].GetExtractCounts().samples, 60u);
    // Nothing usable at all.
    EXPECT_EQ(Extract({7, 1}), 0);
    EXPECT_EQ(content_.GetExtractList().GetSize(), 0);
}

TEST_F(AccelExtract, ACancelOrAbortEndsTheExtraction) {
    Add({60, [](int i) { return 1 + 2 * i; }, {}});
    Load();
    for (const auto& [message, result] : {std::pair{kMsgCancelJob, 2}, std::pair{kMsgAbortJob, 4}}) {
        PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
        EXPECT_EQ(Extract({0}), result);
        EXPECT_EQ(content_.GetExtractList().GetSize(), 0);
        fixtures::DrainQueue();
    }
    EXPECT_EQ(Extract({0}), 1);
}

} // namespace
