// The file sets of the folder-layout backups, written from frame blocks the test pokes itself and
// read back with the test's own peeks: where a continuous recording's sets begin (the first frame
// of every minute, a first second with fewer frames than the rate), how trigger moments mark the
// frames under the rules of the backup from images and of the backup from the card, frames
// without data, the end of a JPEG frame, a set that a recording continues from the one before,
// and the set number after 65535.
#include "backup/backup_files.h"
#include "backup/folder_set_writer.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::PeekedSet;
using backup_test::PeekSets;
using fixtures::Bytes;

// One frame as the test describes it.
struct TestFrame {
    int second = 0; // seconds after 10:00:00
    int number = 0; // frame number within its second
    int perSecond = 2;
    BYTE type = 1;
    BYTE status = 0;
    DWORD trigger = 0;
    DWORD blockId = 1;
    BYTE video = 2; // 1 JPEG, 2 H.264
    Bytes data;     // after the 16-byte prefix; empty: a frame without data
    Bytes sound;
    bool missing = false; // not found by the walk
};

CSensorBlock BlockOf(const TestFrame& f) {
    fixtures::SensorBlockFields fields;
    fields.blockId = f.blockId;
    fields.kind = f.type;
    fields.frameInfo.videoFormat = f.video;
    fields.frameInfo.timeStamp = {24,
                                  5,
                                  17,
                                  static_cast<std::uint8_t>(10 + f.second / 3600),
                                  static_cast<std::uint8_t>(f.second / 60 % 60),
                                  static_cast<std::uint8_t>(f.second % 60),
                                  static_cast<std::uint8_t>(f.number)};
    fields.frameInfo.rateUnit = 1;
    fields.frameInfo.frameRate = static_cast<std::uint16_t>(f.perSecond);
    fields.frameInfo.statusBits = f.status;
    fields.frameInfo.triggerWord = f.trigger;
    fields.dataSize = static_cast<std::uint32_t>(f.sound.size());
    CSensorBlock block;
    block.Parse(fixtures::SensorBlockSector(fields));
    return block;
}

// Frames from second `from` to second `to` (inclusive) at perSecond, each with a little data and
// sound.
std::vector<TestFrame> Seconds(int from, int to, int perSecond) {
    std::vector<TestFrame> frames;
    for (int s = from; s <= to; ++s) {
        for (int k = 0; k < perSecond; ++k) {
            TestFrame f;
            f.second = s;
            f.number = k;
            f.perSecond = perSecond;
            f.data = Bytes{0x00, 0x00, 0x00, 0x01, static_cast<BYTE>(s), static_cast<BYTE>(k)};
            f.sound = Bytes(4, static_cast<BYTE>(s));
            frames.push_back(f);
        }
    }
    return frames;
}

struct TestRecording {
    std::vector<TestFrame> frames;
    std::vector<FolderTrigger> triggers;
    bool continues = false;
    bool finish = true;
    // A first second of `leading` frames, numbered up to the rate.
    std::optional<int> leading;
};

TestRecording Rec(std::vector<TestFrame> frames) {
    TestRecording r;
    r.frames = std::move(frames);
    return r;
}

class SetWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"ch1/normal", "ch1/event", "audio/normal", "audio/event"}) {
            fs::create_directories(dir_.file(folder));
        }
    }

    std::vector<PeekedSet> Write(CFolderSetWriter::Rules rules, const std::vector<TestRecording>& recordings,
                                 WORD firstNumber = 1) {
        CBackupRunFiles files;
        CFolderSetWriter writer(files, dir_.path(), rules);
        writer.SetTriggerCodes(0x11, 0x22, 0x33);
        writer.SetSetNumber(firstNumber);
        for (const TestRecording& r : recordings) {
            if (!rules.writeFramesWithoutData) {
                writer.ResetFrameClock();
            }
            if (r.leading) {
                writer.StartPartialSecond(BlockOf(r.frames.front()).GetFrameTime(), *r.leading,
                                          r.frames.front().perSecond);
            }
            EXPECT_TRUE(writer.BeginRecording(BlockOf(r.frames.front()), r.triggers, r.continues).ok());
            for (std::size_t i = 0; i < r.frames.size(); ++i) {
                const TestFrame& f = r.frames[i];
                const CSensorBlock block = BlockOf(f);
                // The stored data: a 16-byte prefix, the frame's bytes, zeros to the sector's end.
                Bytes stored((16 + f.data.size() + 511) / 512 * 512, 0);
                std::fill(stored.begin(), stored.begin() + 16, BYTE{0xA5});
                std::copy(f.data.begin(), f.data.end(), stored.begin() + 16);
                FolderFrame frame;
                frame.block = f.missing ? nullptr : &block;
                if (!f.data.empty()) {
                    frame.stored = stored;
                    frame.storedSize = static_cast<DWORD>(16 + f.data.size());
                }
                frame.sound = f.sound;
                EXPECT_TRUE(writer.AddFrame(static_cast<DWORD>(i), frame).ok());
            }
            EXPECT_TRUE(writer.EndRecording(r.finish).ok());
        }
        return PeekSets(dir_.path(), rules.event);
    }

    fixtures::TempDir dir_;
};

std::vector<std::string> NamesOf(const std::vector<PeekedSet>& sets) {
    std::vector<std::string> names;
    for (const PeekedSet& s : sets) {
        names.push_back(s.name);
    }
    return names;
}

std::vector<std::uint32_t> CountsOf(const std::vector<PeekedSet>& sets) {
    std::vector<std::uint32_t> counts;
    for (const PeekedSet& s : sets) {
        EXPECT_EQ(s.trailerCount, s.frames.size()) << s.name;
        if (s.hasAudio) {
            EXPECT_EQ(s.audioTrailerCount, s.frames.size()) << s.name;
            EXPECT_EQ(s.sound.size(), s.frames.size()) << s.name;
        }
        counts.push_back(static_cast<std::uint32_t>(s.frames.size()));
    }
    return counts;
}

// --- Where the sets of a continuous recording begin ---

struct SplitCase {
    const char* what;
    bool card;
    std::vector<TestRecording> recordings;
    std::vector<std::string> names;
    std::vector<std::uint32_t> counts;
};

std::vector<SplitCase> SplitCases() {
    std::vector<SplitCase> cases;
    // 10:00:30 to 10:02:10: the first frame of 10:01:00 ends the first set, the first of 10:02:00
    // the second.
    cases.push_back({"a recording over two minute marks",
                     false,
                     {Rec(Seconds(30, 130, 2))},
                     {"0000000001,2024.05.17,10.00.30", "0000000002,2024.05.17,10.01.00",
                      "0000000003,2024.05.17,10.02.00"},
                     {61, 120, 21}});
    cases.push_back({"the card's writer splits alike",
                     true,
                     {Rec(Seconds(30, 130, 2))},
                     {"0000000001,2024.05.17,10.00.30", "0000000002,2024.05.17,10.01.00",
                      "0000000003,2024.05.17,10.02.00"},
                     {61, 120, 21}});
    // A first frame at second 0 ends its set alone; the next set has the same time.
    cases.push_back({"a first frame on the minute",
                     false,
                     {Rec(Seconds(60, 62, 2))},
                     {"0000000001,2024.05.17,10.01.00", "0000000002,2024.05.17,10.01.00"},
                     {1, 5}});
    // Two frames of a second of five: numbered 3 and 4, so no set ends with them.
    TestRecording partial = Rec(Seconds(60, 61, 5));
    partial.frames.erase(partial.frames.begin(), partial.frames.begin() + 3);
    partial.leading = 2;
    cases.push_back(
        {"a partial first second on the minute", true, {partial}, {"0000000001,2024.05.17,10.01.00"}, {7}});
    // The last frame ends a set: no empty set follows it.
    cases.push_back({"a recording that ends on the minute",
                     false,
                     {Rec(Seconds(58, 60, 1))},
                     {"0000000001,2024.05.17,10.00.58"},
                     {3}});
    // Each recording of the backup from images is a recording of its own: numbers run on.
    cases.push_back({"two recordings",
                     false,
                     {Rec(Seconds(10, 11, 2)), Rec(Seconds(20, 20, 2))},
                     {"0000000001,2024.05.17,10.00.10", "0000000002,2024.05.17,10.00.20"},
                     {4, 2}});
    // A recording the plan split between two images goes on in the same set with one trailer.
    TestRecording before = Rec(Seconds(10, 12, 2));
    before.finish = false;
    TestRecording after = Rec(Seconds(13, 14, 2));
    after.continues = true;
    cases.push_back(
        {"a set continued over two images", true, {before, after}, {"0000000001,2024.05.17,10.00.10"}, {10}});
    return cases;
}

