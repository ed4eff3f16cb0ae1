// Damaged copies of the bundled sample card, of the lens card and of an FN family card through
// every command that writes: the list, the image, folder-layout and AVI backups, the movie
// conversion, a run of stills, the KML of the logs, the file output's walk and ZIP, the drive
// reports' figures, the history's joined logs and printing into a PDF. Each copy is spoiled one way
// (noise in sectors that hold data, a zeroed run, cut short, empty, or grown to a huge sparse
// size); every command must end with one of its result codes, a failure must come with a message
// where the command shows one, no command may run past a watchdog's bound, and the damaged card's
// bytes stay as they were. An intact copy of each card goes the same way and every command on it
// must succeed, so that a command the table drives wrongly cannot pass as one the damage stopped.
// A folder of PC copies of a file-layout card goes through the commands a folder offers (the
// copy and AVI backups, the movie, stills, KML, reports, history and print) with its files noised,
// zeroed in part, cut, emptied or partly missing; no file of it may change, come or go.
// A command that reports success must have written what it stands for: a movie or AVI backup at
// least one picture (so does the file output's movie), stills a picture, a KML a record of the logs, a print the pages of frames
// the recording holds; success over nothing is a failure reported as success.
// Each card and damage is a case of its own; the table of what was tried is printed with the time
// each command took.
#include "backup/backup_job.h"
#include "backup/file_copy_list.h"
#include "export/convert_result.h"
#include "export/log_cvt_dlg.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/movie_choices.h"
#include "export/pic_cvt_dlg.h"
#include "export/print_preview_dlg.h"
#include "export/property_csv.h"
#include "export/zip_ctrl.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/ui/print_dialog.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/settings/families/fn_card.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace damaged_cards_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ends the test program when a command has not returned within its bound: a hang on a damaged
// card is a fault, and the message names the case that hung. The bound is far above any run of
// these small cards, also under the sanitizers; it is no speed check.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds bound)
        : thread_([this, what = std::move(what), bound] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, bound, [this] { return done_; })) {
                  std::fprintf(stderr, "%s did not end within %lld s\n", what.c_str(),
                               static_cast<long long>(bound.count()));
                  std::fflush(stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

constexpr std::chrono::seconds kBound{240};

// The byte ranges of a file that hold data, as file offsets (a sparse file's holes are left out).
std::vector<std::pair<off_t, off_t>> DataExtents(const std::string& path) {
    std::vector<std::pair<off_t, off_t>> extents;
    for (const auto& [first, end] : fixtures::DataExtents(path)) {
        extents.emplace_back(static_cast<off_t>(first), static_cast<off_t>(end));
    }
    return extents;
}

// A fingerprint of a file's bytes: its size, its mode and an FNV-1a hash of every data extent with
// its place. Holes are zeros; a write of anything into them adds an extent and changes it.
std::string Fingerprint(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return "missing";
    }
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const unsigned char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> buffer(1 << 20);
    for (const auto& [first, end] : DataExtents(path)) {
        mix(reinterpret_cast<const unsigned char*>(&first), sizeof first);
        for (off_t at = first; at < end;) {
            const std::size_t want = static_cast<std::size_t>(std::min<off_t>(end - at, buffer.size()));
            const ssize_t n = ::pread(fd, buffer.data(), want, at);
            if (n <= 0) {
                break;
            }
            mix(buffer.data(), static_cast<std::size_t>(n));
            at += n;
        }
    }
    ::close(fd);
    return std::to_string(st.st_size) + "/" + std::to_string(st.st_mode & 07777) + "/" + std::to_string(hash);
}

enum class Damage { None, RandomSectors, ZeroedRun, Truncated, Empty, HugeSparse };

const char* NameOf(Damage damage) {
    switch (damage) {
    case Damage::None:
        return "intact";
    case Damage::RandomSectors:
        return "random sectors";
    case Damage::ZeroedRun:
        return "zeroed run";
    case Damage::Truncated:
        return "truncated";
    case Damage::Empty:
        return "empty";
    case Damage::HugeSparse:
        return "huge sparse";
    }
    return "?";
}

void Copy(const std::string& from, const std::string& to) {
    const std::string command = "cp --sparse=always '" + from + "' '" + to + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void WriteAt(int fd, off_t at, const std::vector<unsigned char>& bytes) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
}

// Spoils the copy at path. The sectors that hold data are the ones a reader trusts: noise goes
// into them, and the zeroed run and the cut fall inside the data, not in the holes of the image.
void Spoil(const std::string& path, Damage damage) {
    const std::vector<std::pair<off_t, off_t>> extents = DataExtents(path);
    ASSERT_FALSE(extents.empty());
    std::vector<off_t> sectors;
    for (const auto& [first, end] : extents) {
        for (off_t at = first / 512 * 512; at + 512 <= end; at += 512) {
            sectors.push_back(at);
        }
    }
    ASSERT_FALSE(sectors.empty());
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::mt19937 random(0xC0A1u);
    switch (damage) {
    case Damage::None:
        break;
    case Damage::RandomSectors: {
        // One sector in 64 of the data. The first quarter, where the partition table, the boot
        // sectors and the management area lie, keeps a single spoilt sector, so that the lists
        // still load and the commands meet the noise in the recordings and logs.
        std::vector<unsigned char> noise(512);
        for (std::size_t k = sectors.size() / 4 - 1; k < sectors.size(); k += 1 + random() % 127) {
            for (unsigned char& b : noise) {
                b = static_cast<unsigned char>(random());
            }
            WriteAt(fd, sectors[k], noise);
        }
        break;
    }
    case Damage::ZeroedRun: {
        // A run of 1024 sectors from the middle of the data.
        const std::vector<unsigned char> zeros(512, 0);
        const std::size_t first = sectors.size() / 2;
        for (std::size_t k = first; k < std::min(sectors.size(), first + 1024); ++k) {
            WriteAt(fd, sectors[k], zeros);
        }
        break;
    }
    case Damage::Truncated:
        // Cut in the middle of the data, off a sector boundary.
        ASSERT_EQ(::ftruncate(fd, sectors[sectors.size() / 2] + 100), 0);
        break;
    case Damage::Empty:
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        break;
    case Damage::HugeSparse:
        // The card's bytes in front of a size no card has: 4 TiB.
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 42), 0);
        break;
    }
    ::close(fd);
}

