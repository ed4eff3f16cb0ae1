/*
 * Reads finished backups back and sets up the runs that make them. PeekSets parses index, data and
 * sound files with plain byte reads, independent of the program's own reader, while PlayFileSource
 * and TreeRecordingsOf load the same kind of folder through CPlayData; TreeRecordingsOf joins both
 * views by cutting the peeked frames into the recordings that the reader lists. Mismatches are
 * reported as test expectations inside the helpers, which mostly carry on and return what they
 * could read. The remaining helpers fill a job input, post messages into a running job or drive
 * the dialog.
 */
#include "tests/backup/folder_sets.h"

#include "backup/backup_dlg.h"
#include "backup/backup_job.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/message_queue.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <tuple>

namespace backup_test {

namespace {

namespace fs = std::filesystem;

// Sizes in bytes. An index file is its records followed by one trailer, so three frames take 3 *
// 69 + 92 = 299 bytes.
constexpr std::size_t kIndexRecord = 69;
constexpr std::size_t kTrailer = 92;
constexpr std::size_t kAudioRecord = 35;
constexpr std::size_t kHeader = 65;

// Little-endian: the bytes A1 00 00 EE give 0xEE0000A1. Each byte is widened before its shift so
// that the top one is shifted as unsigned. The caller makes sure that four bytes exist at the
// offset.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t U16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

} // namespace

Bytes ReadWholeFile(const std::string& path) {
    return fixtures::ReadFileBytes(path);
}

// A folder that does not exist gives an empty list, so PeekSets finds no sets there instead of
// throwing. The sort is needed because directory iteration has no specified order.
std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<PeekedSet> PeekSets(const std::string& job, bool event) {
    const std::string video = job + (event ? "/ch1/event/" : "/ch1/normal/");
    const std::string audio = job + (event ? "/audio/event/" : "/audio/normal/");
    std::vector<PeekedSet> sets;
    for (const std::string& file : FileNames(video)) {
        // The length test comes first because size() - 4 would wrap for a shorter name. Only the
        // index file starts a set; its data and sound files are then found by the same base name.
        if (file.size() < 4 || file.substr(file.size() - 4) != ".vdx") {
            continue;
        }
        PeekedSet set;
        set.name = file.substr(0, file.size() - 4);
        const Bytes index = ReadWholeFile(video + file);
        const Bytes data = ReadWholeFile(video + set.name + ".vdd");
        EXPECT_GE(index.size(), kTrailer) << set.name;
        EXPECT_EQ((index.size() - kTrailer) % kIndexRecord, 0u) << set.name;
        // A file shorter than the trailer counts as zero records, as the unsigned subtraction
        // would otherwise wrap to a huge count. For 299 bytes: 207 / 69 = 3.
        const std::size_t count = index.size() >= kTrailer ? (index.size() - kTrailer) / kIndexRecord : 0;
        std::uint32_t next = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = i * kIndexRecord;
            EXPECT_EQ(U32(index, at), 0xEE0000A1u) << set.name << " record " << i;
            PeekedFrame frame;
            frame.index.assign(index.begin() + static_cast<std::ptrdiff_t>(at),
                               index.begin() + static_cast<std::ptrdiff_t>(at + kIndexRecord));
            frame.offset = U32(index, at + 5);
            frame.size = U32(index, at + 9);
            frame.codec = index[at + 29];
            frame.kind = index[at + 30];
            frame.mark = U16(index, at + 62);
            frame.triggerKind = index[at + 66];
            frame.triggerCode = index[at + 67];
            frame.triggerFlags = index[at + 68];
            // next is the sum of the sizes so far. Sizes 100, 0 and 250 need offsets 0, 100 and
            // 100, and leave next at 350, which has to be the data file's length.
            EXPECT_EQ(frame.offset, next) << set.name << " record " << i;
            // The sum is taken in 64 bits so that a large offset cannot wrap back into range. A
            // frame that is empty or runs past the file keeps empty record and data but is still
            // listed, so positions in frames match the index records.
            if (frame.size != 0 && std::uint64_t{frame.offset} + frame.size <= data.size()) {
                frame.record.assign(data.begin() + frame.offset, data.begin() + frame.offset + frame.size);
                EXPECT_GE(frame.size, kHeader);
                // A JPEG start marker, then a comment segment whose length 0x3D (61) counts its
                // own two length bytes: 2 + 2 + 61 = 65, the header size.
                EXPECT_EQ(Bytes(frame.record.begin(), frame.record.begin() + 6),
                          (Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x3D}))
                    << set.name << " record " << i;
                frame.data.assign(frame.record.begin() + kHeader, frame.record.end());
            }
            next += frame.size;
            set.frames.push_back(std::move(frame));
        }
        EXPECT_EQ(next, data.size()) << set.name << ": the records fill the data file";
        const std::size_t trailer = count * kIndexRecord;
        // The expectations above do not stop the function, so a too short index gets here as well;
        // its trailer fields then stay 0.
        if (index.size() >= trailer + kTrailer) {
            EXPECT_EQ(U32(index, trailer), 0xFF0000A0u) << set.name;
            set.trailerMarks = index[trailer + 7];
            set.trailerCount = U32(index, trailer + 10);
            set.trailerCode = index[trailer + 87];
            set.trailerTriggers = index[trailer + 88];
        }
        const std::string audioBase = audio + set.name;
        set.hasAudio = fs::exists(audioBase + ".adx");
        if (set.hasAudio) {
            const Bytes adx = ReadWholeFile(audioBase + ".adx");
            const Bytes add = ReadWholeFile(audioBase + ".add");
            EXPECT_EQ((adx.size() - kTrailer) % kAudioRecord, 0u) << set.name;
            const std::size_t chunks = adx.size() >= kTrailer ? (adx.size() - kTrailer) / kAudioRecord : 0;
            std::uint32_t chunkAt = 0;
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::size_t at = c * kAudioRecord;
                EXPECT_EQ(U32(adx, at), 0xDD0000A2u) << set.name << " chunk " << c;
                EXPECT_EQ(U32(adx, at + 5), chunkAt) << set.name << " chunk " << c;
                const std::uint32_t size = U32(adx, at + 9);
                // A chunk is 18 bytes, the sound, then 2 closing bytes: a size of 100 takes 120
                // bytes, with the closing pair at 118 and 119. Checking the end first keeps the
                // reads below inside the file, and the loop stops because later chunks are located
                // by adding up these sizes.
                if (std::uint64_t{chunkAt} + 20 + size > add.size()) {
                    ADD_FAILURE() << set.name << " chunk " << c << " runs past the sound file";
                    break;
                }
                EXPECT_EQ(add[chunkAt], 0xFF);
                EXPECT_EQ(add[chunkAt + 1], 0xD8);
                EXPECT_EQ(add[chunkAt + 18 + size], 0xFF) << set.name << " chunk " << c;
                EXPECT_EQ(add[chunkAt + 19 + size], 0xD9) << set.name << " chunk " << c;
                set.sound.emplace_back(add.begin() + chunkAt + 18, add.begin() + chunkAt + 18 + size);
                set.audioIndex.emplace_back(adx.begin() + static_cast<std::ptrdiff_t>(at),
                                            adx.begin() + static_cast<std::ptrdiff_t>(at + kAudioRecord));
                chunkAt += 20 + size;
            }
            EXPECT_EQ(chunkAt, add.size()) << set.name << ": the chunks fill the sound file";
            const std::size_t t = chunks * kAudioRecord;
            if (adx.size() >= t + kTrailer) {
                EXPECT_EQ(U32(adx, t), 0xFF0000A0u) << set.name;
                set.audioTrailerMarks = adx[t + 7];
                set.audioTrailerCount = U32(adx, t + 10);
            }
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> out;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            out.push_back(entry.path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Keys are relative to the folder, so the maps of two trees in different places can be compared
// directly. The folder has to exist, since the iterator throws otherwise.
std::map<std::string, Bytes> FilesOf(const std::string& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path().string());
        }
    }
    return files;
}