class SetSplits : public SetWriterTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SetSplits, SetsBeginWhereTheMinutesBegin) {
    const SplitCase& c = GetParam();
    const std::vector<PeekedSet> sets = Write(
        c.card ? CFolderSetWriter::CardRules(false) : CFolderSetWriter::ImageRules(false), c.recordings);
    EXPECT_EQ(NamesOf(sets), c.names);
    EXPECT_EQ(CountsOf(sets), c.counts);
    // Every frame is there once, with its data and sound, in order.
    std::vector<Bytes> data;
    std::vector<Bytes> sound;
    for (const PeekedSet& s : sets) {
        for (const auto& f : s.frames) {
            data.push_back(f.data);
        }
        sound.insert(sound.end(), s.sound.begin(), s.sound.end());
    }
    std::vector<Bytes> wantData;
    std::vector<Bytes> wantSound;
    for (const TestRecording& r : c.recordings) {
        for (const TestFrame& f : r.frames) {
            wantData.push_back(f.data);
            wantSound.push_back(f.sound);
        }
    }
    EXPECT_EQ(data, wantData);
    EXPECT_EQ(sound, wantSound);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetSplits, ::testing::ValuesIn(SplitCases()),
                         [](const auto& info) { return std::to_string(info.index); });

// --- Trigger marks ---

// What a frame's index record says of its marks.
struct Marks {
    BYTE kind;
    WORD mark;
    BYTE triggerKind;
    BYTE code;
    BYTE flags;
    bool operator==(const Marks&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Marks& m) {
    return out << "{kind " << int(m.kind) << ", mark " << std::hex << m.mark << ", class "
               << int(m.triggerKind) << ", code " << int(m.code) << ", flags " << int(m.flags) << std::dec
               << "}";
}

struct MarkCase {
    const char* what;
    CFolderSetWriter::Rules rules;
    std::vector<Marks> frames; // frames 0 .. 19
    BYTE trailerMarks;
    BYTE trailerTriggers;
    BYTE trailerCode;
};

// Twenty frames at 2 a second: a trigger at frame 3 (word 2; its block's status bits 0x05) and one
// at frame 15 (word 1; status 0x01). Frame 1's own block carries trigger bit 0x04 without being a
// trigger moment. Event recordings: type 2 up to frame 3, type 3 after it; frame 6's block id 0
// begins the frames after the trigger.
TestRecording MarkedRecording(bool event) {
    TestRecording r = Rec(Seconds(10, 19, 2));
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        TestFrame& f = r.frames[i];
        f.type = event ? (i <= 3 ? 2 : 3) : 1;
        f.blockId = i == 6 ? 0 : static_cast<DWORD>(i + 1);
    }
    r.frames[1].trigger = 0x04;
    r.frames[3].status = 0x05;
    r.frames[3].trigger = 0x02;
    r.frames[15].status = 0x01;
    r.frames[15].trigger = 0x01;
    r.triggers = {{3, 0x02}, {15, 0x01}};
    return r;
}

