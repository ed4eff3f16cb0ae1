#include "tests/backup/killed_runs.h"

#include "export/avi_part_writer.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string_view>

namespace backup_test {

namespace {

namespace fs = std::filesystem;

// The length of the temporary suffix that ends a name (the writers' own), 0 when none.
std::size_t TemporarySuffixOf(std::string_view name) {
    for (const std::string_view suffix :
         {std::string_view(kBackupTemporarySuffix), std::string_view(CAviPartWriter::kTemporarySuffix)}) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            return suffix.size();
        }
    }
    return 0;
}

// The tree of a file of a job folder ("" the job folder's own, "SD2/" a card's tree in it) and
// its path in that tree.
std::string TreeOf(const std::string& relative) {
    const std::size_t slash = relative.find('/');
    if (slash == std::string::npos || !IsCardFolderName(std::string_view(relative).substr(0, slash))) {
        return {};
    }
    return relative.substr(0, slash + 1);
}

std::string InTree(const std::string& relative) {
    return relative.substr(TreeOf(relative).size());
}

bool IsRecordingOrLog(const std::string& relative) {
    const std::string in = InTree(relative);
    return in.starts_with("ch1/") || in.starts_with("audio/") || in.starts_with("log/");
}

// The first byte at which two files differ, for the failure message.
std::string FirstDifference(const Bytes& got, const Bytes& want) {
    const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    return std::to_string(got.size()) + " bytes of " + std::to_string(want.size()) +
           ", first difference at " + std::to_string(at.first - got.begin());
}

// Checks one job folder of a killed run against the whole run's job folder of the same name.
void ExpectJobFolderWhole(const std::string& job, const std::string& wholeJob) {
    const std::map<std::string, Bytes> want = FilesOf(wholeJob);
    // The trees that hold a recording or log under its name.
    std::set<std::string> namedRecordings;
    for (const auto& [name, bytes] : FilesOf(job)) {
        if (name == kRunMarkerName) {
            continue;
        }
        if (const std::size_t suffix = TemporarySuffixOf(name); suffix != 0) {
            EXPECT_EQ(want.count(name.substr(0, name.size() - suffix)), 1u)
                << job << ": a temporary file of no name the run makes: " << name;
            continue;
        }
        const auto it = want.find(name);
        if (it == want.end()) {
            ADD_FAILURE() << job << ": a file the whole run does not have: " << name;
            continue;
        }
        EXPECT_TRUE(bytes == it->second)
            << job << ": " << name << " is cut short or differs: " << FirstDifference(bytes, it->second);
        if (IsRecordingOrLog(name)) {
            namedRecordings.insert(TreeOf(name));
        }
    }
    // The recorder of a folder cut short is named by its settings, which go first.
    for (const std::string& tree : namedRecordings) {
        if (want.count(tree + "config/set.ini") != 0) {
            EXPECT_TRUE(fs::exists(job + "/" + tree + "config/set.ini"))
                << job << "/" << tree << ": recordings without their settings";
        }
    }
}

// Every recording set a job folder keeps holds every file of that set in the whole run's folder:
// index, data and sound, the files of a set sharing the recorded piece's number (the ten digits
// in front of the first comma; its sound may carry the next second in its name).
void ExpectWholeSetsOf(const std::string& job, const std::string& wholeJob) {
    const auto setOf = [](const std::string& name) -> std::string {
        const fs::path path(InTree(name));
        const std::string place = path.parent_path().generic_string();
        if (!place.starts_with("ch1/") && !place.starts_with("audio/")) {
            return {};
        }
        const std::string stem = path.stem().string();
        return TreeOf(name) + path.parent_path().filename().string() + "/" + stem.substr(0, stem.find(','));
    };
    const std::map<std::string, Bytes> kept = FilesOf(job);
    for (const auto& [name, bytes] : FilesOf(wholeJob)) {
        const std::string set = setOf(name);
        if (set.empty() || kept.count(name) != 0) {
            continue;
        }
        for (const auto& [other, otherBytes] : kept) {
            EXPECT_FALSE(TemporarySuffixOf(other) == 0 && setOf(other) == set)
                << job << ": " << other << " is kept without " << name;
        }
    }
}

} // namespace

// Every recording set of a folder-layout job folder has both its index and its data, in "ch1" and
// in "audio".
void ExpectOnlyCompleteSets(const std::string& job) {
    // A job folder of several cards' trees: each tree's sets.
    for (const std::string& tree : Entries(job)) {
        if (IsCardFolderName(fs::path(tree).filename().string())) {
            ExpectOnlyCompleteSets(tree);
        }
    }
    for (const char* folder : {"ch1/normal", "ch1/event", "audio/normal", "audio/event"}) {
        const bool video = std::string_view(folder).starts_with("ch1");
        std::map<std::string, int> files;
        for (const std::string& path : Entries(job + "/" + folder)) {
            const fs::path file(path);
            files[file.stem().string()] |= file.extension() == (video ? ".vdx" : ".adx") ? 1 : 2;
        }
        for (const auto& [stem, has] : files) {
            EXPECT_EQ(has, 3) << job << "/" << folder << "/" << stem << ": half a recording set";
        }
    }
}

std::string WholeRunOf(const std::string& root) {
    return root + "/whole";
}