// Messages are taken off the queue without being dispatched, so leftovers of one run cannot reach
// the next.
void DrainQueue() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
    }
}

// Replaces any beforeEntry hook already set. The values are captured by copy because the hook runs
// after this function has returned, and the thread id is taken inside the hook, so the message
// goes to whichever thread runs the job.
void PostAt(BackupJobInput& input, WORD image, DWORD entry, UINT message) {
    input.hooks.beforeEntry = [=](WORD t, DWORD e) {
        if (t == image && e == entry) {
            PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
        }
    };
}

INT_PTR RunWholeBackupDialog(CPlayData& data, CCardReader* reader, BYTE family, int model,
                             const std::string& destination, int form) {
    test_progress::EnsureQtApplication();
    CBackupDLG dialog;
    dialog.m_nFamily = family;
    dialog.m_nModel = model;
    dialog.m_pData = &data;
    dialog.m_pReader = reader;
    dialog.m_bAllMode = 1;
    dialog.m_strDestination = CString::FromUtf8(destination);
    bool started = false;
    // DoModal blocks until the dialog closes, so the button presses have to come from this
    // callback, registered beforehand.
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open != &dialog) {
            return false; // the progress dialog of the run
        }
        if (!started) {
            // Set before the click is sent: SendMessage returns only after the handler has run,
            // and a further callback must not press Start a second time.
            started = true;
            if (form != 0) {
                open.CheckRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm, form);
            }
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
        }
        return true;
    });
    const INT_PTR result = dialog.DoModal();
    if (form != 0) {
        EXPECT_EQ(dialog.GetChosenForm(), form);
    }
    return result;
}

