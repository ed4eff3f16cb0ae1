/*
 * Builds a small card image once, then rewrites parts of it for each input and checks what the
 * loader makes of it. The constructor lays out the image through the fixtures and keeps a copy of
 * its management sectors. Run and RunWholeCard go through Load, which calls WriteRuns to reset the
 * image and apply the input, loads the card and compares the lists with what the card can hold.
 * The image file and its descriptor are shared by all calls on one harness, so each call replaces
 * the card the last one left.
 */
#include "fuzz/card_image_harness.h"

#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "platform/core/raw_drive.h"
#include "tests/fixtures/management_area_image.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fuzzing {

namespace {

// The ring byte, two offset bytes and the sector count; EncodeRun and WriteRuns must agree on this
// layout.
constexpr std::size_t kRunHeaderBytes = 4;

// The recorder area: an eighth of the card on, to its last sector, with one block set (the format
// block and its sub-blocks) at each end.
constexpr std::uint32_t kAreaFirst = static_cast<std::uint32_t>(CardImageHarness::kSectors / 8);
// Both ends of the area are inclusive, hence the + 1 wherever a length is taken from them. With
// 131072 sectors the area runs from 16384 to 131071.
constexpr std::uint32_t kAreaLast = static_cast<std::uint32_t>(CardImageHarness::kSectors - 1);
constexpr std::uint32_t kFatStart = 64;
constexpr std::uint32_t kSetSectors = CardImageHarness::kSubBlocks + 1u;
// The rings follow the primary set without a gap: the set takes 16384 and 16385, the normal ring
// starts at 16386 and the event ring at 16450.
constexpr std::uint32_t kNormalStart = kAreaFirst + kSetSectors;
constexpr std::uint32_t kEventStart = kNormalStart + CardImageHarness::kNormalSectors;
constexpr std::uint32_t kLogEnd = kAreaLast - kSetSectors;
// The log area is placed from the other end, right before the mirror set: it ends at 131069 and
// starts at 131069 - 32 + 1 = 131038.
constexpr std::uint32_t kLogStart = kLogEnd - CardImageHarness::kLogSectors + 1;

// A folder of its own for the image: in memory where the machine has /dev/shm.
std::string MakeFolder() {
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    // Being a folder is not enough, since the image has to be written there; without write access
    // the system's temporary folder is taken.
    if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0) {
        base = std::filesystem::temp_directory_path();
    }
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and holds the
    // real folder name afterwards.
    std::string pattern = (base / "corvane-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for the fuzz card image");
    }
    return pattern;
}

} // namespace

// path_ is built from folder_, which works because folder_ is declared first in the class and so
// is initialized first. The image is written by path before the descriptor is opened on it.
CardImageHarness::CardImageHarness() : folder_(MakeFolder()), path_(folder_ + "/card.img") {
    WriteBaseImage();
    fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error("cannot open the fuzz card image " + path_);
    }
    // This must stay the order of the Ring enumerators from kPartitionTable on: ManagementRuns and
    // WriteRuns work out the ring of an entry from its index in management_.
    for (const Ring ring : {kPartitionTable, kFatBoot, kPrimarySet, kMirrorSet}) {
        std::vector<std::uint8_t> bytes(std::size_t{RingSectors(ring)} * RAW_SECTOR_SIZE);
        const off_t position = static_cast<off_t>(std::uint64_t{RingStart(ring)} * RAW_SECTOR_SIZE);
        if (pread(fd_, bytes.data(), bytes.size(), position) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("cannot read the fuzz card image " + path_);
        }
        management_.push_back(std::move(bytes));
    }
}