void CopyTree(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

std::vector<KilledAt> KillAtEveryWrite(const std::string& root, const BackupRun& run) {
    const std::string whole = WholeRunOf(root);
    fs::create_directories(whole);
    std::vector<KilledAt> killed;
    test_progress::ScriptedPresenter prompts;
    const BYTE result = run(whole, [&](const std::string& path, std::uint64_t) {
        KilledAt at;
        at.write = killed.size() + 1;
        at.file = path;
        at.destination = root + "/killed-" + std::to_string(at.write);
        CopyTree(whole, at.destination);
        killed.push_back(at);
        return 0;
    });
    EXPECT_EQ(result, kResultDone);
    EXPECT_TRUE(prompts.Texts().empty()) << prompts.Texts().at(0);
    EXPECT_FALSE(killed.empty()) << "the run asked for no write";
    return killed;
}

void ExpectNothingShortUnderItsName(const KilledAt& killed, const std::string& whole) {
    SCOPED_TRACE("killed before write " + std::to_string(killed.write) + " (" + killed.file + ")");
    for (const std::string& job : Entries(killed.destination)) {
        ExpectJobFolderWhole(job, whole + "/" + fs::path(job).filename().string());
    }
}

std::string IncompleteNote(const std::string& folder) {
    return "\n完成したファイルは残してありますが、次のフォルダのバックアップは完全ではありません。\n" +
           folder;
}

const char* const kRemovedNote = "\nこのバックアップで作成したファイルはすべて削除しました。";

std::string KilledRunMessage(bool removedFiles, bool folderRemoved, const std::string& folder) {
    std::string text = removedFiles ? "途中で終了したバックアップの書きかけのファイルを削除しました。"
                                    : "途中で終了したバックアップが見つかりました。";
    text += folderRemoved ? "\n次のフォルダには完成したファイルがなかったため、フォルダを削除しました。\n"
                          : "\n次のフォルダのバックアップは完全ではありません。\n";
    return text + folder;
}

void ExpectTheNextRunCleansUp(const KilledAt& killed, const std::string& whole, const BackupRun& run,
                              SameRun same) {
    SCOPED_TRACE("the run after one killed before write " + std::to_string(killed.write) + " (" +
                 killed.file + ")");
    const std::vector<std::string> before = Entries(killed.destination);
    ASSERT_EQ(before.size(), 1u);
    const std::string job = before[0];
    bool temporaries = false;
    for (const auto& [name, bytes] : FilesOf(job)) {
        temporaries = temporaries || TemporarySuffixOf(name) != 0;
    }

    test_progress::ScriptedPresenter prompts;
    ASSERT_EQ(run(killed.destination, {}), kResultDone);
    const std::vector<std::string> texts = prompts.Texts();
    const std::vector<std::string> after = Entries(killed.destination);
    ASSERT_TRUE(after.size() == 1 || after.size() == 2) << after.size();
    const bool kept = after.size() == 2;
    ASSERT_FALSE(texts.empty()) << "the next run said nothing of the killed one";
    EXPECT_EQ(texts[0], KilledRunMessage(temporaries, !kept, job));
    EXPECT_EQ(texts.size(), 1u);

    const std::string wholeJob = Entries(whole).at(0);
    if (kept) {
        EXPECT_EQ(after[0], job);
        // Still incomplete, and marked so.
        EXPECT_TRUE(fs::exists(job + "/" + kRunMarkerName));
        for (const auto& [name, bytes] : FilesOf(job)) {
            EXPECT_EQ(TemporarySuffixOf(name), 0u) << name;
        }
        ExpectJobFolderWhole(job, wholeJob);
        ExpectOnlyCompleteSets(job);
        ExpectWholeSetsOf(job, wholeJob);
        // Settings alone are no backup: a folder kept as incomplete holds a finished file besides.
        bool finished = false;
        for (const auto& [name, bytes] : FilesOf(job)) {
            finished = finished || (name != kRunMarkerName && !InTree(name).starts_with("config/"));
        }
        EXPECT_TRUE(finished) << job << " is kept with nothing but its settings";
    }
    // The new run is whole; with the killed folder gone it takes that folder's name and time.
    const std::string fresh = after.back();
    const std::map<std::string, Bytes> made = FilesOf(fresh);
    const std::map<std::string, Bytes> want = FilesOf(wholeJob);
    if (same == SameRun::Bytes && fs::path(fresh).filename() == fs::path(wholeJob).filename()) {
        EXPECT_TRUE(made == want) << fresh;
    } else {
        std::vector<std::size_t> madeSizes;
        std::vector<std::size_t> wantSizes;
        for (const auto& [name, bytes] : made) {
            madeSizes.push_back(bytes.size());
        }
        for (const auto& [name, bytes] : want) {
            wantSizes.push_back(bytes.size());
        }
        std::sort(madeSizes.begin(), madeSizes.end());
        std::sort(wantSizes.begin(), wantSizes.end());
        EXPECT_EQ(madeSizes, wantSizes) << fresh;
    }
}

std::string MakeKilledJobFolder(const std::string& destination, CTime time) {
    const std::string scratch = destination + ".scratch";
    fs::create_directories(scratch);
    std::string job;
    {
        CBackupRunFiles run;
        EXPECT_TRUE(run.MakeJobFolder(CString::FromUtf8(scratch), time).ok());
        job = destination + "/" + fs::path(run.GetJobFolder()).filename().string();
        CopyTree(run.GetJobFolder(), job);
        run.Discard();
    }
    fs::remove_all(scratch);
    return job;
}

} // namespace backup_test