// The input keeps pointers to data and reader, so both must outlive the job. The fixed clock makes
// whatever the job dates by it the same on every run.
BackupJobInput EverythingOf(CPlayData& data, CCardReader& reader, const std::string& destination) {
    BackupJobInput input;
    input.destination = CString::FromUtf8(destination);
    input.family = 0x10;
    input.data = &data;
    input.reader = &reader;
    input.allMode = true;
    input.listFlags = kListHasNormal | kListHasEvent | kListHasLog;
    input.hooks.clock = [] { return CTime(2026, 3, 4, 5, 6, 7); };
    return input;
}

// Classification comes first because the job setup is built from its result; a place that cannot
// be classified gives 0 and no job runs.
BYTE LoadSource(CPlayData& data, CCardReader& reader, const std::string& place) {
    CSourceInfo info;
    if (info.ClassifySource(CString::FromUtf8(place)) != 1) {
        return 0;
    }
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
    return static_cast<BYTE>(data.RunJob(setup.jobType, setup.family));
}

std::vector<Played> PlayFileSource(const std::string& folder, bool event) {
    CPlayData data;
    data.SetFileSourceInfo(CString::FromUtf8(folder), 0, 0, 0, 0, 0);
    EXPECT_EQ(data.LoadListsFile(), 1) << folder;
    const BYTE type = event ? CPlayData::kTypeFileEvent : CPlayData::kTypeFileNormal;
    std::vector<Played> out;
    for (WORD i = 0; i < data.GetListCount(type); ++i) {
        Played played;
        played.start = data.GetEntryStartTime(i, type).GetTime();
        data.SelectRecording(type, i);
        EXPECT_EQ(data.OpenRecordingFile(), 1) << i;
        for (DWORD f = 0; f < data.GetFrameCount(); ++f) {
            // Stays -1 when the frame does not decode, is no JPEG or its picture cannot be read.
            // One entry is pushed either way, so numbers and sound share the frame index.
            int number = -1;
            if (data.DecodeFrameForExport(f, type, 0) == 1 && data.IsFrameJpeg()) {
                Bytes bgr;
                int width = 0;
                int height = 0;
                const std::span<const BYTE> jpeg(data.GetFrameBits(), data.GetFrameDataSize());
                if (fixtures::DecodeJpegPicture(jpeg, bgr, width, height)) {
                    ++played.pictures;
                    number = fixtures::ReadPictureNumber(bgr, width, height);
                }
            }
            played.numbers.push_back(number);
            data.ReadAudioBlock(f, type);
            played.sound.emplace_back(data.GetAudioBlock().begin(), data.GetAudioBlock().end());
        }
        // Positions are copied while the recording is still open; CloseRecording follows only when
        // everything has been taken from it.
        played.events.assign(data.GetRecordPositions().begin(), data.GetRecordPositions().end());
        out.push_back(std::move(played));
        data.CloseRecording();
    }
    return out;
}

