// The card volume reader's segment cache and read-ahead worker: repeated reads come from memory,
// the one worker of a reader fills the neighbouring slot request after request, never blocks a
// read, stands down while it cannot pay (segments from memory, or late) and is joined before
// its buffers go.
#include "loading/backup_scramble.h"
#include "loading/card_reader.h"
#include "platform/core/sync.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using fixtures::PatternSector;

constexpr DWORD kSegmentSectors = 64;
constexpr DWORD kFirstSegmentSector = 1000;
constexpr DWORD kPass = 3;
constexpr BYTE kFormat = 9;
constexpr DWORD kWord = 0x1234;

// Segment n covers kSegmentSectors sectors from kFirstSegmentSector + n * kSegmentSectors.
DWORD SegmentFirst(WORD n) {
    return kFirstSegmentSector + n * kSegmentSectors;
}
DWORD SegmentLast(WORD n) {
    return SegmentFirst(n) + kSegmentSectors - 1;
}

using Point = CCardReader::ReadAheadPoint;

// Holds the read-ahead worker at one of its points until released, and counts its reads.
struct WorkerGate {
    CEvent started{true, false};
    CEvent release{true, false};
    std::atomic<bool> passed{false};
    std::atomic<int> reads{0};

    void Install(CCardReader& reader, Point at = Point::Read) {
        reader.SetReadAheadHook([this, at](Point point) {
            if (point == Point::Read) {
                ++reads;
            }
            if (point != at) {
                return;
            }
            started.SetEvent();
            release.Wait(INFINITE);
            passed = true;
        });
    }
    // Lets the worker go a little later from another thread, so that the caller is waiting then.
    std::thread ReleaseLater(int milliseconds) {
        return std::thread([this, milliseconds] {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            release.SetEvent();
        });
    }
};

// A card image whose one region holds twelve segments (or more), or a backup image of the same
// sectors.
class CardReaderCacheTest : public ::testing::Test {
protected:
    // The segments of these small images come from memory, faster than read-ahead pays; the
    // tests of the worker keep it on whatever the speed.
    CardReaderCacheTest() { reader.SetReadAheadSpeedLimit(0); }