// How a folder of PC copies of a file-layout card (set.ini, the recordings' .vdx/.vdd, their sound's
// .adx/.add, the GPS logs) is spoiled: each of its files the same way, or every third file gone.
enum class FolderDamage { None, RandomBytes, ZeroedRun, Truncated, Empty, MissingFiles };

const char* NameOf(FolderDamage damage) {
    switch (damage) {
    case FolderDamage::None:
        return "intact";
    case FolderDamage::RandomBytes:
        return "random bytes";
    case FolderDamage::ZeroedRun:
        return "zeroed run";
    case FolderDamage::Truncated:
        return "truncated";
    case FolderDamage::Empty:
        return "empty files";
    case FolderDamage::MissingFiles:
        return "missing files";
    }
    return "?";
}

// The regular files below a folder, by path, in name order.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::map<std::string, std::string> FolderFingerprints(const std::string& folder) {
    std::map<std::string, std::string> prints;
    for (const std::string& file : FilesBelow(folder)) {
        prints[file] = Fingerprint(file);
    }
    return prints;
}

void SpoilFolder(const std::string& folder, FolderDamage damage) {
    const std::vector<std::string> files = FilesBelow(folder);
    ASSERT_GE(files.size(), 10u);
    std::mt19937 random(0xF01Du);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        const auto size = static_cast<off_t>(fs::file_size(file));
        if (damage == FolderDamage::MissingFiles) {
            // Recordings without their index or data, sound without its pair, no set.ini or log.
            if (i % 3 == 1) {
                fs::remove(file);
            }
            continue;
        }
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << file;
        switch (damage) {
        case FolderDamage::None:
        case FolderDamage::MissingFiles:
            break;
        case FolderDamage::RandomBytes: {
            // Sixteen bytes of noise at every 1/8 of the file, headers included.
            std::vector<unsigned char> noise(16);
            for (off_t k = 0; k < 8 && size > 16; ++k) {
                for (unsigned char& b : noise) {
                    b = static_cast<unsigned char>(random());
                }
                WriteAt(fd, std::min(size - 16, size * k / 8 + 4), noise);
            }
            break;
        }
        case FolderDamage::ZeroedRun:
            // The second quarter of the file.
            if (size >= 8) {
                WriteAt(fd, size / 4, std::vector<unsigned char>(static_cast<std::size_t>(size / 4), 0));
            }
            break;
        case FolderDamage::Truncated:
            // Cut in the middle, in no record's boundary.
            ASSERT_EQ(::ftruncate(fd, size / 2 + 3 < size ? size / 2 + 3 : size / 2), 0);
            break;
        case FolderDamage::Empty:
            ASSERT_EQ(::ftruncate(fd, 0), 0);
            break;
        }
        ::close(fd);
    }
}