std::vector<MarkCase> MarkCases() {
    const Marks plain{1, 0, 0, 0, 0};
    const Marks own1{1, 0, 3, 0x33, 0x04};      // frame 1 as its own block fills it
    const Marks first{3, 0x82, 2, 0x22, 0x02};  // the trigger frame 3
    const Marks second{3, 0x80, 1, 0x11, 0x01}; // the trigger frame 15
    std::vector<MarkCase> cases;
    {
        // From images: the five seconds after a trigger (frames 4 to 12) take its mark only.
        std::vector<Marks> m(20, plain);
        m[1] = Marks{1, 0, 3, 0x33, 0x04};
        m[3] = first;
        for (int i = 4; i <= 12; ++i) {
            m[static_cast<std::size_t>(i)] = Marks{1, 0x82, 0, 0, 0};
        }
        m[15] = second;
        for (int i = 16; i <= 19; ++i) {
            m[static_cast<std::size_t>(i)] = Marks{1, 0x80, 0, 0, 0};
        }
        cases.push_back(
            {"continuous, from images", CFolderSetWriter::ImageRules(false), m, 0x82, 0x03, 0x11});
    }
    {
        // From the card: the marked frames take the trigger's class too; the others keep their
        // own block's values.
        std::vector<Marks> m(20, plain);
        m[1] = own1;
        m[3] = first;
        for (int i = 4; i <= 12; ++i) {
            m[static_cast<std::size_t>(i)] = Marks{1, 0x82, 2, 0x22, 0x02};
        }
        m[15] = second;
        for (int i = 16; i <= 19; ++i) {
            m[static_cast<std::size_t>(i)] = Marks{1, 0x80, 1, 0x11, 0x01};
        }
        cases.push_back(
            {"continuous, from the card", CFolderSetWriter::CardRules(false), m, 0x82, 0x03, 0x11});
    }
    for (const bool card : {false, true}) {
        // Event recordings: every frame carries the latest trigger's class, the frames before the
        // first trigger the first one's; after frame 6 the type-3 frames are after the trigger.
        std::vector<Marks> m(20, plain);
        // From the card the frames before the first trigger take its class as their mark too.
        const WORD before = card ? 0x80 : 0;
        for (int i = 0; i <= 2; ++i) {
            m[static_cast<std::size_t>(i)] = Marks{2, before, 2, 0x22, 0x02};
        }
        m[3] = first;
        for (int i = 4; i <= 14; ++i) {
            m[static_cast<std::size_t>(i)] = Marks{static_cast<BYTE>(i >= 6 ? 4 : 3), 0x82, 2, 0x22, 0x02};
        }
        m[15] = second;
        for (int i = 16; i <= 19; ++i) {
            m[static_cast<std::size_t>(i)] = Marks{4, 0x80, 1, 0x11, 0x01};
        }
        // From images the trailer sums every frame's own bits: frame 1's 0x04 too.
        cases.push_back({card ? "event, from the card" : "event, from images",
                         card ? CFolderSetWriter::CardRules(true) : CFolderSetWriter::ImageRules(true), m,
                         0x82, static_cast<BYTE>(card ? 0x03 : 0x07), 0x11});
    }
    return cases;
}

class TriggerMarks : public SetWriterTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(TriggerMarks, FramesCarryTheMarksOfTheirTriggers) {
    const MarkCase& c = GetParam();
    const std::vector<PeekedSet> sets = Write(c.rules, {MarkedRecording(c.rules.event)});
    ASSERT_EQ(sets.size(), 1u);
    std::vector<Marks> marks;
    for (const auto& f : sets[0].frames) {
        marks.push_back({f.kind, f.mark, f.triggerKind, f.triggerCode, f.triggerFlags});
    }
    EXPECT_EQ(marks, c.frames);
    EXPECT_EQ(sets[0].trailerMarks, c.trailerMarks);
    EXPECT_EQ(sets[0].trailerTriggers, c.trailerTriggers);
    EXPECT_EQ(sets[0].trailerCode, c.trailerCode);
    EXPECT_EQ(sets[0].audioTrailerMarks, c.trailerMarks);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriggerMarks, ::testing::ValuesIn(MarkCases()),
                         [](const auto& info) { return std::to_string(info.index); });

