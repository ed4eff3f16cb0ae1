// Reports, history and extraction on synthetic cards, each against pread of the same sectors of the
// same image in the same run (the image is a sparse file, so both read from memory):
// - the complete index of a recording of 1 GiB (eight areas of 508 frames of 256 KiB each, written
//   as holes) in MB/s of the recording's sectors, with the process's peak RSS;
// - building the sequence of four logs of 1800 records that name frames of a recording of two
//   cameras, in records/s and MB/s of the logs' sectors, against pread of the logs alone and of
//   the logs and the two cameras' blocks of every record, sector by sector as the sequence finds
//   them;
// - the acceleration extraction over ten two-minute recordings at 30 frames a second, in card
//   sectors/s.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "playback/frame_decoder.h"
#include "playback/play_sequence.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Every benchmark first gets its card from a builder that writes a synthetic image, loads its
// lists through one reader and keeps the result in a static, so that work happens once and outside
// the timed loops. The measured code then runs on the loaded content, and a twin benchmark preads
// the sector ranges that the same lists give. A builder therefore has to finish Load before
// anything asks for a range. Totals grow only in the loops and become rates or per-iteration
// figures afterwards.
constexpr std::uint64_t kSectorBytes = 512;
// The runs the baselines read at once: the complete index's window.
constexpr std::uint64_t kRunBytes = 32u << 20;

// Load hands content a raw pointer to the reader. Members are destroyed in reverse order, so
// content goes before the reader it was given, and dir, which holds the image, goes last; keep
// this order when adding members.
struct Card {
    fixtures::TempDir dir;
    std::string path;
    std::unique_ptr<CCardReader> reader;
    std::unique_ptr<CRawCardData> content;
};

// All sizes are in sectors of 512 bytes: 1u << 22 makes a card of 2 GiB, 1u << 20 one of 512 MiB.
// The model lookup is dereferenced directly, so the table must hold number 45.
fixtures::CardImage::Options Options(std::uint32_t sectors, std::uint32_t normal, std::uint32_t log) {
    fixtures::CardImage::Options options;
    options.sectors = sectors;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = normal;
    options.eventSectors = 1000;
    options.logSectors = log;
    return options;
}

// The order matters: the image has to be written before it can be read back, and the content needs
// its path and reader before LoadContent uses them. The reader stays in the card, so its read
// count keeps growing over all benchmarks that share the card.
void Load(Card& card, fixtures::CardImage& image) {
    image.Write();
    card.path = image.path();
    card.reader = std::make_unique<CCardReader>();
    card.content = std::make_unique<CRawCardData>();
    card.content->SetSourceInfo(CString::FromUtf8(image.path()), 1, CRawCardData::kCardSource,
                                card.reader.get());
    LoadContent(*card.content, 0);
}