// The files below folder whose names end with suffix.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return found;
    }
    for (const std::string& file : FilesBelow(folder)) {
        if (file.ends_with(suffix)) {
            found.push_back(file);
        }
    }
    return found;
}

std::string FileText(const std::string& path) {
    return fixtures::ReadFileText(path);
}

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// The pictures of the AVI files below folder: the video chunks ("..dc") of their indexes that hold
// bytes. An empty chunk keeps a frame without a picture in step with the sound.
int AviPictures(const std::string& folder) {
    int pictures = 0;
    for (const std::string& path : FilesEndingIn(folder, ".avi")) {
        const std::string bytes = FileText(path);
        const std::string_view all(bytes);
        // The index is the file's last chunk; a JPEG inside cannot hold its tag after it.
        const std::size_t at = all.rfind("idx1");
        if (at == std::string_view::npos || at + 8 > all.size()) {
            continue;
        }
        const std::size_t end = std::min<std::size_t>(all.size(), at + 8 + Le32(all, at + 4));
        for (std::size_t entry = at + 8; entry + 16 <= end; entry += 16) {
            if (all.substr(entry + 2, 2) == "dc" && Le32(all, entry + 12) != 0) {
                ++pictures;
            }
        }
    }
    return pictures;
}

// Answers every box with OK (or Yes) and keeps its text.
class AnswerAll : public IPromptPresenter {
public:
    AnswerAll() { previous_ = CPromptService::Get().SetPresenter(this); }
    ~AnswerAll() override { CPromptService::Get().SetPresenter(previous_); }
    int Present(const PromptRequest& request) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(request.text.ToUtf8());
        return (request.type & MB_TYPEMASK) == MB_YESNO || (request.type & MB_TYPEMASK) == MB_YESNOCANCEL
                   ? IDYES
                   : IDOK;
    }
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(texts_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
    IPromptPresenter* previous_ = nullptr;
};

// Answers every question for a PDF file with one path, however often (a print that stops before
// it asks is a result like any other), and no printer set-up.
class PdfPrinter : public IPrintPresenter {
public:
    explicit PdfPrinter(std::string path) : path_(std::move(path)) {
        previous_ = CPrintService::Get().SetPresenter(this);
    }
    ~PdfPrinter() override { CPrintService::Get().SetPresenter(previous_); }
    PdfPrinter(const PdfPrinter&) = delete;
    PdfPrinter& operator=(const PdfPrinter&) = delete;
    int PrintSetup(PrintSettings&, HWND) override { return IDCANCEL; }
    int AskPdfFile(CString& path, const CString&, HWND) override {
        path = CString::FromUtf8(path_);
        return IDOK;
    }

private:
    std::string path_;
    IPrintPresenter* previous_ = nullptr;
};

// One command on one damaged card: the result code, the boxes it showed, and the seconds it took.
struct Outcome {
    std::string card;
    std::string damage;
    std::string command;
    int result = -1;
    // What the command gives on an intact card.
    int success = 1;
    // After a success: whether it wrote what the command stands for.
    bool delivered = true;
    std::vector<std::string> boxes;
    double seconds = 0;
};

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        out += (out.empty() ? "" : " | ") + line;
    }
    return out;
}

class DamagedCards : public ::testing::Test {
protected:
    DamagedCards() { test_progress::EnsureQtApplication(); }