// --- Trailers of the sets a minute splits ---

// What the trailers of one set sum.
struct SetSums {
    BYTE marks;
    BYTE triggers;
    BYTE code;
    BYTE audioMarks;
    bool operator==(const SetSums&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SetSums& s) {
    return out << std::hex << "{marks " << int(s.marks) << ", triggers " << int(s.triggers) << ", code "
               << int(s.code) << ", audio marks " << int(s.audioMarks) << std::dec << "}";
}

struct SplitSumCase {
    const char* what;
    CFolderSetWriter::Rules rules;
    std::vector<SetSums> sets;
};

void PrintTo(const SplitSumCase& c, std::ostream* out) {
    *out << c.what;
}

class SplitSums : public SetWriterTest, public ::testing::WithParamInterface<SplitSumCase> {};

// 10:00:50 to 10:01:09 at 2 a second, a trigger at frame 3 (word 2, status 0x05): the first frame
// of 10:01:00 ends the first set. The backup from the card carries the mark sum into the next set
// and starts the trigger sum and the last trigger again; the backup from images does the opposite
// with the mark sum and the last trigger.
TEST_P(SplitSums, TheSetsOfAMarkedRecordingSumTheirTrailersByTheirBackupsRule) {
    const SplitSumCase& c = GetParam();
    TestRecording r = Rec(Seconds(50, 69, 2));
    r.frames[3].status = 0x05;
    r.frames[3].trigger = 0x02;
    r.triggers = {{3, 0x02}};
    const std::vector<PeekedSet> sets = Write(c.rules, {r});
    EXPECT_EQ(NamesOf(sets),
              (std::vector<std::string>{"0000000001,2024.05.17,10.00.50", "0000000002,2024.05.17,10.01.00"}));
    std::vector<SetSums> sums;
    for (const PeekedSet& s : sets) {
        sums.push_back({s.trailerMarks, s.trailerTriggers, s.trailerCode, s.audioTrailerMarks});
    }
    EXPECT_EQ(sums, c.sets);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitSums,
                         ::testing::Values(SplitSumCase{"from the card",
                                                        CFolderSetWriter::CardRules(false),
                                                        {{0x82, 0x02, 0x22, 0x82}, {0x82, 0x00, 0x00, 0x82}}},
                                           SplitSumCase{
                                               "from images",
                                               CFolderSetWriter::ImageRules(false),
                                               {{0x82, 0x02, 0x22, 0x82}, {0x00, 0x00, 0x22, 0x00}}}),
                         [](const auto& info) { return std::to_string(info.index); });

// --- Frames without data, JPEG ends, numbers ---

TEST_F(SetWriterTest, FramesWithoutDataAreLeftOutFromImagesAndIndexedFromTheCard) {
    TestRecording r = Rec(Seconds(10, 11, 2));
    r.frames[1].data.clear();
    r.frames[2].missing = true;
    r.frames[2].data.clear();
    r.frames[2].sound.clear();
    for (const bool card : {false, true}) {
        fs::remove_all(dir_.file("ch1/normal"));
        fs::remove_all(dir_.file("audio/normal"));
        fs::create_directories(dir_.file("ch1/normal"));
        fs::create_directories(dir_.file("audio/normal"));
        const std::vector<PeekedSet> sets =
            Write(card ? CFolderSetWriter::CardRules(false) : CFolderSetWriter::ImageRules(false), {r});
        ASSERT_EQ(sets.size(), 1u);
        std::vector<std::uint32_t> sizes;
        for (const auto& f : sets[0].frames) {
            sizes.push_back(f.size);
        }
        if (card) {
            // A found frame without data: an index record of size 0, its sound still in the set. A
            // frame that was not found is left out, sound and all, so that the frames after it keep
            // their own sound.
            EXPECT_EQ(sizes, (std::vector<std::uint32_t>{71, 0, 71}));
            EXPECT_EQ(sets[0].sound,
                      (std::vector<Bytes>{r.frames[0].sound, r.frames[1].sound, r.frames[3].sound}));
        } else {
            EXPECT_EQ(sizes, (std::vector<std::uint32_t>{71, 71}));
            EXPECT_EQ(sets[0].sound, (std::vector<Bytes>{r.frames[0].sound, r.frames[3].sound}));
        }
    }
}

TEST_F(SetWriterTest, AJpegFrameEndsWithItsFirstEndMarkerAndAnH264FrameIsNeverCut) {
    TestRecording r = Rec(Seconds(10, 10, 2));
    const Bytes body{0x11, 0x22, 0xFF, 0xD9, 0x33, 0x44};
    r.frames[0].video = 1;
    r.frames[0].data = body;
    r.frames[1].video = 2;
    r.frames[1].data = body;
    const std::vector<PeekedSet> sets = Write(CFolderSetWriter::ImageRules(false), {r});
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].frames.size(), 2u);
    EXPECT_EQ(sets[0].frames[0].data, (Bytes{0x11, 0x22, 0xFF, 0xD9}));
    EXPECT_EQ(sets[0].frames[0].codec, 1);
    EXPECT_EQ(sets[0].frames[1].data, body);
    EXPECT_EQ(sets[0].frames[1].codec, 5);
}

