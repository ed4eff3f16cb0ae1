// The folder-layout backup of the VT-26 sample whose drive starts failing at some sectors once the
// card is open, as a worn card does: the backup goes on past every sector it cannot read, keeps
// every frame whose picture reads (a frame whose head block fails is taken from its closing block,
// a sound the card cannot read whole is kept with zeros where it failed), backs up every later
// recording, and names each recording that lost frames or sound, and how much. The damaged places
// are found from what the card lists (each frame's unit as the player indexes it), and the backup
// is read back: every kept frame's picture and sound byte for byte as the card holds them, the
// recordings' start times, and the trigger marks where the intact card's backup has them.
#include "backup/backup_dlg.h"
#include "backup/backup_job.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "playback/frame_decoder.h"
#include "playback/play_data.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"
#include "records/sensor_block.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::Bytes;

constexpr std::uint32_t kWornSector = 512;

std::uint32_t WornSectorsOf(std::uint32_t bytes) {
    return (bytes + kWornSector - 1) / kWornSector;
}

// One frame of a recording as the card holds it.
struct WornFrame {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::uint32_t pictureSectors = 0;
    std::uint32_t soundSectors = 0;
    Bytes picture; // the data after the 16-byte prefix, as a ".vdd" record carries it
    Bytes sound;
    std::int64_t time = 0;
};

struct WornRecording {
    bool event = false;
    std::string name; // as the final message names it
    std::vector<WornFrame> frames;
};