    // Runs one command under the watchdog; its result must be one of allowed, a failure (result 0)
    // of a command that tells the user must have shown a box, and a success must have delivered
    // (when the command gives a way to tell).
    void Command(const std::string& name, std::set<int> allowed, bool failureIsShown,
                 const std::function<int()>& run, int success = 1,
                 const std::function<bool()>& delivered = {}) {
        Outcome outcome;
        outcome.card = card_;
        outcome.damage = damage_;
        outcome.command = name;
        outcome.success = success;
        const Clock::time_point start = Clock::now();
        {
            Watchdog watchdog(card_ + ", " + damage_ + ": " + name, kBound);
            outcome.result = run();
        }
        outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        outcome.boxes = answers_.Take();
        if (outcome.result == success && delivered) {
            outcome.delivered = delivered();
            EXPECT_TRUE(outcome.delivered) << card_ << ", " << damage_ << ": " << name
                                           << " reported success and wrote nothing that holds the recording";
        }
        EXPECT_TRUE(allowed.count(outcome.result) == 1)
            << card_ << ", " << damage_ << ": " << name << " ended with " << outcome.result;
        if (failureIsShown && outcome.result == 0) {
            EXPECT_FALSE(outcome.boxes.empty())
                << card_ << ", " << damage_ << ": " << name << " failed without a word";
        }
        if (intact_) {
            EXPECT_EQ(outcome.result, success) << card_ << ", intact: " << name << " did not succeed";
        }
        outcomes_.push_back(std::move(outcome));
    }

    // Every command on a copy of original spoiled by damage.
    void RunAll(const std::string& card, const std::string& original, Damage damage) {
        card_ = card;
        damage_ = NameOf(damage);
        intact_ = damage == Damage::None;
        fixtures::TempDir work;
        const std::string image = work.file("card.img");
        Copy(original, image);
        Spoil(image, damage);
        const std::string before = Fingerprint(image);
        const std::string out = work.file("out");
        fs::create_directories(out);
        {
            CCardReader reader;
            CPlayData data;
            RunCommands(image, out, data, reader);
        }
        EXPECT_EQ(Fingerprint(image), before) << card << ", " << damage_ << ": the card was written";
    }

    // Every command on a copy of the folder of PC copies at original spoiled by damage: no file of
    // the folder may change, come or go.
    void RunAllInFolder(const std::string& card, const std::string& original, FolderDamage damage) {
        card_ = card;
        damage_ = NameOf(damage);
        intact_ = damage == FolderDamage::None;
        fixtures::TempDir work;
        const std::string folder = work.file("card");
        fs::copy(original, folder, fs::copy_options::recursive);
        SpoilFolder(folder, damage);
        const std::map<std::string, std::string> before = FolderFingerprints(folder);
        const std::string out = work.file("out");
        fs::create_directories(out);
        {
            CCardReader reader;
            CPlayData data;
            RunCommands(folder, out, data, reader, kFamilyFile);
        }
        EXPECT_EQ(FolderFingerprints(folder), before)
            << card << ", " << damage_ << ": the folder was written";
    }