TEST_F(SetWriterTest, TheSetAfter65535IsNumberedZero) {
    const std::vector<PeekedSet> sets =
        Write(CFolderSetWriter::ImageRules(true), {Rec(Seconds(10, 10, 2)), Rec(Seconds(20, 20, 2))}, 65535);
    EXPECT_EQ(NamesOf(sets),
              (std::vector<std::string>{"0000000000,2024.05.17,10.00.20", "0000065535,2024.05.17,10.00.10"}));
}

TEST_F(SetWriterTest, ASetWithoutSoundHasNoAudioFiles) {
    TestRecording r = Rec(Seconds(10, 11, 2));
    r.frames[0].sound.clear(); // the first block decides for the whole set
    const std::vector<PeekedSet> sets = Write(CFolderSetWriter::CardRules(true), {r});
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_FALSE(sets[0].hasAudio);
    EXPECT_TRUE(backup_test::FileNames(dir_.file("audio/event")).empty());
}

} // namespace

namespace {

// A continuous recording's trigger frame that goes into no file (the card could not read its
// picture) hands its trigger mark to the next frame written, under either backup's rules, so that
// the set still shows where the recording was triggered. The frame after it carries the trigger's
// bits, as the recorders' frames after a trigger do.
TEST_F(SetWriterTest, ALeftOutTriggerFrameHandsItsMarkToTheNextFrameWritten) {
    const Marks first{3, 0x82, 2, 0x22, 0x02};
    for (const bool card : {false, true}) {
        SCOPED_TRACE(card ? "from the card" : "from images");
        for (const char* folder : {"ch1/normal", "audio/normal"}) {
            fs::remove_all(dir_.file(folder));
            fs::create_directories(dir_.file(folder));
        }
        TestRecording r = MarkedRecording(false);
        r.frames[3].missing = true;
        r.frames[3].data.clear();
        r.frames[3].sound.clear();
        r.frames[4].status = 0x05;
        r.frames[4].trigger = 0x02;
        const std::vector<PeekedSet> sets =
            Write(card ? CFolderSetWriter::CardRules(false) : CFolderSetWriter::ImageRules(false), {r});
        ASSERT_EQ(sets.size(), 1u);
        ASSERT_EQ(sets[0].frames.size(), 19u);
        std::vector<Marks> marks;
        for (const auto& f : sets[0].frames) {
            marks.push_back({f.kind, f.mark, f.triggerKind, f.triggerCode, f.triggerFlags});
        }
        // Frames 0 to 2, then frame 4 in the left-out frame's place as the trigger frame.
        EXPECT_EQ(marks[2].kind, 1);
        EXPECT_EQ(marks[3], first);
        EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const Marks& m) { return m.kind == 3; }), 2);
        EXPECT_EQ(sets[0].trailerTriggers, 0x03);
    }
}

} // namespace