Bytes WornCardBytes(const std::string& card, std::uint64_t sector, std::uint64_t count) {
    std::ifstream in(card, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(sector * kWornSector));
    Bytes bytes(static_cast<std::size_t>(count * kWornSector));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Every frame of every listed recording, where the player's index puts its unit.
std::vector<WornRecording> WornCardRecordings(const std::string& card, CPlayData& data, CCardReader& reader) {
    std::vector<WornRecording> out;
    const auto add = [&](const CQLRecList& recording, bool event) {
        WornRecording r;
        r.event = event;
        r.name = std::string(event ? "イベント記録 " : "常時録画 ") +
                 recording.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
        CFrameDecoder decoder;
        decoder.AttachRecording(recording, &reader);
        EXPECT_EQ(decoder.IndexRecordingData(), 1) << r.name;
        for (long long i = 0; i < static_cast<long long>(decoder.GetFrameCount()); ++i) {
            WornFrame f;
            f.head = decoder.GetFrameLba(i);
            const Bytes headSector = WornCardBytes(card, f.head, 1);
            CSensorBlock block;
            block.Parse(headSector);
            EXPECT_TRUE(block.IsValid()) << r.name << " frame " << i;
            f.tail = block.GetUIntB();
            const std::uint32_t length = block.GetUIntD();
            f.pictureSectors = WornSectorsOf(length);
            f.soundSectors = WornSectorsOf(block.GetDataSize());
            const Bytes stored = WornCardBytes(card, f.head + 1, f.pictureSectors);
            f.picture.assign(stored.begin() + 16, stored.begin() + length);
            const Bytes sound = WornCardBytes(card, f.tail - f.soundSectors, f.soundSectors);
            f.sound.assign(sound.begin(), sound.begin() + block.GetDataSize());
            f.time = block.GetFrameTime().GetTime();
            r.frames.push_back(std::move(f));
        }
        decoder.Close();
        out.push_back(std::move(r));
    };
    for (WORD i = 0; i < data.GetNormalCount(); ++i) {
        add(data.GetNormalRecording(i), false);
    }
    for (WORD i = 0; i < data.GetEventCount(); ++i) {
        add(data.GetEventRecording(i), true);
    }
    return out;
}

// What a frame keeps of the card when the sectors of bad cannot be read: nothing when its picture
// or both its blocks fail, else its picture, and its sound with zeros in the sectors that fail.
struct WornKept {
    bool kept = false;
    bool silenced = false;
    Bytes sound;
};

WornKept WornKeptOf(const WornFrame& f, const std::set<std::uint32_t>& bad) {
    WornKept k;
    const auto any = [&](std::uint32_t from, std::uint32_t count) {
        for (std::uint32_t s = from; s < from + count; ++s) {
            if (bad.count(s) != 0) {
                return true;
            }
        }
        return false;
    };
    if ((bad.count(f.head) != 0 && bad.count(f.tail) != 0) || any(f.head + 1, f.pictureSectors)) {
        return k;
    }
    k.kept = true;
    k.sound = f.sound;
    const std::uint32_t first = f.tail - f.soundSectors;
    for (std::uint32_t s = 0; s < f.soundSectors; ++s) {
        if (bad.count(first + s) != 0) {
            k.silenced = true;
            const std::size_t from = std::size_t{s} * kWornSector;
            std::fill(k.sound.begin() + static_cast<std::ptrdiff_t>(std::min(from, k.sound.size())),
                      k.sound.begin() +
                          static_cast<std::ptrdiff_t>(std::min(from + kWornSector, k.sound.size())),
                      BYTE{0});
        }
    }
    return k;
}

// The final message for the recordings' losses, as the run words it (frames at 30 a second).
// The sectors of a log: from its first record's to its last record's.
struct WornLog {
    std::string name;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

std::vector<WornLog> WornLogs(CPlayData& data) {
    std::vector<WornLog> logs;
    for (WORD i = 0; i < data.GetLogCount(); ++i) {
        const CQLLogList& log = data.GetLog(i);
        logs.push_back({"履歴記録 " + log.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8(),
                        static_cast<std::uint32_t>(log.GetFirstRecordCheckValue()),
                        static_cast<std::uint32_t>(log.GetEndIndex())});
    }
    return logs;
}

std::size_t WornBadIn(const WornLog& log, const std::set<std::uint32_t>& bad) {
    return static_cast<std::size_t>(std::count_if(
        bad.begin(), bad.end(), [&](std::uint32_t s) { return s >= log.first && s <= log.last; }));
}

std::string WornLossMessage(const std::vector<WornRecording>& recordings, const std::vector<WornLog>& logs,
                            const std::set<std::uint32_t>& bad) {
    std::string lines;
    for (const WornRecording& r : recordings) {
        std::uint64_t lost = 0;
        std::uint64_t silenced = 0;
        for (const WornFrame& f : r.frames) {
            const WornKept k = WornKeptOf(f, bad);
            lost += k.kept ? 0 : 1;
            silenced += k.silenced ? 1 : 0;
        }
        if (lost == 0 && silenced == 0) {
            continue;
        }
        std::string what;
        if (lost != 0) {
            const std::uint64_t tenths = lost * 10 / 30;
            what = "除いたフレーム：" + std::to_string(lost) + "フレーム、" +
                   (tenths == 0 ? std::string("0.1秒未満")
                                : std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "秒");
        }
        if (silenced != 0) {
            what += (what.empty() ? "" : "／") + std::string("音声を0で埋めたフレーム：") +
                    std::to_string(silenced) + "フレーム";
        }
        lines += "\n" + r.name + "（" + what + "）";
    }
    // A log's records in a sector that fails are left as zeros, which write no sentence.
    bool zeroed = false;
    for (const WornLog& log : logs) {
        if (const std::size_t n = WornBadIn(log, bad); n != 0) {
            zeroed = true;
            lines += "\n" + log.name + "（0で埋めた部分：" +
                     (n < 2 ? std::to_string(n * kWornSector) + "バイト"
                            : std::to_string(n * kWornSector / 1024) + "." +
                                  std::to_string(n * kWornSector % 1024 * 10 / 1024) + "KB") +
                     "）";
        }
    }
    if (lines.empty()) {
        return {};
    }
    const bool lost = lines.find("除いたフレーム") != std::string::npos;
    const bool silenced = zeroed || lines.find("音声を0で埋めた") != std::string::npos;
    return std::string("バックアップ元から読み込めなかった部分があります。次の記録は") +
           (lost ? (silenced ? "読み込めなかったフレームを除き、" : "読み込めなかったフレームを除いて")
                 : "") +
           (silenced ? "読み込めなかった音声や履歴を0で埋めて" : "") + "バックアップしました。" + lines;
}

// The frames of one list of a backup in set order, and the marks of each.
struct WornMarks {
    std::uint8_t kind = 0;
    std::uint16_t mark = 0;
    std::uint8_t triggerKind = 0;
    std::uint8_t triggerFlags = 0;
    bool operator==(const WornMarks&) const = default;
};

struct WornList {
    std::vector<Bytes> pictures;
    std::vector<Bytes> sounds;
    std::vector<WornMarks> marks;
};

WornList WornReadBack(const std::string& job, bool event) {
    WornList list;
    for (const backup_test::PeekedSet& set : backup_test::PeekSets(job, event)) {
        EXPECT_EQ(set.sound.size(), set.frames.size()) << set.name;
        for (std::size_t k = 0; k < set.frames.size(); ++k) {
            const backup_test::PeekedFrame& f = set.frames[k];
            list.marks.push_back({f.kind, f.mark, f.triggerKind, f.triggerFlags});
            list.pictures.push_back(f.data);
            list.sounds.push_back(k < set.sound.size() ? set.sound[k] : Bytes());
        }
    }
    return list;
}

// The opened backup as the data set lists and plays it: per recording its start and the sound of
// each frame.
struct WornReopened {
    std::int64_t start = 0;
    std::vector<Bytes> sounds;
};

std::vector<WornReopened> WornReopen(const std::string& job, bool event) {
    CPlayData data;
    data.SetFileSourceInfo(CString::FromUtf8(job), 0, 0, 0, 0, 0);
    EXPECT_EQ(data.LoadListsFile(), 1) << job;
    const BYTE type = event ? CPlayData::kTypeFileEvent : CPlayData::kTypeFileNormal;
    std::vector<WornReopened> out;
    for (WORD i = 0; i < data.GetListCount(type); ++i) {
        WornReopened r;
        r.start = data.GetEntryStartTime(i, type).GetTime();
        data.SelectRecording(type, i);
        EXPECT_EQ(data.OpenRecordingFile(), 1) << i;
        for (DWORD f = 0; f < data.GetFrameCount(); ++f) {
            EXPECT_TRUE(data.ReadAudioBlock(f, type)) << i << " " << f;
            r.sounds.emplace_back(data.GetAudioBlock().begin(), data.GetAudioBlock().end());
        }
        data.CloseRecording();
        out.push_back(std::move(r));
    }
    return out;
}

std::string WornJobIn(const std::string& folder) {
    std::vector<fs::path> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    return entries.size() == 1 ? entries[0].string() : std::string();
}

// The sectors a case makes unreadable, from the card's recordings (normal ones first, then the
// events, as listed).
using WornBadSectors = std::function<std::set<std::uint32_t>(const std::vector<WornRecording>&, CPlayData&)>;

std::set<std::uint32_t> WornRun(std::uint32_t first, std::uint32_t count) {
    std::set<std::uint32_t> run;
    for (std::uint32_t s = first; s < first + count; ++s) {
        run.insert(s);
    }
    return run;
}

const WornFrame& WornMiddle(const WornRecording& r) {
    return r.frames.at(r.frames.size() / 2);
}

struct WornCase {
    const char* name;
    WornBadSectors bad;
    bool viaDialog = false;
    // Whether the backup has to read a sector of them: a closing block whose unit's head block
    // reads is never needed.
    bool read = true;
    // The final message word for word, where the damage is the same on any layout of the sample.
    const char* message = nullptr;
    // Failed reads the case may cost beyond two a bad sector: a log is read in long pieces, which
    // the reader of damaged runs halves down to the sector that fails.
    int moreFailedReads = 0;
    // The card brings the damage to its open, as a worn card does, instead of failing only once
    // it is open: the backup takes the recordings as that open lists them.
    bool atOpen = false;
};

// What the open of a card that brings its damage may cost in failed reads: a dead stretch is passed
// in the doublings of its length, wherever the open's scans meet it.
constexpr int kWornOpenFailedReads = 256;

const CQLAreaDat& WornSecondRecordingsArea(CPlayData& data) {
    return data.GetNormalRecording(1).GetAreas()[0];
}

const WornCase kWornCases[] = {
    // Sixteen sectors from the head block of the first recording's middle frame.
    {"SixteenInTheMiddleOfTheFirstRecording",
     [](const std::vector<WornRecording>& r, CPlayData&) { return WornRun(WornMiddle(r.at(0)).head, 16); },
     true},
    // Eight sectors across the closing of one frame and the head of the next, in the seconds the
    // hard-brake event holds before its trigger (the trigger frame's own loss is the set writer's
    // hand-over of its mark, tested there).
    {"EightInTheSecondsBeforeTheHardBrake",
     [](const std::vector<WornRecording>& r, CPlayData&) {
         const WornRecording& brake = r.at(r.size() - 2);
         return WornRun(brake.frames.at(brake.frames.size() / 4).head - 4, 8);
     }},
    {"TheHeadBlockOfFrame200OfTheImpact",
     [](const std::vector<WornRecording>& r, CPlayData&) {
         return WornRun(r.back().frames.at(200).head, 1);
     }},
    {"OneInAPicture",
     [](const std::vector<WornRecording>& r, CPlayData&) { return WornRun(WornMiddle(r.at(1)).head + 1, 1); },
     false, true,
     "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかったフレームを除いてバックアッ"
     "プ"
     "しました。\n常時録画 2024/05/17 09:00:15（除いたフレーム：1フレーム、0.1秒未満）"},
    {"OneInASound",
     [](const std::vector<WornRecording>& r, CPlayData&) { return WornRun(WornMiddle(r.at(1)).tail - 1, 1); },
     false, true,
     "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった音声や履歴を0で埋めてバック"
     "ア"
     "ップしました。\n常時録画 2024/05/17 09:00:15（音声を0で埋めたフレーム：1フレーム）"},
    {"OneInAClosingBlock",
     [](const std::vector<WornRecording>& r, CPlayData&) { return WornRun(WornMiddle(r.at(0)).tail, 1); },
     false, false},
    // The first recording's last eight sectors: its end header, its last frame's closing block,
    // sound and the end of its picture.
    {"EightAtTheFirstRecordingsEnd",
     [](const std::vector<WornRecording>&, CPlayData& data) {
         const CQLRecList& first = data.GetNormalRecording(0);
         return WornRun(first.GetAreas()[first.GetAreaCount() - 1].GetLastSector() - 7, 8);
     }},
    // A long dead stretch across the middle of the first recording.
    {"AThousandInTheFirstRecording",
     [](const std::vector<WornRecording>& r, CPlayData&) {
         return WornRun(r.at(0).frames.at(r.at(0).frames.size() / 3).head, 1000);
     }},
    // One sector in the middle of the drive's log: its two records write no sentence.
    {"OneInTheLog",
     [](const std::vector<WornRecording>&, CPlayData& data) {
         const WornLog log = WornLogs(data).at(0);
         return WornRun((log.first + log.last) / 2, 1);
     },
     false, true, nullptr, 6},
    // Twenty sectors spread over the recordings' frames: heads, pictures, sounds and closings.
    {"TwentyScattered",
     [](const std::vector<WornRecording>& r, CPlayData&) {
         std::set<std::uint32_t> bad;
         for (std::uint32_t k = 0; k < 20; ++k) {
             const WornRecording& recording = r.at(k % r.size());
             const WornFrame& f = recording.frames.at((k * 37 + 11) % recording.frames.size());
             bad.insert(f.head + (k * 7) % (f.tail - f.head + 1));
         }
         return bad;
     }},
    // 4,096 sectors in the middle of the second recording, unreadable when the card is opened:
    // the open lists the recording whole, and the backup keeps the frames on both sides.
    {"FourThousandInTheSecondRecordingFromTheOpen",
     [](const std::vector<WornRecording>&, CPlayData& data) {
         return WornRun(WornSecondRecordingsArea(data).GetFirstSector() + 302, 4096);
     },
     false, true,
     "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかったフレームを除いてバックアッ"
     "プしました。\n常時録画 2024/05/17 09:00:15（除いたフレーム：393フレーム、13.1秒）",
     0, true},
    // The second recording's first 1,024 sectors, its start headers among them, unreadable when the
    // card is opened: the open lists it from its first frame that reads, and the backup names the
    // frames before it.
    {"TheSecondRecordingsStartFromTheOpen",
     [](const std::vector<WornRecording>&, CPlayData& data) {
         return WornRun(WornSecondRecordingsArea(data).GetFirstSector(), 1024);
     },
     false, true,
     "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかったフレームを除いてバックアッ"
     "プしました。\n常時録画 2024/05/17 09:00:15（除いたフレーム：80フレーム、2.6秒）",
     0, true},
    // The same sectors failing only once the card is open.
    {"TheSecondRecordingsStart",
     [](const std::vector<WornRecording>&, CPlayData& data) {
         return WornRun(WornSecondRecordingsArea(data).GetFirstSector(), 1024);
     },
     false, true,
     "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかったフレームを除いてバックアッ"
     "プしました。\n常時録画 2024/05/17 09:00:15（除いたフレーム：80フレーム、2.6秒）"},
};

class WornCardFolderBackup : public ::testing::TestWithParam<WornCase> {
protected:
    void TearDown() override { backup_test::DrainQueue(); }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Cases, WornCardFolderBackup, ::testing::ValuesIn(kWornCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WornCardFolderBackup, KeepsEveryFrameItCanReadAndNamesWhatItLost) {
    const WornCase& c = GetParam();
    // The backup only reads the card: the failing reads stand in over the bundled sample itself.
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kVt26Image;
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(backup_test::LoadSource(data, reader, card), 1);
    ASSERT_EQ(data.GetNormalCount(), fixtures::SampleCard::kPickedNormalRecordings);
    ASSERT_EQ(data.GetEventCount(), fixtures::SampleCard::kEventRecordings);
    const std::vector<WornRecording> recordings = WornCardRecordings(card, data, reader);

    // The intact card's backup: where its trigger marks lie.
    const std::string whole = dir_.file("whole");
    fs::create_directory(whole);
    {
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteCardFolderBackup(backup_test::EverythingOf(data, reader, whole)), kResultDone);
        ASSERT_TRUE(prompts.Texts().empty());
    }
    const std::string wholeJob = WornJobIn(whole);

    const std::set<std::uint32_t> bad = c.bad(recordings, data);
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    std::vector<std::string> texts;
    {
        test_progress::ScriptedPresenter prompts;
        std::vector<fixtures::FailingSectors::FileBytes> spans;
        for (const std::uint32_t s : bad) {
            spans.push_back({card, std::uint64_t{s} * kWornSector, (std::uint64_t{s} + 1) * kWornSector - 1});
        }
        fixtures::FailingSectors failing(spans, EIO);
        // Opened with its damage, the card is listed anew by a data set of its own.
        CPlayData worn;
        CCardReader wornReader;
        int atOpen = 0;
        if (c.atOpen) {
            ASSERT_EQ(backup_test::LoadSource(worn, wornReader, card), 1);
            atOpen = failing.FailedReads();
            EXPECT_GT(atOpen, 0) << "the open never read the sectors";
            EXPECT_LE(atOpen, kWornOpenFailedReads);
        }
        CPlayData& source = c.atOpen ? worn : data;
        CCardReader& sourceReader = c.atOpen ? wornReader : reader;
        if (c.viaDialog) {
            ASSERT_EQ(backup_test::RunWholeBackupDialog(source, &sourceReader, 0x10, source.GetModel(), out,
                                                        CBackupDLG::kIdcFolderForm),
                      IDOK);
        } else {
            ASSERT_EQ(WriteCardFolderBackup(backup_test::EverythingOf(source, sourceReader, out)),
                      kResultDone);
        }
        const int backupFailedReads = failing.FailedReads() - atOpen;
        if (c.read && !c.atOpen) {
            EXPECT_GT(backupFailedReads, 0) << "the backup never read the sectors";
        }
        // A failed read costs the user far more than a good one: a few a bad sector at most, and a
        // long stretch is passed in the doublings of its length.
        EXPECT_LE(backupFailedReads,
                  static_cast<int>(std::min<std::size_t>(2 * bad.size(), 64)) + c.moreFailedReads);
        texts = prompts.Texts();
    }
    std::vector<std::string> wanted;
    const std::vector<WornLog> logs = WornLogs(data);
    if (const std::string message = WornLossMessage(recordings, logs, bad); !message.empty()) {
        wanted.push_back(message);
    }
    if (c.message != nullptr) {
        EXPECT_EQ(wanted, std::vector<std::string>{c.message});
    }
    if (c.viaDialog) {
        wanted.push_back("完了しました");
    }
    EXPECT_EQ(texts, wanted);

    const std::string job = WornJobIn(out);
    ASSERT_FALSE(job.empty());
    for (const bool event : {false, true}) {
        SCOPED_TRACE(event ? "events" : "continuous recordings");
        const WornList got = WornReadBack(job, event);
        const WornList intact = WornReadBack(wholeJob, event);
        WornList want;
        std::vector<std::int64_t> starts;
        std::size_t frame = 0; // the intact backup's frame
        // The reader of the backup joins the continuous sets that follow each other within a
        // second: a recording whose first seconds are lost begins a recording of its own.
        std::int64_t lastKept = 0;
        for (const WornRecording& r : recordings) {
            if (r.event != event) {
                continue;
            }
            bool first = true;
            for (const WornFrame& f : r.frames) {
                const WornKept k = WornKeptOf(f, bad);
                ++frame;
                if (!k.kept) {
                    continue;
                }
                // Each kept frame carries the trigger marks it has in the intact card's backup.
                want.marks.push_back(frame - 1 < intact.marks.size() ? intact.marks[frame - 1] : WornMarks{});
                if (first && (event || starts.empty() || f.time - lastKept > 1)) {
                    starts.push_back(f.time);
                }
                first = false;
                lastKept = f.time;
                want.pictures.push_back(f.picture);
                want.sounds.push_back(k.sound);
            }
        }
        ASSERT_EQ(frame, intact.pictures.size()) << "the intact card's backup lacks frames";
        ASSERT_EQ(got.pictures.size(), want.pictures.size());
        for (std::size_t k = 0; k < want.pictures.size(); ++k) {
            ASSERT_TRUE(got.pictures[k] == want.pictures[k]) << "picture of kept frame " << k;
            ASSERT_TRUE(got.sounds[k] == want.sounds[k]) << "sound of kept frame " << k;
        }
        for (std::size_t k = 0; k < want.marks.size(); ++k) {
            ASSERT_TRUE(got.marks.at(k) == want.marks[k]) << "marks of kept frame " << k;
        }

        // WornReopened: the recordings begin where their first kept frame does, and play each kept
        // frame's sound.
        const std::vector<WornReopened> reopened = WornReopen(job, event);
        std::vector<std::int64_t> gotStarts;
        std::vector<Bytes> heard;
        for (const WornReopened& r : reopened) {
            gotStarts.push_back(r.start);
            heard.insert(heard.end(), r.sounds.begin(), r.sounds.end());
        }
        EXPECT_EQ(gotStarts, starts);
        EXPECT_TRUE(heard == want.sounds);
    }

    // The logs: each as the intact card's backup writes it, less the sentences of the records in
    // the sectors that fail.
    const std::vector<std::string> gotLogs = backup_test::Entries(job + "/log");
    const std::vector<std::string> intactLogs = backup_test::Entries(wholeJob + "/log");
    ASSERT_EQ(gotLogs.size(), logs.size());
    ASSERT_EQ(intactLogs.size(), logs.size());
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const std::vector<std::string> got = backup_test::SentencesOf(gotLogs[i]);
        const std::vector<std::string> intact = backup_test::SentencesOf(intactLogs[i]);
        const auto records = [](const std::vector<std::string>& lines) {
            return std::count_if(lines.begin(), lines.end(),
                                 [](const std::string& line) { return line.starts_with("$QLDRL,"); });
        };
        EXPECT_EQ(records(got), records(intact) - 2 * static_cast<std::ptrdiff_t>(WornBadIn(logs[i], bad)));
        // Every sentence kept, in its order.
        std::size_t at = 0;
        for (const std::string& line : got) {
            while (at < intact.size() && intact[at] != line) {
                ++at;
            }
            ASSERT_LT(at, intact.size()) << "a sentence the intact log has not: " << line;
            ++at;
        }
    }
}

// A cancel while the backup passes a long stretch the card cannot read is seen before the next
// read: the run stops there, says nothing of frames, and keeps no set it had not finished.
TEST(WornCardFolderBackupCancel, ACancelInADeadStretchStopsTheRunBeforeItsNextRead) {
    fixtures::ScopedTimeZone zone{"Asia/Tokyo"};
    fixtures::TempDir dir;
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kVt26Image;
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(backup_test::LoadSource(data, reader, card), 1);
    const std::vector<WornRecording> recordings = WornCardRecordings(card, data, reader);
    const WornFrame& from = recordings.at(0).frames.at(recordings.at(0).frames.size() / 3);
    const std::string out = dir.file("out");
    fs::create_directory(out);
    constexpr int kCancelAt = 3;
    int failed = 0;
    BYTE result = 0;
    {
        test_progress::ScriptedPresenter prompts;
        fixtures::FailingSectors failing(card, from.head, from.head + 999, EIO);
        failing.SetFailedReadHook([](int count) {
            if (count == kCancelAt) {
                PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
            }
        });
        result = WriteCardFolderBackup(backup_test::EverythingOf(data, reader, out));
        failed = failing.FailedReads();
        for (const std::string& text : prompts.Texts()) {
            EXPECT_EQ(text.find("除いたフレーム"), std::string::npos) << text;
        }
    }
    backup_test::DrainQueue();
    EXPECT_EQ(result, kResultCancelled);
    EXPECT_EQ(failed, kCancelAt);
    // Only whole sets stay: each index has its trailer (the peek checks every set it finds).
    for (const std::string& job : backup_test::Entries(out)) {
        for (const bool event : {false, true}) {
            for (const backup_test::PeekedSet& set : backup_test::PeekSets(job, event)) {
                EXPECT_EQ(set.trailerCount, set.frames.size()) << set.name;
            }
        }
    }
}

} // namespace