    void RunCommands(const std::string& image, const std::string& out, CPlayData& data, CCardReader& reader,
                     BYTE family = kFamilyRaw) {
        const bool raw = family == kFamilyRaw;
        int loaded = 0;
        // Not a source: 100 plus the classification; else the list job's result.
        Command("list", {100, 105, 0, 1, 2, 4}, false, [&] {
            CSourceInfo info;
            const int classified = info.ClassifySource(CString::FromUtf8(image));
            if (classified != 1) {
                return 100 + classified;
            }
            const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
            loaded = data.RunJob(setup.jobType, setup.family);
            return loaded;
        });
        if (loaded != 1) {
            // Nothing listed: the window offers none of the commands that write.
            return;
        }
        const std::set<int> backupResults{kResultFailed, kResultDone, kResultCancelled, kResultAborted,
                                          kResultWriteProtected};
        // The first entry of each list ticked, as a user picks what to back up; a short run keeps
        // the table quick while every reader of the card is reached.
        BYTE selects = 0;
        if (data.GetNormalCount() > 0) {
            data.SetNormalEntryFlags(0, CPlayData::kEntryMarked);
            selects |= kListSelectsNormal;
        }
        if (data.GetEventCount() > 0) {
            data.SetEventEntryChecked(0, 1);
            selects |= kListSelectsEvent;
        }
        if (data.GetLogCount() > 0) {
            data.SetLogEntryFlags(0, CPlayData::kEntryMarked);
            selects |= kListSelectsLog;
        }
        const auto backupInput = [&](const std::string& folder, BYTE listFlags) {
            fs::create_directories(folder);
            BackupJobInput input;
            input.destination = CString::FromUtf8(folder);
            input.family = family;
            input.model = data.GetModel();
            input.data = &data;
            input.reader = &reader;
            input.listFlags = listFlags;
            return input;
        };
        if (raw) {
            Command(
                "backup images", backupResults, true,
                [&] { return WriteImageBackup(backupInput(out + "/images", selects)); }, kResultDone);
            Command(
                "backup folders", backupResults, true,
                [&] { return WriteCardFolderBackup(backupInput(out + "/folders", selects)); }, kResultDone);
        } else {
            // The folder-layout backup of a file-layout source copies the ticked recordings' files
            // and the logs, as the backup dialog lists them.
            Command(
                "backup copy", backupResults, true,
                [&] {
                    CFileCopyList list;
                    list.Build(data);
                    BackupJobInput input = backupInput(out + "/copy", selects);
                    input.sourcePaths = list.sourcePaths;
                    input.destinationPaths = list.destinationPaths;
                    input.selectedFiles = list.selectedCount;
                    return CopyFileFamily(input);
                },
                kResultDone);
        }
        // The AVI backup of the first event recording, or of the first continuous one.
        const BYTE aviSelects =
            (selects & kListSelectsEvent) != 0 ? kListSelectsEvent : selects & kListSelectsNormal;
        if (aviSelects != 0) {
            Command(
                "backup AVI", backupResults, true,
                [&] { return WriteAviBackup(backupInput(out + "/avi", aviSelects)); }, kResultDone,
                [&] { return AviPictures(out + "/avi") > 0; });
        }

        // The conversions of the first recording, opened as the main window opens it.
        const BYTE normalType = raw ? CPlayData::kTypeRawNormal : CPlayData::kTypeFileNormal;
        const BYTE eventType = raw ? CPlayData::kTypeRawEvent : CPlayData::kTypeFileEvent;
        const BYTE logType = raw ? CPlayData::kTypeRawLog : CPlayData::kTypeFileLog;
        const BYTE type = data.GetNormalCount() > 0 ? normalType : eventType;
        int opened = 0;
        if (data.GetNormalCount() + data.GetEventCount() > 0) {
            Command("open", {0, 1, 2, 3, 4}, false, [&] {
                data.SelectRecording(type, 0);
                opened = data.RunJob(CPlayData::kJobDataRead, family);
                return opened;
            });
        }
        const std::set<int> convertResults{kResultFailed, kResultDone, 2, 4, 6, 7, 8};
        if (opened == 1) {
            Command("movie", convertResults, false, [&] {
                CMovNCvtDLG dialog;
                dialog.m_nFamily = family;
                dialog.m_pPlayData = &data;
                dialog.m_strSaveFolder = CString::FromUtf8(out);
                dialog.m_strFileName = CString::FromUtf8("movie");
                dialog.m_bConvertAll = 1;
                dialog.m_nCodecRadio = CMovNCvtDLG::kIdcH264;
                for (const MovieRate& rate : MovieRateList(data.GetFrameRateUnit(), data.GetFrameRate())) {
                    dialog.m_rateValues.push_back(rate.value);
                }
                return static_cast<int>(dialog.ConvertToH264Avi());
            }, kResultDone, [&] { return AviPictures(out) - AviPictures(out + "/avi") > 0; });
            Command("stills", convertResults, false, [&] {
                CPicCvtDLG dialog;
                dialog.m_nListType = type;
                dialog.m_nScreenMode = 1;
                dialog.m_pPlayData = &data;
                dialog.m_nCurrentFrame = 0;
                dialog.m_strSaveFolder = CString::FromUtf8(out);
                dialog.m_nSelection = CPicCvtDLG::kIdcFrameRun;
                dialog.m_intervalValues = {3600};
                dialog.m_nIntervalIndex = 0;
                dialog.m_nRunSeconds = 3;
                return static_cast<int>(dialog.ConvertToJpegFiles());
            }, kResultDone, [&] {
                const std::vector<std::string> stills = FilesEndingIn(out, ".jpg");
                return std::any_of(stills.begin(), stills.end(),
                                   [](const std::string& still) { return fs::file_size(still) > 0; });
            });
            // The file output packs pieces of the raw-layout extraction; a folder of PC copies has
            // none to offer.
            if (raw) {
                Command(
                    "zip export", {kResultFailed, kResultDone, 2, 4, 6, 7, 8, 100 + CZipCtrl::kZipDone},
                    false,
                    [&] {
                        const std::string folder = out + "/" + ExportName(data, type, 0).ToUtf8();
                        fs::create_directories(folder);
                        CMovSCvtDLG dialog;
                        dialog.m_nListType = type;
                        dialog.m_pPlayData = &data;
                        dialog.m_strSaveFolder = CString::FromUtf8(out);
                        const BYTE written = dialog.WriteMovieFiles(0);
                        if (written != kResultDone) {
                            return static_cast<int>(written);
                        }
                        // Done, then zipped: 100 plus the ZIP's own result.
                        return 100 + CZipCtrl().ZipFolder(CString::FromUtf8(folder),
                                                          CString::FromUtf8(folder + ".zip"));
                    },
                    100 + CZipCtrl::kZipDone,
                    [&] { return AviPictures(out + "/" + ExportName(data, type, 0).ToUtf8()) > 0; });
            }
            Command("recording report", {0, 1, 2, 4}, false,
                    [&] { return data.RunJob(CPlayData::kJobRecordingReport, family); });
            // Four frames of the recording printed into a PDF from the preview: 1 when the file
            // holds its pages, 0 when none came.
            Command("print", {0, 1}, false, [&] {
                const std::string pdf = out + "/print.pdf";
                PdfPrinter printer(pdf);
                CPrintPreviewDLG preview;
                const int angles[2] = {0, 0};
                preview.SetupSelection(type, &data, 0, 4, 1, 1, 0, 0, {}, angles);
                test_progress::WhileOpen([&](CDialog& open) {
                    if (&open != &preview) {
                        return false;
                    }
                    preview.SendMessage(WM_COMMAND, MAKEWPARAM(CPrintPreviewDLG::kIdcPrint, BN_CLICKED), 0);
                    preview.EndDialog(IDCANCEL);
                    return true;
                });
                preview.DoModal();
                std::error_code error;
                return fs::file_size(pdf, error) > 0 && !error ? 1 : 0;
            }, 1, [&] { return data.GetFrameCount() > 0; });
        }
        if (data.GetLogCount() > 0) {
            Command("KML", {0, 1, 2, 4}, false, [&] {
                CLogCvtDLG dialog;
                dialog.m_nListType = logType;
                dialog.m_pPlayData = &data;
                dialog.PrepareTrack();
                dialog.m_bWritePoints = 1;
                dialog.m_bWriteRoute = 1;
                dialog.m_strKmlPath = CString::FromUtf8(out + "/track.kml");
                return static_cast<int>(raw ? dialog.WriteKmlRawFamily() : dialog.WriteKmlFileFamily());
            }, kResultDone, [&] {
                // A record of the logs was read: the route is named by its time, not by the clock's
                // zero (a drive without a fix has a route without points, which is right).
                const std::string kml = FileText(out + "/track.kml");
                return kml.find("<Placemark><name>") != std::string::npos &&
                       kml.find("<Placemark><name>1970年01月01日 09時00分00秒") == std::string::npos;
            });
            int joined = 0;
            Command("history", {0, 1, 2, 4}, false, [&] {
                // The history joins the ticked logs of the log list, which the window selects
                // before it runs the job, as for any recording it opens.
                data.SelectRecording(logType, 0);
                joined = data.RunJob(CPlayData::kJobContinuousRead, family);
                return joined;
            });
            if (joined == 1) {
                Command("log report", {0, 1, 2, 4}, false,
                        [&] { return data.RunJob(CPlayData::kJobLogReport, family); });
            }
        }
    }