// Orders by the same three fields that equality compares, so two sorted lists with the same
// recordings match element by element. "event" sorts before "normal".
bool TreeRecording::operator<(const TreeRecording& o) const {
    return std::tie(kind, start, frames) < std::tie(o.kind, o.start, o.frames);
}

// Prints frame sizes instead of bytes to keep failure messages readable, such as "normal at 1000,
// 2 frames: 512 498".
std::ostream& operator<<(std::ostream& out, const TreeRecording& r) {
    out << r.kind << " at " << r.start << ", " << r.frames.size() << " frames:";
    for (const Bytes& f : r.frames) {
        out << " " << f.size();
    }
    return out;
}

std::vector<TreeRecording> TreeRecordingsOf(const std::string& tree) {
    CPlayData data;
    data.SetFileSourceInfo(CString::FromUtf8(tree), 0, 0, 0, 0, 0);
    EXPECT_EQ(data.LoadListsFile(), 1) << tree;
    std::vector<TreeRecording> held;
    for (const bool event : {false, true}) {
        // The reader lists the sets in name order, each recording the sets it joined: their
        // frames in that order, recording by recording.
        std::vector<Bytes> frames;
        for (const PeekedSet& set : PeekSets(tree, event)) {
            for (const PeekedFrame& frame : set.frames) {
                frames.push_back(frame.data);
            }
        }
        const BYTE type = event ? CPlayData::kTypeFileEvent : CPlayData::kTypeFileNormal;
        const auto& list = event ? data.GetFileCard().GetEventList() : data.GetFileCard().GetNormalList();
        // Index of the first frame not yet given to a recording. With frame counts 3 and 2, the
        // first recording takes frames 0 to 2, the second 3 and 4, and at ends at 5. A negative
        // count is taken as 0.
        std::size_t at = 0;
        for (WORD i = 0; i < data.GetListCount(type); ++i) {
            const auto count = static_cast<std::size_t>(std::max(list[i].frameCount, 0));
            TreeRecording r{event ? "event" : "normal", data.GetEntryStartTime(i, type).GetTime(), {}};
            for (std::size_t f = at; f < at + count && f < frames.size(); ++f) {
                r.frames.push_back(frames[f]);
            }
            // Advances by the full listed count even if the frames ran out, so the check after the
            // loop fails for too few frames as well as for too many.
            at += count;
            held.push_back(std::move(r));
        }
        EXPECT_EQ(at, frames.size()) << tree << ": frames that no recording lists";
    }
    return held;
}

std::vector<std::string> SentencesOf(const std::string& path) {
    const Bytes bytes = ReadWholeFile(path);
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // Without a line end there is no next start to go on from, so reading stops here; a
        // malformed line below is only skipped.
        if (end == std::string::npos) {
            ADD_FAILURE() << path << ": a line without CR LF at " << at;
            break;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        const std::size_t star = line.rfind('*');
        // star + 3 == size means exactly two characters follow the last "*". In "$AB*03" the star
        // is at 3 and the size is 6.
        if (line.empty() || line[0] != '$' || star == std::string::npos || star + 3 != line.size()) {
            ADD_FAILURE() << path << ": not a sentence: " << line;
            continue;
        }
        unsigned sum = 0;
        for (std::size_t i = 1; i < star; ++i) {
            sum ^= static_cast<unsigned char>(line[i]);
        }
        char hex[3];
        // For "$AB*03", 0x41 ^ 0x42 = 0x03 gives "03". The XOR of bytes stays below 0x100, so two
        // digits and the terminator fit. The digits have to be lower case, as the comparison is
        // exact.
        std::snprintf(hex, sizeof hex, "%02x", sum);
        EXPECT_EQ(line.substr(star + 1), std::string(hex)) << line;
        lines.push_back(line.substr(0, star));
    }
    return lines;
}

} // namespace backup_test