CardImageHarness::~CardImageHarness() {
    if (fd_ >= 0) {
        close(fd_);
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
}

std::uint32_t CardImageHarness::RingStart(Ring ring) {
    switch (ring) {
    case kNormalRing:
        return kNormalStart;
    case kEventRing:
        return kEventStart;
    case kLogArea:
        return kLogStart;
    case kPartitionTable:
        return 0;
    case kFatBoot:
        return kFatStart;
    case kPrimarySet:
        return kAreaFirst;
    case kMirrorSet:
        // The mirror set takes the last two sectors of the area, 131070 and 131071.
        return kAreaLast - kSetSectors + 1;
    }
    return kNormalStart;
}

std::uint32_t CardImageHarness::RingSectors(Ring ring) {
    switch (ring) {
    case kNormalRing:
        return kNormalSectors;
    case kEventRing:
        return kEventSectors;
    case kLogArea:
        return kLogSectors;
    case kPartitionTable:
    case kFatBoot:
        return 1;
    case kPrimarySet:
    case kMirrorSet:
        return kSetSectors;
    }
    return kNormalSectors;
}

void CardImageHarness::WriteBaseImage() {
    fixtures::CreateSparseImage(path_, kSectors);
    // The first partition fills the gap from sector 64 up to the recorder area, 16384 - 64 = 16320
    // sectors, and the second one is the whole recorder area.
    fixtures::WriteCardPartitionTable(path_, kFatStart, kAreaFirst - kFatStart, kAreaFirst,
                                      kAreaLast - kAreaFirst + 1);
    fixtures::ManagementAreaImage management(kSubBlocks, 0);
    management.Block()
        .FormatId(kFormatId)
        .Areas(kNormalStart, kEventStart - 1, kEventStart, kEventStart + kEventSectors - 1, kLogStart,
               kLogEnd)
        .PassCounters(kNormalPassCounter, kEventPassCounter, kLogPassCounter)
        .ModelId(FindCardModelByNumber(kModelNumber)->storedId)
        .Stamp(24, 5, 17, 9, 0, 0);
    management.Seal().WriteTo(path_, kAreaFirst, kAreaLast);
}

void CardImageHarness::WriteSectors(std::uint32_t sector, std::span<const std::uint8_t> bytes) {
    const off_t position = static_cast<off_t>(std::uint64_t{sector} * RAW_SECTOR_SIZE);
    // A short write counts as a failure too, since a half-written sector would make the outcome
    // depend on the bytes that were there before.
    if (pwrite(fd_, bytes.data(), bytes.size(), position) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("cannot write the fuzz card image " + path_);
    }
}

std::vector<std::uint8_t> CardImageHarness::EncodeRun(Ring ring, std::uint16_t offset,
                                                      std::span<const std::uint8_t> sectors) {
    // Rounded up, so one byte past a full sector takes a second sector; the zeros that run is
    // filled with below pad it.
    const std::size_t count = (sectors.size() + RAW_SECTOR_SIZE - 1) / RAW_SECTOR_SIZE;
    // The count travels in a single byte, so a larger one would be cut off without notice.
    if (count > 0xFF) {
        throw std::invalid_argument("a run holds at most 255 sectors");
    }
    std::vector<std::uint8_t> run(kRunHeaderBytes + count * RAW_SECTOR_SIZE, 0);
    run[0] = ring;
    run[1] = static_cast<std::uint8_t>(offset & 0xFF);
    run[2] = static_cast<std::uint8_t>(offset >> 8);
    run[3] = static_cast<std::uint8_t>(count);
    std::copy(sectors.begin(), sectors.end(), run.begin() + kRunHeaderBytes);
    return run;
}

std::vector<std::uint8_t> CardImageHarness::ManagementRuns() const {
    std::vector<std::uint8_t> runs;
    for (std::size_t i = 0; i < management_.size(); ++i) {
        const auto run = EncodeRun(static_cast<Ring>(kPartitionTable + i), 0, management_[i]);
        runs.insert(runs.end(), run.begin(), run.end());
    }
    return runs;
}

CardImageHarness::Outcome CardImageHarness::Run(std::span<const std::uint8_t> input, const Visit& visit) {
    // The number of rings is the divisor for the ring byte: 3 leaves only the two rings and the
    // log area within reach, 7 adds the management places.
    return Load(input, 3, visit);
}

CardImageHarness::Outcome CardImageHarness::RunWholeCard(std::span<const std::uint8_t> input, const Visit& visit) {
    return Load(input, 7, visit);
}

void CardImageHarness::WriteWholeCard(std::span<const std::uint8_t> input) {
    WriteRuns(input, 7);
}

void CardImageHarness::WriteRuns(std::span<const std::uint8_t> input, int rings) {
    // Sized for the normal ring, the largest of the three that are emptied; a larger event ring or
    // log area would run past the end of this span.
    static const std::vector<std::uint8_t> zeros(std::size_t{kNormalSectors} * RAW_SECTOR_SIZE, 0);
    for (const Ring ring : {kNormalRing, kEventRing, kLogArea}) {
        WriteSectors(RingStart(ring),
                     std::span(zeros).first(std::size_t{RingSectors(ring)} * RAW_SECTOR_SIZE));
    }
    // Done for three rings as well, because an earlier whole-card input may have changed these
    // sectors in the same image.
    for (std::size_t i = 0; i < management_.size(); ++i) {
        WriteSectors(RingStart(static_cast<Ring>(kPartitionTable + i)), management_[i]);
    }

    std::size_t at = 0;
    std::vector<std::uint8_t> sector(RAW_SECTOR_SIZE);
    // Fewer than four bytes at the end make no run and are ignored.
    while (at + kRunHeaderBytes <= input.size()) {
        const auto ring = static_cast<Ring>(input[at] % rings);
        // Taking the remainder makes every input usable: offset 70 in the normal ring's 64 sectors
        // becomes 6.
        const std::uint32_t offset = (input[at + 1] | input[at + 2] << 8) % RingSectors(ring);
        const std::uint32_t count = input[at + 3];
        at += kRunHeaderBytes;
        for (std::uint32_t k = 0; k < count && at < input.size(); ++k) {
            const std::size_t bytes = std::min<std::size_t>(RAW_SECTOR_SIZE, input.size() - at);
            // The fill starts where the copy stopped, so that a short last sector does not keep
            // bytes of the sector before it.
            std::fill(std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), bytes, sector.begin()),
                      sector.end(), 0);
            at += bytes;
            // Runs are applied in input order, so a later one overwrites an earlier one. A run of
            // two sectors at offset 63 of the normal ring writes sector 63 and then sector 0.
            WriteSectors(RingStart(ring) + (offset + k) % RingSectors(ring), sector);
        }
    }
}