    static void TearDownTestSuite() {
        std::printf("%-8s %-15s %-17s %7s %8s  %s\n", "card", "damage", "command", "result", "seconds",
                    "boxes");
        for (const Outcome& o : outcomes_) {
            std::printf("%-8s %-15s %-17s %7d%s %8.2f  %s\n", o.card.c_str(), o.damage.c_str(),
                        o.command.c_str(), o.result, o.delivered ? " " : "!", o.seconds,
                        Joined(o.boxes).c_str());
        }
        outcomes_.clear();
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    AnswerAll answers_;
    std::string card_;
    std::string damage_;
    bool intact_ = false;
    static std::vector<Outcome> outcomes_;
};

std::vector<Outcome> DamagedCards::outcomes_;

// The cards, each made once for every damage of it.
enum class Card { Sample, Lens, Fn };

const char* NameOf(Card card) {
    switch (card) {
    case Card::Sample:
        return "sample";
    case Card::Lens:
        return "lens";
    case Card::Fn:
        return "fn";
    }
    return "?";
}

class DamagedCard : public DamagedCards, public ::testing::WithParamInterface<std::tuple<Card, Damage>> {
protected:
    // The image of the card, made on first use and kept for the other cases.
    static std::string Original(Card card) {
        static fixtures::TempDir dir;
        switch (card) {
        case Card::Sample:
            return fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
        case Card::Lens: {
            static const std::string lens = [] {
                const std::string path = dir.file("lens.img");
                fixtures::WriteSurroundCard(path);
                return path;
            }();
            return lens;
        }
        case Card::Fn: {
            static const fn_test::FNCard fn(fn_test::FNSettings{},
                                            fn_test::With([](fn_test::FNCard::Options& options) {
                                                options.recordings = 2;
                                                options.newerLogs = true;
                                            }));
            return fn.card.path();
        }
        }
        return {};
    }
};

TEST_P(DamagedCard, EveryCommandEndsWithItsResultAndTheCardStays) {
    const auto [card, damage] = GetParam();
    RunAll(NameOf(card), Original(card), damage);
}

// A folder of PC copies of a file-layout card: two recordings with their sound, two event
// recordings, a GPS log and set.ini, made once for every damage of it.
class DamagedFolder : public DamagedCards, public ::testing::WithParamInterface<FolderDamage> {
protected:
    static std::string Original() {
        static fixtures::TempDir dir;
        static const std::string folder = [] {
            fixtures::ScopedTimeZone tz("Asia/Tokyo");
            const std::string path = dir.file("files");
            fixtures::FileCardFolder files(path);
            files.MakeFolders();
            files.WriteSetIni(13);
            fixtures::AddTwoRecordingsTwoEventsAndALog(files);
            return path;
        }();
        return folder;
    }
};

TEST_P(DamagedFolder, EveryCommandEndsWithItsResultAndTheFilesStay) {
    const std::vector<std::string> files = FilesBelow(Original());
    for (const char* suffix : {".vdx", ".vdd", ".adx", ".add", ".log", "set.ini"}) {
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [suffix](const std::string& file) { return file.ends_with(suffix); }))
            << "no " << suffix << " file in the folder";
    }
    RunAllInFolder("folder", Original(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Copies, DamagedFolder,
                         ::testing::Values(FolderDamage::None, FolderDamage::RandomBytes,
                                           FolderDamage::ZeroedRun, FolderDamage::Truncated,
                                           FolderDamage::Empty, FolderDamage::MissingFiles),
                         [](const ::testing::TestParamInfo<FolderDamage>& info) {
                             std::string name = NameOf(info.param);
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

INSTANTIATE_TEST_SUITE_P(Copies, DamagedCard,
                         ::testing::Combine(::testing::Values(Card::Sample, Card::Lens, Card::Fn),
                                            ::testing::Values(Damage::None, Damage::RandomSectors,
                                                              Damage::ZeroedRun, Damage::Truncated,
                                                              Damage::Empty, Damage::HugeSparse)),
                         [](const ::testing::TestParamInfo<std::tuple<Card, Damage>>& info) {
                             std::string name = std::string(NameOf(std::get<0>(info.param))) + "_" +
                                                NameOf(std::get<1>(info.param));
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace damaged_cards_test