// Reads the sectors [first, last] of the image with pread in runs of at most run bytes; the bytes.
std::uint64_t PreadSectors(const std::string& path, std::uint32_t first, std::uint32_t last,
                           std::uint64_t run, std::vector<std::uint8_t>& buffer) {
    // When the open fails, fd is negative, the loop is skipped and the result is 0.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint64_t done = 0;
    std::uint64_t position = first * kSectorBytes;
    // Both sectors are included, so first = last = 10 gives the bytes 5120 up to 5632, one sector.
    // Widening last before adding 1 keeps the highest 32-bit sector number from wrapping to 0.
    const std::uint64_t end = (std::uint64_t{last} + 1) * kSectorBytes;
    // The caller's buffer is reused, so repeated calls with the same run allocate only the first
    // time.
    buffer.resize(run);
    while (fd >= 0 && position < end) {
        const std::size_t bytes = static_cast<std::size_t>(std::min(run, end - position));
        const ssize_t got = ::pread(fd, buffer.data(), bytes, static_cast<off_t>(position));
        // Zero means the end of the file and a negative value an error; either ends the reading,
        // and the bytes read until then are returned.
        if (got <= 0) {
            break;
        }
        // Advancing by what pread returned, not by what was asked, lets a short read continue
        // where it stopped.
        position += static_cast<std::uint64_t>(got);
        done += static_cast<std::uint64_t>(got);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    benchmark::DoNotOptimize(buffer.data());
    return done;
}

// Linux gives ru_maxrss in KiB, so 524288 becomes 512 MiB. It is the highest value since the
// process started and never falls, so it also covers building the card and all earlier benchmarks.
double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// ---------------------------------------------------------------------------------------------
// The complete index of a recording of 1 GiB

Card& BigRecording() {
    // The library may call a benchmark function several times while it looks for an iteration
    // count; the static makes the later calls return the card already built.
    static std::unique_ptr<Card> card;
    if (card) {
        return *card;
    }
    card = std::make_unique<Card>();
    // The frame data alone takes 8 * 508 * 512 = 2,080,768 sectors, so 2,200,000 leaves 119,232
    // for everything else the areas hold.
    fixtures::CardImage image(card->dir.file("card.img"), Options(1u << 22, 2200000, 256));
    constexpr int kAreas = 8;
    for (int a = 0; a < kAreas; ++a) {
        fixtures::RecordedAreaPlan plan;
        plan.frames = 508;
        plan.unwrittenData = 256u << 10;
        plan.areaWord = 0x42494731;
        // The first area only continues forward, the last only backward and the six between both
        // ways. This chain makes the areas one recording, which the benchmarks fetch with
        // GetAt(0).
        plan.continuesPrevious = a > 0;
        plan.continuedNext = a + 1 < kAreas;
        image.AddRecordedArea(plan);
    }
    Load(*card, image);
    return *card;
}

// Adds up the areas' own sectors, without gaps between areas. The last sector is included: an area
// from 100 to 355 counts 256 sectors, or 131,072 bytes.
std::uint64_t RecordingBytes(const CQLRecList& recording) {
    std::uint64_t bytes = 0;
    for (int a = 0; a < recording.GetAreaCount(); ++a) {
        const CQLAreaDat& area = recording.GetAreas()[a];
        bytes += (std::uint64_t{area.GetLastSector()} - area.GetFirstSector() + 1) * kSectorBytes;
    }
    return bytes;
}

void BM_CompleteIndex1GiB(benchmark::State& state) {
    Card& card = BigRecording();
    const CQLRecList& recording = card.content->GetNormalList().GetAt(0);
    std::uint64_t bytes = 0;
    // The reader's count is cumulative and shared, so the start value is subtracted later to leave
    // this run's reads, which are then divided by the iterations.
    const std::uint64_t readsBefore = card.reader->GetFileReadCount();
    for (auto _ : state) {
        // A new decoder in each iteration makes every pass build the index from nothing instead of
        // finding the last one.
        CFrameDecoder decoder;
        decoder.AttachRecording(recording, card.reader.get());
        // A return of 1 is not enough: the last frame must also have a sector, so an index that
        // stops early cannot pass as a fast one. The frame is asked for only after the indexing
        // succeeded.
        if (decoder.IndexRecordingData(0) != 1 ||
            decoder.GetFrameLba(decoder.GetFrameCount() - 1) == CFrameDecoder::kNone) {
            state.SkipWithError("the complete index failed");
            return;
        }
        bytes += RecordingBytes(recording);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["frames"] = static_cast<double>(recording.GetFrameTotal());
    state.counters["reads"] = static_cast<double>(card.reader->GetFileReadCount() - readsBefore) /
                              static_cast<double>(state.iterations());
    state.counters["peak RSS MiB"] = PeakRssMiB();
}

void BM_PreadRecording1GiB(benchmark::State& state) {
    Card& card = BigRecording();
    const CQLRecList& recording = card.content->GetNormalList().GetAt(0);
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        for (int a = 0; a < recording.GetAreaCount(); ++a) {
            const CQLAreaDat& area = recording.GetAreas()[a];
            // Each area is read on its own, so no run crosses into the next. With 127 MiB of frame
            // data, an area takes at least four runs of 32 MiB.
            bytes += PreadSectors(card.path, area.GetFirstSector(), area.GetLastSector(), kRunBytes, buffer);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["peak RSS MiB"] = PeakRssMiB();
}

// ---------------------------------------------------------------------------------------------
// The sequence of four logs

constexpr int kLogRecords = 1800;

Card& FourLogs() {
    static std::unique_ptr<Card> card;
    // The plan receives only pointers to the clips, so they have to stay alive while the image
    // uses them.
    static fixtures::H264Clip clip;
    static fixtures::H264Clip sub;
    if (card) {
        return *card;
    }
    card = std::make_unique<Card>();
    fixtures::CardImage image(card->dir.file("card.img"), Options(1u << 20, 100000, 8000));
    clip = fixtures::NumberedH264Clip(320, 240, 300, 30, 0);
    sub = fixtures::NumberedH264Clip(320, 240, 300, 30, 1000);
    fixtures::RecordedAreaPlan plan;
    plan.frames = 300;
    plan.cameras = 2;
    plan.clip = &clip;
    plan.subClip = &sub;
    plan.areaWord = 0x4C4F4731;
    const fixtures::RecordedAreaPlace place = image.AddRecordedArea(plan);
    std::vector<const fixtures::WrittenFrame*> frames;
    for (const fixtures::WrittenFrame& f : place.frames) {
        // Records name frames of camera 0 only; the other camera's block is left for the sequence
        // to find. The pointers refer into place.frames, so place must outlive this vector.
        if (f.camera == 0) {
            frames.push_back(&f);
        }
    }
    for (int g = 0; g < 4; ++g) {
        image.SkipLogSectors(0, 0);
        image.AddLog(kLogRecords + 1, 0x4C4F4740u + static_cast<std::uint32_t>(g),
                     [&frames](int i, fixtures::LogRecordFields& record) {
                         // The records cycle through the frames: with 300 of them, record 300
                         // names frame 0 again. Number, sector and time below come from the same
                         // frame, so the reference agrees with itself.
                         const fixtures::WrittenFrame& f =
                             *frames[static_cast<std::size_t>(i) % frames.size()];
                         record.firstText = "CARDID-0001";
                         record.secondText = "SET01";
                         record.firstRefSequence = f.chunkId;
                         record.firstRefSector = f.head;
                         record.firstRefTime = f.time;
                         record.speed = 1000u + static_cast<std::uint32_t>(i);
                     });
    }
    Load(*card, image);
    return *card;
}

// Takes the first record index as a log's first sector and the first piece value as its last, both
// included. Only element 0 is used, so each log counts as one unbroken run.
std::uint64_t LogBytes(const CUnitArray<CQLLogList>& logs) {
    std::uint64_t bytes = 0;
    for (const CQLLogList& log : logs) {
        bytes += (std::uint64_t(log.GetPieceValues()[0]) - log.GetRecordIndexes()[0] + 1) * kSectorBytes;
    }
    return bytes;
}

void BM_BuildFourLogSequence(benchmark::State& state) {
    Card& card = FourLogs();
    // One flag for each log, all set to 1, so all the logs go into one sequence.
    const std::vector<BYTE> flags(static_cast<std::size_t>(card.content->GetLogList().GetSize()), 1);
    std::int64_t records = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        CPlaySequence sequence;
        WORD count = 0;
        // The second test makes sure that the further camera was found for the first index;
        // without it, a sequence lacking that work would be timed as if complete.
        if (card.content->OpenSelectedLogs(sequence, flags, count, 0) != 1 ||
            sequence.GetChannelLba(1, 0) == CPlaySequence::kNone) {
            state.SkipWithError("the sequence was not built");
            return;
        }
        records += sequence.GetCount();
        bytes += LogBytes(card.content->GetLogList());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // kIsRate divides the value by the elapsed time, so it needs the total over all iterations,
    // not the count of one.
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_PreadFourLogs(benchmark::State& state) {
    Card& card = FourLogs();
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        for (const CQLLogList& log : card.content->GetLogList()) {
            bytes += PreadSectors(card.path, static_cast<std::uint32_t>(log.GetRecordIndexes()[0]),
                                  static_cast<std::uint32_t>(log.GetPieceValues()[0]), kRunBytes, buffer);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The sectors the sequence reads besides the logs: each index's main camera block and the further
// camera's block it walks to.
const std::vector<std::uint32_t>& BlockSectors(Card& card) {
    // Filled on the first call and returned unchanged later, whatever card is passed, so it serves
    // one card only. The sectors lie in pairs, main camera then further camera, in sequence order.
    static std::vector<std::uint32_t> sectors;
    if (sectors.empty()) {
        CPlaySequence sequence;
        const std::vector<BYTE> flags(static_cast<std::size_t>(card.content->GetLogList().GetSize()), 1);
        WORD count = 0;
        card.content->OpenSelectedLogs(sequence, flags, count, 0);
        for (long long i = 0; i < sequence.GetCount(); ++i) {
            sectors.push_back(sequence.GetMainLba(i));
            sectors.push_back(sequence.GetChannelLba(1, i));
        }
    }
    return sectors;
}

void BM_PreadFourLogsAndTheirBlocks(benchmark::State& state) {
    Card& card = FourLogs();
    const std::vector<std::uint32_t>& blocks = BlockSectors(card);
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> sector(kSectorBytes);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        for (const CQLLogList& log : card.content->GetLogList()) {
            bytes += PreadSectors(card.path, static_cast<std::uint32_t>(log.GetRecordIndexes()[0]),
                                  static_cast<std::uint32_t>(log.GetPieceValues()[0]), kRunBytes, buffer);
        }
        const int fd = ::open(card.path.c_str(), O_RDONLY | O_CLOEXEC);
        // One read per block, in sequence order and without merging neighbours, costs two system
        // calls for each record. The open and close around the loop are timed too.
        for (const std::uint32_t s : blocks) {
            benchmark::DoNotOptimize(
                ::pread(fd, sector.data(), kSectorBytes, static_cast<off_t>(s * kSectorBytes)));
        }
        ::close(fd);
    }
    // The logs' bytes only, as the sequence's figure counts them.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Two blocks belong to each record, so half the list's size is the number of records per
    // iteration.
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(blocks.size() / 2 * state.iterations()), benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------------------------------------
// The acceleration extraction over ten recordings

Card& TenRecordings() {
    static std::unique_ptr<Card> card;
    if (card) {
        return *card;
    }
    card = std::make_unique<Card>();
    // The frame data takes 10 * 3600 * 40 = 1,440,000 sectors, which leaves 260,000 of the normal
    // area for the rest.
    fixtures::CardImage image(card->dir.file("card.img"), Options(1u << 22, 1700000, 256));
    for (int r = 0; r < 10; ++r) {
        fixtures::RecordedAreaPlan plan;
        plan.frames = 3600;
        plan.audio = false;
        plan.unwrittenData = 20u << 10;
        // At 30 frames a second, 3600 frames last 120 seconds; starting every 240 seconds leaves
        // two minutes between recordings.
        plan.startSecond = 240 * r;
        plan.areaWord = 0x45585400u + static_cast<std::uint32_t>(r);
        plan.frameValues = [](int i, fixtures::SensorBlockFields& block) {
            // X runs from -300 to 299 and Y from -200 to 199, the same in every run: frame 10 gets
            // 370 - 300 = 70 and 130 - 200 = -70. Neighbouring frames differ widely, so the
            // extraction meets changing values all the time.
            block.frameInfo.accelX = static_cast<std::int16_t>((i * 37) % 600 - 300);
            block.frameInfo.accelY = static_cast<std::int16_t>((i * 53) % 400 - 200);
        };
        image.AddRecordedArea(plan);
    }
    Load(*card, image);
    return *card;
}

std::uint64_t ListSectors(const CUnitArray<CQLRecList>& list) {
    std::uint64_t sectors = 0;
    for (const CQLRecList& recording : list) {
        sectors += RecordingBytes(recording) / kSectorBytes;
    }
    return sectors;
}

void BM_ExtractTenRecordings(benchmark::State& state) {
    Card& card = TenRecordings();
    std::vector<WORD> indexes;
    for (WORD i = 0; i < card.content->GetNormalCount(); ++i) {
        indexes.push_back(i);
    }
    std::uint64_t sectors = 0;
    for (auto _ : state) {
        if (card.content->BuildAccelExtractList(indexes, 0x00640064, 0x00640064, 50, 0) != 1) {
            state.SkipWithError("the extraction failed");
            return;
        }
        // Counts the full span of the recordings, whatever part of it the extraction reads, so the
        // rate says how much card is covered and compares directly with the pread figure.
        sectors += ListSectors(card.content->GetNormalList());
    }
    state.counters["recordings"] = static_cast<double>(indexes.size());
    state.counters["sectors/s"] =
        benchmark::Counter(static_cast<double>(sectors), benchmark::Counter::kIsRate);
}

void BM_PreadTenRecordings(benchmark::State& state) {
    Card& card = TenRecordings();
    std::vector<std::uint8_t> buffer;
    std::uint64_t sectors = 0;
    for (auto _ : state) {
        for (const CQLRecList& recording : card.content->GetNormalList()) {
            for (int a = 0; a < recording.GetAreaCount(); ++a) {
                const CQLAreaDat& area = recording.GetAreas()[a];
                // Runs are 1 MiB here, or 2048 sectors, not the 32 MiB of the other baselines.
                // Dividing the bytes returned counts only sectors that were really read.
                sectors +=
                    PreadSectors(card.path, area.GetFirstSector(), area.GetLastSector(), 1u << 20, buffer) /
                    kSectorBytes;
            }
        }
    }
    state.counters["sectors/s"] =
        benchmark::Counter(static_cast<double>(sectors), benchmark::Counter::kIsRate);
}

} // namespace

// Benchmarks run in the order registered. The complete index comes first, so its peak RSS is not
// raised by the later cards, while the pread figure after it cannot be lower. Without UseRealTime
// the rates rest on the main thread's CPU time, not on wall time.
BENCHMARK(BM_CompleteIndex1GiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadRecording1GiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFourLogSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadFourLogs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadFourLogsAndTheirBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractTenRecordings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadTenRecordings)->Unit(benchmark::kMillisecond);