    void Build(BYTE mode, WORD segments = 12) {
        path = CString::FromUtf8(dir.file(mode == kLayoutCard ? "card.img" : "image.bak"));
        const int fd = ::open(path.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const BYTE xorValue = mode == kLayoutBackup ? BackupScrambleKey(kKey) : 0;
        const std::int64_t offset = mode == kLayoutBackup ? kImageStart - kFirstSegmentSector * 512LL : 0;
        const DWORD count = segments * kSegmentSectors;
        for (DWORD s = kFirstSegmentSector; s < kFirstSegmentSector + count; ++s) {
            Bytes bytes = PatternSector(s);
            for (BYTE& b : bytes) {
                b ^= xorValue;
            }
            ASSERT_EQ(::pwrite(fd, bytes.data(), 512, static_cast<off_t>(s * 512LL + offset)), 512);
        }
        ::close(fd);
        reader.SetLayoutMode(mode);
        ASSERT_TRUE(reader.AddBackupRegion(path, kFirstSegmentSector, kFirstSegmentSector + count, kPass,
                                           kFormat, kWord, 0, 0, "rec", "", kRegionClassNormal, mode, 20,
                                           mode == kLayoutBackup ? kKey : kExactRegionKey, offset,
                                           kImageStart));
        ASSERT_TRUE(reader.Open(path, mode == kLayoutCard));
    }

    bool Load(WORD n) {
        return reader.LoadSegment(n, SegmentFirst(n), SegmentLast(n), kPass, kFormat, kWord, path);
    }
    bool PrefetchNext(WORD n) {
        return reader.PrefetchNextSegment(n, SegmentFirst(n + 1), SegmentLast(n + 1), kPass, kFormat, kWord,
                                          path);
    }
    bool PrefetchPrevious(WORD n) {
        return reader.PrefetchPreviousSegment(n, SegmentFirst(n - 1), SegmentLast(n - 1), kPass, kFormat,
                                              kWord, path);
    }
    // Loads segment 5 and asks for segment 6, with the worker held at a point of that request.
    void HoldWorkerOnSegment6(CCardReader& target, WorkerGate& gate, Point at) {
        gate.Install(target, at);
        ASSERT_TRUE(target.LoadSegment(5, SegmentFirst(5), SegmentLast(5), kPass, kFormat, kWord, path));
        ASSERT_TRUE(
            target.PrefetchNextSegment(5, SegmentFirst(6), SegmentLast(6), kPass, kFormat, kWord, path));
        ASSERT_EQ(gate.started.Wait(INFINITE), WAIT_OBJECT_0);
    }
    // Another reader on the fixture's card image.
    std::unique_ptr<CCardReader> OpenAnotherReader() {
        auto other = std::make_unique<CCardReader>();
        other->SetReadAheadSpeedLimit(0);
        other->SetLayoutMode(kLayoutCard);
        EXPECT_TRUE(other->AddRegion(path, kFirstSegmentSector, kFirstSegmentSector + 12 * kSegmentSectors,
                                     kPass, kFormat, kWord, 0, 0, "rec", "", kRegionClassNormal, kLayoutCard,
                                     20, kExactRegionKey, 0));
        EXPECT_TRUE(other->Open(path, true));
        return other;
    }
    // Reads sector s and checks its bytes; answers whether the read went to the file.
    bool ReadWentToFile(DWORD sector) {
        const std::uint64_t before = reader.GetFileReadCount();
        Bytes buffer(512);
        EXPECT_TRUE(reader.ReadSector(buffer, sector, kPass, kFormat, kWord));
        EXPECT_EQ(buffer, PatternSector(sector)) << sector;
        return reader.GetFileReadCount() != before;
    }

    static constexpr BYTE kKey = 77;
    static constexpr std::int64_t kImageStart = 1024;
    fixtures::TempDir dir;
    CCardReader reader;
    CString path;
};

TEST_F(CardReaderCacheTest, RepeatedReadsOfALoadedSegmentDoNoInputOutput) {
    for (BYTE mode : {kLayoutCard, kLayoutBackup}) {
        SCOPED_TRACE(int(mode));
        reader.Close();
        reader.ClearRegions();
        reader.ClearSectorCache();
        Build(mode);
        const std::uint64_t before = reader.GetFileReadCount();
        ASSERT_TRUE(Load(5));
        EXPECT_EQ(reader.GetFileReadCount(), before + 1);
        EXPECT_EQ(reader.GetCurrentSlot(), 1);
        for (int round = 0; round < 2; ++round) {
            for (DWORD s = SegmentFirst(5); s <= SegmentLast(5); s += 7) {
                EXPECT_FALSE(ReadWentToFile(s));
            }
        }
        Bytes run(4 * 512);
        ASSERT_TRUE(reader.ReadSectors(run, SegmentFirst(5) * 512ULL, 4, kPass, kFormat, kWord));
        EXPECT_EQ(Bytes(run.begin() + 512, run.begin() + 1024), PatternSector(SegmentFirst(5) + 1));
        EXPECT_EQ(reader.GetFileReadCount(), before + 1);
        // A run that ends beyond the slot is read from the file.
        ASSERT_TRUE(reader.ReadSectors(run, (SegmentLast(5) - 1) * 512ULL, 4, kPass, kFormat, kWord));
        EXPECT_EQ(Bytes(run.begin() + 1536, run.end()), PatternSector(SegmentLast(5) + 2));
        EXPECT_EQ(reader.GetFileReadCount(), before + 2);
        // Loading it again reads nothing.
        ASSERT_TRUE(Load(5));
        EXPECT_EQ(reader.GetFileReadCount(), before + 2);
    }
}

TEST_F(CardReaderCacheTest, ForwardPlayFillsTheNextSlotAhead) {
    Build(kLayoutCard);
    ASSERT_TRUE(Load(5));
    ASSERT_TRUE(PrefetchNext(5));
    reader.WaitForReadAhead();
    EXPECT_EQ(reader.GetSlotSegment(2), 6u);
    EXPECT_TRUE(reader.SlotHasData(2));
    EXPECT_TRUE(reader.NextSlotHoldsSegment(6));
    EXPECT_FALSE(ReadWentToFile(SegmentFirst(6) + 10));

    // Segment 6 is played now: its slot becomes current and 7 goes into slot 0.
    ASSERT_TRUE(PrefetchNext(6));
    reader.WaitForReadAhead();
    EXPECT_EQ(reader.GetCurrentSlot(), 2);
    EXPECT_EQ(reader.GetSlotSegment(0), 7u);
    EXPECT_FALSE(ReadWentToFile(SegmentLast(7)));
    EXPECT_FALSE(ReadWentToFile(SegmentFirst(5)));
    // Nothing more to do for 6 and 7.
    const std::uint64_t before = reader.GetFileReadCount();
    ASSERT_TRUE(PrefetchNext(6));
    reader.WaitForReadAhead();
    EXPECT_EQ(reader.GetFileReadCount(), before);
}

TEST_F(CardReaderCacheTest, BackwardPlayFillsThePreviousSlot) {
    Build(kLayoutBackup);
    ASSERT_TRUE(Load(5));
    ASSERT_TRUE(PrefetchPrevious(5));
    reader.WaitForReadAhead();
    EXPECT_EQ(reader.GetSlotSegment(0), 4u);
    EXPECT_FALSE(ReadWentToFile(SegmentFirst(4)));

    ASSERT_TRUE(PrefetchPrevious(4));
    reader.WaitForReadAhead();
    EXPECT_EQ(reader.GetCurrentSlot(), 0);
    EXPECT_EQ(reader.GetSlotSegment(2), 3u);
    // Read-ahead data of a backup image come back descrambled too.
    EXPECT_FALSE(ReadWentToFile(SegmentFirst(3) + 5));
}

TEST_F(CardReaderCacheTest, PrefetchOutsideTheAreasRegionStartsNothing) {
    Build(kLayoutCard);
    ASSERT_TRUE(Load(5));
    EXPECT_FALSE(
        reader.PrefetchNextSegment(5, SegmentFirst(6), SegmentLast(6), kPass + 1, kFormat, kWord, path));
    EXPECT_FALSE(reader.PrefetchNextSegment(5, 50, 60, kPass, kFormat, kWord, path));
    EXPECT_FALSE(reader.IsReadAheadRunning());
    EXPECT_EQ(reader.GetSlotSegment(2), kEmptySegment);
    // A range that runs backwards reads nothing either.
    EXPECT_FALSE(reader.LoadSegment(8, SegmentLast(8), SegmentFirst(8), kPass, kFormat, kWord, path));
}

TEST_F(CardReaderCacheTest, ASegmentThatCannotBeReadLeavesItsSlotEmpty) {
    Build(kLayoutCard);
    const DWORD beyond = 1u << 30;
    ASSERT_TRUE(reader.AddRegion(path, beyond, beyond + 100, kPass, kFormat, kWord, 5, 5, "rec", "",
                                 kRegionClassNormal, kLayoutCard, 20, kExactRegionKey, 0));
    EXPECT_FALSE(reader.LoadSegment(9, beyond, beyond + 10, kPass, kFormat, kWord, path));
    EXPECT_EQ(reader.GetSlotSegment(1), kEmptySegment);
    EXPECT_FALSE(reader.SlotHasData(1));
}

// A sector the card cannot read inside a segment: the segment's one read fails, its slot stays empty
// (nothing of that read is handed on), and every other sector of the segment still reads with its
// own bytes, alone or in runs next to the failing one, whether Load or the worker read the
// segment; a run that touches the failing sector fails and hands back no bytes it did not read.
TEST_F(CardReaderCacheTest, AFailingSectorCostsOnlyTheReadsThatTouchIt) {
    for (const BYTE mode : {kLayoutCard, kLayoutBackup}) {
        for (const bool worker : {false, true}) {
            SCOPED_TRACE(std::string(mode == kLayoutCard ? "card" : "backup image") +
                         (worker ? ", segment read ahead" : ", segment loaded"));
            reader.Close();
            reader.ClearRegions();
            reader.ClearSectorCache();
            Build(mode);
            const WORD n = worker ? 6 : 5;
            const DWORD bad = SegmentFirst(n) + 20;
            // The sector's place in the file: a backup image holds the card's sectors after its start.
            const std::uint32_t fileSector =
                mode == kLayoutBackup ? bad - kFirstSegmentSector + kImageStart / 512 : bad;
            fixtures::FailingSectors failing(path.ToUtf8(), fileSector, fileSector, EIO);
            if (worker) {
                ASSERT_TRUE(Load(5));
                ASSERT_TRUE(PrefetchNext(5));
                reader.WaitForReadAhead();
                EXPECT_FALSE(reader.SlotHasData(2));
                EXPECT_EQ(reader.GetSlotSegment(2), kEmptySegment);
            } else {
                EXPECT_FALSE(Load(5));
                EXPECT_FALSE(reader.SlotHasData(1));
            }
            EXPECT_EQ(failing.FailedReads(), 1);

            for (DWORD s = SegmentFirst(n); s <= SegmentLast(n); ++s) {
                Bytes buffer(512, 0xEE);
                EXPECT_EQ(reader.ReadSector(buffer, s, kPass, kFormat, kWord), s != bad) << s;
                EXPECT_EQ(buffer, s != bad ? PatternSector(s) : Bytes(512, 0)) << s;
            }
            for (const DWORD first : {bad - 8, bad + 1}) {
                Bytes run(8 * 512, 0xEE);
                ASSERT_TRUE(reader.ReadSectors(run, first * 512ULL, 8, kPass, kFormat, kWord)) << first;
                for (DWORD k = 0; k < 8; ++k) {
                    EXPECT_EQ(Bytes(run.begin() + k * 512, run.begin() + (k + 1) * 512),
                              PatternSector(first + k))
                        << first + k;
                }
            }
            Bytes across(8 * 512, 0xEE);
            EXPECT_FALSE(reader.ReadSectors(across, (bad - 3) * 512ULL, 8, kPass, kFormat, kWord));
            EXPECT_TRUE(std::all_of(across.begin(), across.end(), [](BYTE b) { return b == 0; }));
        }
    }
}

TEST_F(CardReaderCacheTest, CopiesUseNoCache) {
    Build(kLayoutCopies);
    EXPECT_TRUE(Load(5));
    EXPECT_TRUE(PrefetchNext(5));
    EXPECT_TRUE(PrefetchPrevious(5));
    EXPECT_FALSE(reader.IsReadAheadRunning());
    for (BYTE slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(reader.GetSlotSegment(slot), kEmptySegment);
    }
    EXPECT_TRUE(ReadWentToFile(SegmentFirst(5)));
}

TEST_F(CardReaderCacheTest, ReadsNeverWaitForTheWorker) {
    Build(kLayoutCard);
    WorkerGate gate;
    ASSERT_NO_FATAL_FAILURE(HoldWorkerOnSegment6(reader, gate, Point::Read));
    EXPECT_TRUE(reader.IsReadAheadRunning());

    // While the worker is held: reads from the cache and from the file go on.
    EXPECT_FALSE(ReadWentToFile(SegmentFirst(5) + 3));
    EXPECT_TRUE(ReadWentToFile(SegmentFirst(6) + 3));
    EXPECT_TRUE(ReadWentToFile(SegmentFirst(9)));
    // A second prefetch is skipped and changes no slot.
    ASSERT_TRUE(PrefetchPrevious(5));
    EXPECT_EQ(reader.GetSlotSegment(0), kEmptySegment);
    EXPECT_EQ(reader.GetSlotSegment(2), 6u);
    EXPECT_FALSE(reader.SlotHasData(2));

    gate.release.SetEvent();
    reader.WaitForReadAhead();
    EXPECT_TRUE(reader.SlotHasData(2));
    EXPECT_FALSE(ReadWentToFile(SegmentFirst(6) + 3));
}

TEST_F(CardReaderCacheTest, LoadingTheSegmentTheWorkerReadsTakesItsResult) {
    Build(kLayoutCard);
    WorkerGate gate;
    ASSERT_NO_FATAL_FAILURE(HoldWorkerOnSegment6(reader, gate, Point::Read));
    std::thread releaser = gate.ReleaseLater(20);
    const std::uint64_t before = reader.GetFileReadCount();
    ASSERT_TRUE(Load(6));
    releaser.join();
    EXPECT_EQ(reader.GetCurrentSlot(), 2);
    EXPECT_FALSE(ReadWentToFile(SegmentLast(6)));
    // Only the worker's one read of the segment.
    EXPECT_EQ(reader.GetFileReadCount(), before + 1);
}

TEST_F(CardReaderCacheTest, LoadingASegmentTheWorkerHasNotTakenUpReadsItHere) {
    Build(kLayoutCard);
    WorkerGate gate;
    ASSERT_NO_FATAL_FAILURE(HoldWorkerOnSegment6(reader, gate, Point::TakeUp));
    const std::uint64_t before = reader.GetFileReadCount();
    ASSERT_TRUE(Load(6));
    EXPECT_EQ(reader.GetCurrentSlot(), 2);
    EXPECT_TRUE(reader.SlotHasData(2));
    EXPECT_FALSE(reader.IsReadAheadRunning());
    EXPECT_FALSE(ReadWentToFile(SegmentLast(6)));
    EXPECT_EQ(reader.GetFileReadCount(), before + 1);

    // Let go, the worker finds nothing left to read.
    gate.release.SetEvent();
    reader.Close();
    EXPECT_EQ(gate.reads.load(), 0);
    EXPECT_EQ(reader.GetFileReadCount(), before + 1);
}

TEST_F(CardReaderCacheTest, OneWorkerServesEveryRequestUntilClose) {
    Build(kLayoutCard);
    std::mutex mutex;
    std::set<std::thread::id> workers;
    reader.SetReadAheadHook([&](Point point) {
        if (point == Point::Read) {
            std::lock_guard<std::mutex> lock(mutex);
            workers.insert(std::this_thread::get_id());
        }
    });
    const std::uint64_t before = reader.GetFileReadCount();
    ASSERT_TRUE(Load(0));
    for (WORD n = 0; n < 10; ++n) {
        ASSERT_TRUE(PrefetchNext(n));
        reader.WaitForReadAhead();
        ASSERT_TRUE(Load(n + 1));
        EXPECT_FALSE(ReadWentToFile(SegmentFirst(n + 1) + n)) << n;
    }
    // One read per segment, all ten neighbours by the same worker.
    EXPECT_EQ(reader.GetFileReadCount(), before + 11);
    EXPECT_EQ(workers.size(), 1u);
    EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);

