// The card of the loading fuzz target: a small raw-layout card image (partition table, management
// area with its mirror, empty normal and event rings and log area) in a temporary file. Each input
// is a list of sector runs that go into the rings before the card is loaded as the list job loads
// it: region table, passes and entry checks. The regression tests run the committed inputs
// through the same harness.
#pragma once

#include "platform/core/types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CCardReader;
class CRawCardData;

namespace fuzzing {

class CardImageHarness {
public:
    // The card's geometry, as the card image fixture lays out a card of these options.
    static constexpr std::uint64_t kSectors = 1u << 17;
    static constexpr std::uint32_t kNormalSectors = 64;
    static constexpr std::uint32_t kEventSectors = 48;
    static constexpr std::uint32_t kLogSectors = 32;
    static constexpr std::uint8_t kFormatId = 5;
    static constexpr std::uint32_t kNormalPassCounter = 10;
    static constexpr std::uint32_t kEventPassCounter = 20;
    static constexpr std::uint32_t kLogPassCounter = 30;
    static constexpr std::uint8_t kSubBlocks = 1;
    static constexpr int kModelNumber = 45;

    // The places an input's run can go to: the rings, and for RunWholeCard also the sectors of
    // the management area the loader reads first (the partition table, the FAT volume's boot
    // sector, the format block with its sub-blocks and its mirror set at the area's end).
    enum Ring : std::uint8_t {
        kNormalRing = 0,
        kEventRing = 1,
        kLogArea = 2,
        kPartitionTable = 3,
        kFatBoot = 4,
        kPrimarySet = 5,
        kMirrorSet = 6,
    };

    // What a load gave.
    struct Outcome {
        BYTE result = 0;
        int normal = 0;
        int events = 0;
        int logs = 0;
        // The load kept its promises: result 0 or 1, counts equal to the lists, entries within
        // what the rings can hold, every entry's texts and counts readable.
        bool sound = false;
    };

    // Makes the card image in a folder of its own under /dev/shm (or the temporary folder).
    CardImageHarness();
    ~CardImageHarness();
    CardImageHarness(const CardImageHarness&) = delete;
    CardImageHarness& operator=(const CardImageHarness&) = delete;

    // First sector and size of a ring.
    static std::uint32_t RingStart(Ring ring);
    static std::uint32_t RingSectors(Ring ring);

    // Empties the rings, writes the input's runs and loads the card. An input is a sequence of
    // runs: a ring byte (taken modulo 3), the run's first sector within the ring (16 bits, little
    // endian, taken modulo the ring's size), a sector count, then that many sectors (a short last
    // sector is padded with zeros). Sectors past the ring's end wrap to its start. With visit, the
    // loaded content and its reader go to visit, whose answer joins the outcome's soundness.
    using Visit = std::function<bool(CRawCardData& content, CCardReader& reader)>;
    Outcome Run(std::span<const std::uint8_t> input, const Visit& visit = {});
    // The same with every place of Ring open to the runs (the ring byte taken modulo 7): the
    // management sectors are put back as made before the runs are written.
    Outcome RunWholeCard(std::span<const std::uint8_t> input, const Visit& visit = {});
    // Writes RunWholeCard's input into the image without loading it.
    void WriteWholeCard(std::span<const std::uint8_t> input);
    // The management sectors as made, as runs of RunWholeCard's input.
    std::vector<std::uint8_t> ManagementRuns() const;

    // One run of an input, as Run reads it back.
    static std::vector<std::uint8_t> EncodeRun(Ring ring, std::uint16_t offset,
                                               std::span<const std::uint8_t> sectors);

    const std::string& ImagePath() const { return path_; }

private:
    Outcome Load(std::span<const std::uint8_t> input, int rings, const Visit& visit);
    void WriteRuns(std::span<const std::uint8_t> input, int rings);
    void WriteBaseImage();
    void WriteSectors(std::uint32_t sector, std::span<const std::uint8_t> bytes);

    std::string folder_;
    std::string path_;
    int fd_ = -1;
    // The bytes of the management places as made, in Ring order from kPartitionTable.
    std::vector<std::vector<std::uint8_t>> management_;
};

} // namespace fuzzing