CardImageHarness::Outcome CardImageHarness::Load(std::span<const std::uint8_t> input, int rings, const Visit& visit) {
    WriteRuns(input, rings);
    // Declared before the content, which is given its address, so that the reader is destroyed
    // after it.
    CCardReader reader;
    CRawCardData content;
    content.SetSourceInfo(CString::FromUtf8(path_), 1, CRawCardData::kCardSource, &reader);
    Outcome outcome;
    // The loader's function: the test programs this harness is built into also have a test class
    // of that name.
    outcome.result = ::LoadContent(content, 0);
    outcome.normal = content.GetNormalList().GetSize();
    outcome.events = content.GetEventList().GetSize();
    outcome.logs = content.GetLogList().GetSize();

    // Every area takes at least two sectors, every sector holds at most two log records; the list
    // views read every entry's length. With the management area from the input, the rings may lie
    // anywhere on the card.
    const bool fixedRings = rings == 3;
    // With fixed rings the limits come to 32 normal entries, 24 events and 64 logs; otherwise the
    // whole card's 131072 sectors are the measure for each list.
    const auto most = [&](std::uint32_t ringSectors) {
        return static_cast<int>(fixedRings ? ringSectors : static_cast<std::uint32_t>(kSectors));
    };
    bool sound = (outcome.result == 0 || outcome.result == 1) && outcome.normal == content.GetNormalCount() &&
                 outcome.events == content.GetEventCount() && outcome.logs == content.GetLogCount() &&
                 outcome.normal <= most(kNormalSectors) / 2 && outcome.events <= most(kEventSectors) / 2 &&
                 outcome.logs <= most(kLogSectors) * 2;
    // The loops run only while the load is sound, so lists with impossible counts are not walked.
    for (int i = 0; i < outcome.normal && sound; ++i) {
        sound = content.GetNormalList().GetAt(i).HasAreas() &&
                !content.FormatDuration(i, CRawCardData::kNormalList).IsEmpty();
    }
    for (int i = 0; i < outcome.events && sound; ++i) {
        sound = content.GetEventList().GetAt(i).HasAreas() &&
                !content.FormatDuration(i, CRawCardData::kEventList).IsEmpty();
    }
    for (int i = 0; i < outcome.logs && sound; ++i) {
        sound = !content.FormatDuration(i, CRawCardData::kLogList).IsEmpty();
    }
    // The visitor sees only content that passed the checks above, and its answer becomes the final
    // verdict.
    if (sound && visit) {
        sound = visit(content, reader);
    }
    outcome.sound = sound;
    return outcome;
}

} // namespace fuzzing