    // Close ends the worker; the next source's read-ahead starts another.
    reader.Close();
    ASSERT_TRUE(reader.Open(path, true));
    ASSERT_TRUE(PrefetchNext(10));
    reader.WaitForReadAhead();
    EXPECT_TRUE(reader.NextSlotHoldsSegment(11));
    EXPECT_FALSE(ReadWentToFile(SegmentFirst(11)));
}

TEST_F(CardReaderCacheTest, ReadAheadStandsDownWhileSegmentsComeFasterThanTheLimit) {
    Build(kLayoutCard);
    // Every read is faster than a byte a second: LoadSegment reads each segment itself.
    reader.SetReadAheadSpeedLimit(1);
    ASSERT_TRUE(Load(5));
    for (WORD n = 5; n < 8; ++n) {
        ASSERT_TRUE(PrefetchNext(n));
        EXPECT_FALSE(reader.IsReadAheadRunning()) << n;
        EXPECT_FALSE(reader.NextSlotHoldsSegment(n + 1)) << n;
        const std::uint64_t before = reader.GetFileReadCount();
        ASSERT_TRUE(Load(n + 1));
        EXPECT_EQ(reader.GetFileReadCount(), before + 1) << n;
        EXPECT_FALSE(ReadWentToFile(SegmentLast(n + 1))) << n;
    }
    // No read is that fast: the next prefetch asks the worker again.
    reader.SetReadAheadSpeedLimit(std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(PrefetchNext(8));
    reader.WaitForReadAhead();
    EXPECT_TRUE(reader.NextSlotHoldsSegment(9));
    EXPECT_FALSE(ReadWentToFile(SegmentFirst(9)));
}

TEST_F(CardReaderCacheTest, ReadAheadThatIsNeverInTimeStandsDownAndProbes) {
    Build(kLayoutCard, 24);
    WorkerGate gate;
    gate.Install(reader, Point::TakeUp);
    // The worker never gets to take a request up: LoadSegment reads every segment itself.
    WORD n = 0;
    ASSERT_TRUE(Load(n));
    for (; n < CCardReader::kReadAheadLateToStandDown; ++n) {
        ASSERT_TRUE(PrefetchNext(n));
        EXPECT_TRUE(reader.IsReadAheadRunning()) << n;
        ASSERT_TRUE(Load(n + 1));
    }
    // Standing down: the prefetches ask nothing of the worker.
    for (DWORD skipped = 1; skipped < CCardReader::kReadAheadProbeInterval; ++skipped, ++n) {
        ASSERT_TRUE(PrefetchNext(n));
        EXPECT_FALSE(reader.IsReadAheadRunning()) << n;
        EXPECT_FALSE(reader.NextSlotHoldsSegment(n + 1)) << n;
        ASSERT_TRUE(Load(n + 1));
        EXPECT_FALSE(ReadWentToFile(SegmentFirst(n + 1))) << n;
    }
    // A probe asks again; this time the worker has the segment in time ...
    ASSERT_TRUE(PrefetchNext(n));
    EXPECT_TRUE(reader.IsReadAheadRunning());
    gate.release.SetEvent();
    reader.WaitForReadAhead();
    const std::uint64_t before = reader.GetFileReadCount();
    ASSERT_TRUE(Load(++n));
    EXPECT_FALSE(ReadWentToFile(SegmentLast(n)));
    EXPECT_EQ(reader.GetFileReadCount(), before);
    // ... so the next prefetch asks the worker at once.
    ASSERT_TRUE(PrefetchNext(n));
    reader.WaitForReadAhead();
    EXPECT_TRUE(reader.NextSlotHoldsSegment(n + 1));
    EXPECT_EQ(gate.reads.load(), 2);
}

TEST_F(CardReaderCacheTest, ASegmentBeingPrefetchedIsReadOnceWhoeverReadsIt) {
    Build(kLayoutCard);
    // No hook: the worker may not have taken the request up, may be reading it or be done.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        reader.Close(); // a new source: read-ahead starts afresh
        ASSERT_TRUE(reader.Open(path, true));
        reader.ClearSectorCache();
        const std::uint64_t before = reader.GetFileReadCount();
        ASSERT_TRUE(Load(5));
        ASSERT_TRUE(PrefetchNext(5));
        ASSERT_TRUE(Load(6));
        EXPECT_EQ(reader.GetCurrentSlot(), 2);
        EXPECT_FALSE(ReadWentToFile(SegmentFirst(6) + round));
        EXPECT_EQ(reader.GetFileReadCount(), before + 2);
    }
}

TEST_F(CardReaderCacheTest, WorkerResultForAClearedSlotIsDropped) {
    Build(kLayoutCard);
    // Held before its read, the worker reads and drops the result; held before it takes the
    // request up, it finds the request withdrawn and reads nothing.
    for (Point at : {Point::Read, Point::TakeUp}) {
        SCOPED_TRACE(at == Point::Read ? "read" : "take-up");
        reader.Close();
        ASSERT_TRUE(reader.Open(path, true));
        WorkerGate gate;
        ASSERT_NO_FATAL_FAILURE(HoldWorkerOnSegment6(reader, gate, at));
        const std::uint64_t before = reader.GetFileReadCount();
        ASSERT_TRUE(reader.ClearSectorCache());
        gate.release.SetEvent();
        reader.WaitForReadAhead();
        for (BYTE slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(reader.GetSlotSegment(slot), kEmptySegment);
            EXPECT_FALSE(reader.SlotHasData(slot));
        }
        EXPECT_TRUE(ReadWentToFile(SegmentFirst(6)));
        if (at == Point::TakeUp) {
            reader.Close(); // the worker has gone past its hook when it has ended
            EXPECT_EQ(gate.reads.load(), 0);
            EXPECT_EQ(reader.GetFileReadCount(), before + 1);
        }
    }
}

TEST_F(CardReaderCacheTest, CloseAndDestructionWaitForTheWorker) {
    Build(kLayoutCard);
    // The worker is held before its read, or before it takes the request up.
    for (Point at : {Point::Read, Point::TakeUp}) {
        for (bool destroy : {false, true}) {
            SCOPED_TRACE(destroy ? "destructor" : "Close");
            SCOPED_TRACE(at == Point::Read ? "read" : "take-up");
            std::unique_ptr<CCardReader> owned = OpenAnotherReader();
            WorkerGate gate;
            ASSERT_NO_FATAL_FAILURE(HoldWorkerOnSegment6(*owned, gate, at));
            // Released a little later from another thread; the owner must still be waiting then.
            std::thread releaser = gate.ReleaseLater(50);
            if (destroy) {
                owned.reset();
            } else {
                owned->Close();
                // The request was read whole or dropped: never a slot waiting for bytes.
                EXPECT_TRUE(owned->GetSlotSegment(2) == kEmptySegment || owned->SlotHasData(2));
                EXPECT_FALSE(owned->IsReadAheadRunning());
            }
            EXPECT_TRUE(gate.passed.load());
            releaser.join();
        }
    }
}

TEST_F(CardReaderCacheTest, ReadersGoWhileTheirWorkerHasARequest) {
    Build(kLayoutCard);
    // Without a hook the request may be waiting, being read or done when the reader goes.
    for (int round = 0; round < 50; ++round) {
        std::unique_ptr<CCardReader> owned = OpenAnotherReader();
        ASSERT_TRUE(owned->LoadSegment(5, SegmentFirst(5), SegmentLast(5), kPass, kFormat, kWord, path));
        ASSERT_TRUE(
            owned->PrefetchNextSegment(5, SegmentFirst(6), SegmentLast(6), kPass, kFormat, kWord, path));
        EXPECT_EQ(owned->GetSlotSegment(2), 6u);
        if (round % 2 == 0) {
            owned->Close();
        }
    }
}

} // namespace
