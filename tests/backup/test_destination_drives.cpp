// Backups onto the drives users carry them on. The FAT family's drivers through FUSE refuse a
// rename that must not replace a file (EINVAL); a read-only destination refuses every new name
// (EROFS). Every form of the backup dialog (images,
// the copy of a file-layout folder, the recorders' folder layout from a card and from its images,
// AVI movies) runs through the dialog onto such a destination: under file systems put in place of
// the machine's by the name-call fault, on a tmpfs and on the disk, and onto a real FAT-family or
// read-only mount where the machine lets the test make one. A FAT-family destination ends with
// the done message and holds what a run onto the disk holds; a read-only one is named in the
// message as the destination that cannot be written, never as the card.
#include "backup/backup_dlg.h"
#include "backup/backup_files.h"
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "platform/core/name_calls.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/immutable_file.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::Entries;
using backup_test::FilesOf;

constexpr const char* kTmpfsFolder = "/dev/shm";

// A file system put in place of the machine's under every name the program makes below a folder.
class ScopedFileSystem {
public:
    ScopedFileSystem(const std::string& below, std::function<int(NameCall)> answer) {
        SetNameCallFault([below, answer](NameCall call, const std::string& path) {
            return path.starts_with(below) ? answer(call) : 0;
        });
    }
    ~ScopedFileSystem() { SetNameCallFault({}); }
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

// How the file systems of the FAT family answer the calls that name a finished file.
struct FileSystemAnswers {
    const char* name;
    std::function<int(NameCall)> answer;
};

const FileSystemAnswers kFatFamily[] = {
    // The kernel's vfat and exfat refuse nothing the backups call; exfat-fuse and fusefat refuse
    // the flag of a rename that must not replace a file.
    {"FatThroughFuse", [](NameCall call) { return call == NameCall::RenameNoReplace ? EINVAL : 0; }},
};

// A loaded source of one backup form: the card or folder it was built from, loaded as the main
// window loads it.
struct LoadedSource {
    std::unique_ptr<fixtures::TempDir> dir = std::make_unique<fixtures::TempDir>();
    CPlayData data;
    CCardReader reader;
    BYTE family = 0;
    int model = -1;
};

// One form of the dialog over one source.
struct BackupForm {
    const char* name;
    int button;
    // Builds and loads the source.
    std::function<void(LoadedSource&)> load;
    // A run writes the same bytes every time (the image backup draws its scrambling key anew).
    bool sameBytes;
    // Its names are ASCII alone (the AVI backup names an event after its Japanese label).
    bool asciiNames = true;
};

void LoadPlace(LoadedSource& source, const std::string& place) {
    ASSERT_EQ(backup_test::LoadSource(source.data, source.reader, place), 1) << place;
    source.family = source.data.GetFamily();
}

// A card of the model with its recordings and logs, in the source's folder; its path.
std::string BuildCard(const LoadedSource& source, int model, std::uint8_t sizeCode) {
    fixtures::FolderCardOptions options;
    options.storedModelId = FindCardModelByNumber(model)->storedId;
    options.sizeCode = sizeCode;
    return fixtures::BuildFolderCard(source.dir->file("card.img"), options).image->path();
}

void LoadFolderCard(LoadedSource& source, int model, std::uint8_t sizeCode) {
    LoadPlace(source, BuildCard(source, model, sizeCode));
    source.model = model;
}

const BackupForm kForms[] = {
    {"Images", CBackupDLG::kIdcImageForm, [](LoadedSource& s) { LoadFolderCard(s, 17, 2); }, false},
    {"FileLayoutCopy", CBackupDLG::kIdcFolderForm,
     [](LoadedSource& s) {
         const std::string folder = s.dir->file("card");
         fs::copy(fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFileFolder, folder,
                  fs::copy_options::recursive);
         LoadPlace(s, folder);
         s.model = s.data.GetModel();
     },
     true},
    {"FolderLayoutOfTheCard", CBackupDLG::kIdcFolderForm, [](LoadedSource& s) { LoadFolderCard(s, 17, 2); },
     true},
    {"FolderLayoutOfItsImages", CBackupDLG::kIdcFolderForm,
     [](LoadedSource& s) {
         CPlayData card;
         CCardReader reader;
         ASSERT_EQ(backup_test::LoadSource(card, reader, BuildCard(s, 17, 2)), 1);
         const std::string images = s.dir->file("images");
         fs::create_directory(images);
         ASSERT_EQ(WriteImageBackup(backup_test::EverythingOf(card, reader, images)), kResultDone);
         LoadPlace(s, Entries(images).at(0));
         s.model = 17;
     },
     true},
    {"Avi", CBackupDLG::kIdcAviForm, [](LoadedSource& s) { LoadFolderCard(s, 22, 4); }, true, false},
};

// Every file of a job folder with its size, or its bytes where a run writes the same ones.
std::map<std::string, fixtures::Bytes> Contents(const std::string& job, bool sameBytes) {
    std::map<std::string, fixtures::Bytes> files = FilesOf(job);
    if (!sameBytes) {
        for (auto& [name, bytes] : files) {
            bytes = fixtures::Bytes(bytes.size());
        }
    }
    return files;
}

// The one job folder a whole run made in destination, checked to be whole: no marker, no
// temporary file.
std::string WholeJobIn(const std::string& destination) {
    const std::vector<std::string> jobs = Entries(destination);
    EXPECT_EQ(jobs.size(), 1u) << destination;
    if (jobs.empty()) {
        return {};
    }
    for (const auto& [name, bytes] : FilesOf(jobs[0])) {
        EXPECT_NE(name, kRunMarkerName);
        EXPECT_FALSE(name.ends_with(kBackupTemporarySuffix)) << name;
    }
    return jobs[0];
}

// The backup dialog over every recording of the source in the form, into destination, with the
// writers' hooks; the messages go to the caller's scripted presenter.
INT_PTR RunDialog(LoadedSource& source, int form, const std::string& destination, const BackupHooks& hooks) {
    CBackupDLG dialog;
    dialog.m_nFamily = source.family;
    dialog.m_nModel = source.model;
    dialog.m_pData = &source.data;
    dialog.m_pReader = &source.reader;
    dialog.m_bAllMode = 1;
    dialog.m_strDestination = CString::FromUtf8(destination);
    dialog.m_hooks = hooks;
    bool started = false;
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open != &dialog) {
            return false; // the progress dialog of the run
        }
        if (!started) {
            started = true;
            open.CheckRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm, form);
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
        }
        return true;
    });
    const INT_PTR result = dialog.DoModal();
    EXPECT_EQ(dialog.GetChosenForm(), form);
    return result;
}

// A folder made read-only for the test by a bind mount onto itself, and made writable again with
// it. The reason says why the machine refused the mount.
class ReadOnlyBind {
public:
    explicit ReadOnlyBind(const std::string& folder) : folder_(folder) {
        if (::geteuid() != 0) {
            reason_ = "a read-only bind mount needs root";
            return;
        }
        if (std::system(("mount --bind " + folder + " " + folder + " > /dev/null 2>&1").c_str()) != 0) {
            reason_ = "the bind mount was refused";
            return;
        }
        mounted_ = true;
        if (std::system(("mount -o remount,bind,ro " + folder + " > /dev/null 2>&1").c_str()) != 0) {
            reason_ = "the remount read-only was refused";
        }
    }
    ~ReadOnlyBind() {
        if (mounted_) {
            if (std::system(("umount " + folder_ + " > /dev/null 2>&1").c_str()) != 0) {
                std::system(("umount -l " + folder_ + " > /dev/null 2>&1").c_str());
            }
        }
    }
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

    bool readOnly() const { return mounted_ && reason_.empty(); }
    const std::string& reason() const { return reason_; }

private:
    std::string folder_;
    std::string reason_;
    bool mounted_ = false;
};

class DestinationDrive : public ::testing::TestWithParam<BackupForm> {
protected:
    void SetUp() override { test_progress::EnsureQtApplication(); }
    void TearDown() override { backup_test::DrainQueue(); }

    // The run of the form onto the disk, with nothing in the way: what every other run holds.
    std::map<std::string, fixtures::Bytes> Reference(LoadedSource& source) {
        const std::string out = source.dir->file("reference");
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(backup_test::RunWholeBackupDialog(source.data, &source.reader, source.family, source.model,
                                                    out, GetParam().button),
                  IDOK);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"完了しました"});
        return Contents(WholeJobIn(out), GetParam().sameBytes);
    }

    // A run into destination ends with the done message and holds what the reference holds.
    void ExpectWholeRun(LoadedSource& source, const std::string& destination,
                        const std::map<std::string, fixtures::Bytes>& reference) {
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(backup_test::RunWholeBackupDialog(source.data, &source.reader, source.family, source.model,
                                                    destination, GetParam().button),
                  IDOK);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"完了しました"});
        const std::string job = WholeJobIn(destination);
        ASSERT_FALSE(job.empty());
        const std::map<std::string, fixtures::Bytes> got = Contents(job, GetParam().sameBytes);
        EXPECT_FALSE(got.empty());
        EXPECT_TRUE(got == reference) << got.size() << " files, " << reference.size() << " in the reference";
    }
};

// On a tmpfs and on the disk, under each way the FAT family answers.
TEST_P(DestinationDrive, EndsWholeWhereRenamesCannotRefuseToReplace) {
    LoadedSource source;
    GetParam().load(source);
    const std::map<std::string, fixtures::Bytes> reference = Reference(source);
    ASSERT_FALSE(reference.empty());
    for (const bool tmpfs : {true, false}) {
        if (tmpfs && !fs::is_directory(kTmpfsFolder)) {
            continue;
        }
        for (const FileSystemAnswers& fat : kFatFamily) {
            SCOPED_TRACE(std::string(fat.name) + (tmpfs ? " on a tmpfs" : " on the disk"));
            const auto dir = tmpfs ? std::make_unique<fixtures::TempDir>(kTmpfsFolder)
                                   : std::make_unique<fixtures::TempDir>();
            const std::string out = dir->file("fat");
            fs::create_directory(out);
            const ScopedFileSystem fileSystem(out, fat.answer);
            ExpectWholeRun(source, out, reference);
        }
    }
}

// A FAT-family image mounted for the test, and unmounted with it. The reason says why the machine
// refused the mount.
class TestMount {
public:
    // kind: "exfat-fuse", "vfat-fuse", "vfat" or "exfat" (the kernel's drivers, through a loop
    // device).
    TestMount(const fixtures::TempDir& dir, const std::string& kind) : point_(dir.file(kind)) {
        const std::string image = dir.file(kind + ".img");
        fs::create_directory(point_);
        if (::geteuid() != 0) {
            reason_ = "mounting a file system needs root";
            return;
        }
        const bool exfat = kind.starts_with("exfat");
        const std::string format = exfat ? "mkfs.exfat " + image : "mkfs.vfat " + image;
        if (!Run("truncate -s 256M " + image) || !Run(format)) {
            failure_ =
                "could not make the image (" + format + "); scripts/install-deps.sh installs the tools";
            return;
        }
        if (kind == "vfat-fuse") {
            if (!Run("fusefat -o rw+ " + image + " " + point_)) {
                reason_ = "fusefat could not mount the image (no FUSE here?)";
                return;
            }
        } else if (kind == "exfat-fuse") {
            loop_ = Output("losetup -f --show " + image);
            if (loop_.empty()) {
                reason_ = "no loop device to hold the image for exfat-fuse";
                return;
            }
            if (!Run("mount.exfat-fuse " + loop_ + " " + point_)) {
                reason_ = "exfat-fuse could not mount the image (no FUSE here?)";
                return;
            }
        } else if (!Run("mount -t " + kind + " -o loop " + image + " " + point_)) {
            reason_ =
                "the kernel refused to mount " + kind + " (no " + kind + " driver or no loop device here)";
            return;
        }
        mounted_ = true;
    }
    ~TestMount() {
        if (mounted_) {
            // A drive still busy goes once nothing holds it.
            if (!Run("umount " + point_)) {
                Run("umount -l " + point_);
            }
        }
        if (!loop_.empty()) {
            Run("losetup -d " + loop_);
        }
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::string& failure() const { return failure_; }
    const std::string& point() const { return point_; }

private:
    static bool Run(const std::string& command) {
        return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
    }
    // The first line a command prints; empty when it fails.
    static std::string Output(const std::string& command) {
        FILE* pipe = ::popen((command + " 2> /dev/null").c_str(), "r");
        if (pipe == nullptr) {
            return {};
        }
        std::string line;
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            line = buffer;
        }
        if (::pclose(pipe) != 0) {
            return {};
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        return line;
    }

    std::string point_;
    std::string loop_;
    std::string reason_;
    std::string failure_;
    bool mounted_ = false;
};

// On real FAT-family drives, each mounted as the machine allows.
TEST_P(DestinationDrive, EndsWholeOnARealFatFamilyDrive) {
    LoadedSource source;
    GetParam().load(source);
    const std::map<std::string, fixtures::Bytes> reference = Reference(source);
    ASSERT_FALSE(reference.empty());
    std::vector<std::string> refused;
    for (const char* kind : {"exfat-fuse", "vfat-fuse", "vfat", "exfat"}) {
        SCOPED_TRACE(kind);
        fixtures::TempDir dir;
        TestMount mount(dir, kind);
        ASSERT_TRUE(mount.failure().empty()) << mount.failure();
        if (!mount.mounted()) {
            refused.push_back(std::string(kind) + ": " + mount.reason());
            continue;
        }
        if (std::string_view(kind) == "vfat-fuse" && !GetParam().asciiNames) {
            // fusefat makes no name outside ASCII (EPERM), which the kernel's vfat and both exFAT
            // drivers do.
            refused.push_back(std::string(kind) + ": fusefat cannot make the form's Japanese names");
            continue;
        }
        ExpectWholeRun(source, mount.point(), reference);
    }
    if (refused.size() == 4) {
        std::string reasons;
        for (const std::string& reason : refused) {
            reasons += "\n" + reason;
        }
        GTEST_SKIP() << "no FAT-family drive could be mounted here:" << reasons;
    }
    for (const std::string& reason : refused) {
        std::printf("[   NOTE   ] not tried on %s\n", reason.c_str());
    }
}

// A destination that cannot be written at all: its folder is named with why, and the message says
// nothing of the card, which is the source. Under a read-only file system put in place of the
// machine's, and in a real read-only mount where the machine allows one, on a tmpfs and the disk.
TEST_P(DestinationDrive, AReadOnlyOneIsNamedAsTheDestination) {
    LoadedSource source;
    GetParam().load(source);
    std::vector<std::string> refused;
    for (const bool tmpfs : {true, false}) {
        if (tmpfs && !fs::is_directory(kTmpfsFolder)) {
            continue;
        }
        for (const bool realMount : {false, true}) {
            SCOPED_TRACE(std::string(realMount ? "a read-only mount" : "read-only calls") +
                         (tmpfs ? " on a tmpfs" : " on the disk"));
            const auto dir = tmpfs ? std::make_unique<fixtures::TempDir>(kTmpfsFolder)
                                   : std::make_unique<fixtures::TempDir>();
            const std::string out = dir->file("locked");
            fs::create_directory(out);
            std::unique_ptr<ScopedFileSystem> calls;
            std::unique_ptr<ReadOnlyBind> bind;
            if (realMount) {
                bind = std::make_unique<ReadOnlyBind>(out);
                if (!bind->readOnly()) {
                    refused.push_back(bind->reason());
                    continue;
                }
            } else {
                calls = std::make_unique<ScopedFileSystem>(out, [](NameCall) { return EROFS; });
            }
            test_progress::ScriptedPresenter prompts;
            EXPECT_EQ(RunDialog(source, GetParam().button, out, {}), IDCANCEL);
            EXPECT_EQ(prompts.Texts(),
                      std::vector<std::string>{"保存先のフォルダを作成できませんでした。\n" + out +
                                               "\n書き込みが禁止されています。 (EROFS)"});
            EXPECT_TRUE(Entries(out).empty());
        }
    }
    for (const std::string& reason : refused) {
        std::printf("[   NOTE   ] no real read-only mount: %s\n", reason.c_str());
    }
}

// A destination that turns read-only under the run (a drive the system remounts read-only after
// an error): the run's message names the place in the destination that could not be written.
TEST_P(DestinationDrive, OneTurnedReadOnlyMidwayIsNamedAsTheDestination) {
    LoadedSource source;
    GetParam().load(source);
    fixtures::TempDir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    BackupHooks hooks;
    auto writes = std::make_shared<int>(0);
    hooks.writeFault = [writes](const std::string&, std::uint64_t) { return ++*writes > 2 ? EROFS : 0; };
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(RunDialog(source, GetParam().button, out, hooks), IDCANCEL);
    const std::vector<std::string> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("\n" + out + "/"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("書き込みが禁止されています。"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("SDカード"), std::string::npos) << texts[0];
}

// How a destination refuses what a run turned read-only under it means to remove: a file system
// put in place of the machine's that answers every call that makes or removes a name EROFS, or the
// job folder's folders made immutable, whose names the kernel itself refuses to remove (EPERM).
enum class Refusal { ReadOnlyCalls, ImmutableFolders };

// The lines of a message after the line heading, up to the first that is not a path below folder.
std::vector<std::string> PathsAfter(const std::string& text, const std::string& heading,
                                    const std::string& folder) {
    std::vector<std::string> paths;
    const std::size_t at = text.find("\n" + heading + "\n");
    if (at == std::string::npos) {
        return paths;
    }
    std::size_t line = at + heading.size() + 2;
    while (line < text.size()) {
        const std::size_t end = std::min(text.find('\n', line), text.size());
        const std::string path = text.substr(line, end - line);
        if (!path.starts_with(folder + "/")) {
            break;
        }
        paths.push_back(path);
        line = end + 1;
    }
    return paths;
}

// A destination that turns read-only under the run, and refuses the removals of what the run
// stopped on as well: the run's message names each file that stays and why, never says that it
// removed everything. Every file left in the destination is named, but for the whole files and the
// marker of a folder the message names as incomplete.
TEST_P(DestinationDrive, OneTurnedReadOnlyMidwayNamesWhatItCouldNotRemove) {
    LoadedSource source;
    GetParam().load(source);
    const std::string heading =
        "このバックアップで作成したファイルのうち、次のファイルを削除できませんでした。";
    std::vector<std::string> refused;
    for (const bool tmpfs : {true, false}) {
        if (tmpfs && !fs::is_directory(kTmpfsFolder)) {
            continue;
        }
        for (const Refusal refusal : {Refusal::ReadOnlyCalls, Refusal::ImmutableFolders}) {
            const bool calls = refusal == Refusal::ReadOnlyCalls;
            SCOPED_TRACE(std::string(calls ? "read-only calls" : "immutable folders") +
                         (tmpfs ? " on a tmpfs" : " on the disk"));
            const auto dir = tmpfs ? std::make_unique<fixtures::TempDir>(kTmpfsFolder)
                                   : std::make_unique<fixtures::TempDir>();
            const std::string out = dir->file("out");
            fs::create_directory(out);
            // From the third write on the destination refuses writes, and names or removals.
            auto turned = std::make_shared<std::atomic<bool>>(false);
            const ScopedFileSystem fileSystem(
                out, [turned, calls](NameCall) { return calls && turned->load() ? EROFS : 0; });
            auto locks = std::make_shared<std::vector<std::unique_ptr<fixtures::ScopedImmutable>>>();
            BackupHooks hooks;
            auto writes = std::make_shared<int>(0);
            hooks.writeFault = [=](const std::string& path, std::uint64_t) {
                if (++*writes <= 2) {
                    return 0;
                }
                if (!turned->exchange(true) && !calls) {
                    const std::string job =
                        out + "/" + fs::path(path.substr(out.size() + 1)).begin()->string();
                    locks->push_back(std::make_unique<fixtures::ScopedImmutable>(job));
                    for (const auto& entry : fs::recursive_directory_iterator(job)) {
                        if (entry.is_directory()) {
                            locks->push_back(
                                std::make_unique<fixtures::ScopedImmutable>(entry.path().string()));
                        }
                    }
                }
                return EROFS;
            };
            test_progress::ScriptedPresenter prompts;
            EXPECT_EQ(RunDialog(source, GetParam().button, out, hooks), IDCANCEL);
            ASSERT_TRUE(turned->load()) << "the run never came to its third write";
            if (!calls && !locks->at(0)->Set()) {
                refused.push_back(locks->at(0)->Why());
                continue;
            }
            locks->clear(); // what stays can be looked at, and goes with the test's folder
            const std::vector<std::string> texts = prompts.Texts();
            ASSERT_EQ(texts.size(), 1u);
            const std::string& text = texts[0];
            const bool incomplete =
                text.find("次のフォルダのバックアップは完全ではありません。") != std::string::npos;
            const std::vector<std::string> named = PathsAfter(text, heading, out);
            for (const std::string& path : named) {
                EXPECT_TRUE(fs::is_regular_file(path)) << path << " is named but not there";
            }
            std::vector<std::string> stays;
            for (const auto& entry : fs::recursive_directory_iterator(out)) {
                if (entry.is_regular_file()) {
                    stays.push_back(entry.path().string());
                }
            }
            for (const std::string& path : stays) {
                if (std::find(named.begin(), named.end(), path) != named.end()) {
                    continue;
                }
                // Unnamed: only what an incomplete folder keeps on purpose.
                EXPECT_TRUE(incomplete && !path.ends_with(kBackupTemporarySuffix))
                    << path << " stays unnamed in:\n"
                    << text;
            }
            if (!named.empty()) {
                EXPECT_EQ(text.find("すべて削除しました"), std::string::npos) << text;
                EXPECT_NE(text.find(calls ? "\n書き込みが禁止されています。 (EROFS)" : " (EPERM)"),
                          std::string::npos)
                    << text;
            }
            if (!calls) {
                // The kernel refused every removal: the file the run was writing stays, at least.
                EXPECT_FALSE(named.empty()) << text;
            }
        }
    }
    for (const std::string& reason : refused) {
        std::printf("[   NOTE   ] no immutable folders: %s\n", reason.c_str());
    }
}

// Whether a path has a character outside ASCII.
bool HasWideName(const std::string& path) {
    return std::any_of(path.begin(), path.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The AVI backup onto a drive that refuses to create its file (fusefat makes no name outside ASCII,
// and the backup names an event after its Japanese label): the message names the file and the
// system's answer, as the other forms' messages do, and the run leaves nothing. Under a file system
// put in place of the machine's, on a tmpfs and the disk, and on a real fusefat mount where the
// machine lets the test make one.
TEST(AviDestination, NamesTheFileItCannotCreateAndWhy) {
    test_progress::EnsureQtApplication();
    const BackupForm* avi = nullptr;
    for (const BackupForm& form : kForms) {
        avi = std::string_view(form.name) == "Avi" ? &form : avi;
    }
    ASSERT_NE(avi, nullptr);
    LoadedSource source;
    avi->load(source);
    std::vector<std::string> refused;
    for (const char* where : {"tmpfs", "disk", "fusefat"}) {
        SCOPED_TRACE(where);
        const std::string_view place(where);
        if (place == "tmpfs" && !fs::is_directory(kTmpfsFolder)) {
            continue;
        }
        const auto dir = place == "tmpfs" ? std::make_unique<fixtures::TempDir>(kTmpfsFolder)
                                          : std::make_unique<fixtures::TempDir>();
        std::unique_ptr<TestMount> mount;
        std::string out;
        if (place == "fusefat") {
            mount = std::make_unique<TestMount>(*dir, "vfat-fuse");
            ASSERT_TRUE(mount->failure().empty()) << mount->failure();
            if (!mount->mounted()) {
                refused.push_back(mount->reason());
                continue;
            }
            out = mount->point();
        } else {
            out = dir->file("out");
            fs::create_directory(out);
            // As fusefat answers a name it cannot make.
            SetNameCallFault([out](NameCall call, const std::string& path) {
                return call == NameCall::CreateFile && path.starts_with(out) && HasWideName(path) ? EPERM : 0;
            });
        }
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(RunDialog(source, CBackupDLG::kIdcAviForm, out, {}), IDCANCEL);
        SetNameCallFault({});
        const std::vector<std::string> texts = prompts.Texts();
        ASSERT_EQ(texts.size(), 1u);
        const std::string& text = texts[0];
        const std::string heading = "バックアップファイルを作成できませんでした。\n";
        ASSERT_EQ(text.rfind(heading + out + "/", 0), 0u) << text;
        const std::size_t pathEnd = text.find('\n', heading.size());
        ASSERT_NE(pathEnd, std::string::npos) << text;
        const std::string file = text.substr(heading.size(), pathEnd - heading.size());
        EXPECT_TRUE(file.ends_with("_001.avi")) << file;
        EXPECT_TRUE(HasWideName(file)) << file;
        const std::size_t reasonEnd = text.find('\n', pathEnd + 1);
        const std::string reason = text.substr(pathEnd + 1, reasonEnd - pathEnd - 1);
        if (place == "fusefat") {
            EXPECT_NE(reason.find(" (E"), std::string::npos) << text;
        } else {
            EXPECT_EQ(reason, "アクセスが拒否されました。 (EPERM)") << text;
        }
        EXPECT_TRUE(text.ends_with("\n\nこのバックアップで作成したファイルはすべて削除しました。")) << text;
        EXPECT_TRUE(Entries(out).empty());
    }
    for (const std::string& reason : refused) {
        std::printf("[   NOTE   ] not tried on fusefat: %s\n", reason.c_str());
    }
}

// On a FUSE drive a file removed while open goes only when its release reaches the drive's
// program, after the close has returned; until then the drive refuses to remove the folder that
// held it (fusefat answers EPERM). A run's marker is removed so, while its lock holds: the job
// folder of a discarded run, and those of killed runs left with their marker alone, go all the
// same, and a drive that keeps refusing is named, not waited on for ever.
TEST(FuseDrive, AJobFolderGoesOnceItsMarkerHasGone) {
    fixtures::TempDir dir;
    TestMount mount(dir, "vfat-fuse");
    ASSERT_TRUE(mount.failure().empty()) << mount.failure();
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.reason();
    }
    const CString destination = CString::FromUtf8(mount.point());
    struct Case {
        const char* what;
        int refusals; // the job folder's removals refused, as fusefat refuses them
        bool removed;
    };
    for (const Case& c : {Case{"refused once", 1, true}, Case{"refused ten times", 10, true},
                          Case{"refused for ever", 1000000, false}}) {
        SCOPED_TRACE(c.what);
        CBackupRunFiles files;
        ASSERT_TRUE(files.MakeJobFolder(destination, CTime(1734220800)).ok());
        const std::string job = files.GetJobFolder();
        int asked = 0;
        SetNameCallFault([&](NameCall call, const std::string& path) {
            return call == NameCall::RemoveFolder && path == job && asked++ < c.refusals ? EPERM : 0;
        });
        files.Discard();
        SetNameCallFault({});
        EXPECT_EQ(fs::exists(job), !c.removed);
        EXPECT_EQ(files.GetLeftovers().folders,
                  c.removed ? std::vector<std::string>{} : std::vector<std::string>{job});
        if (!c.removed) {
            EXPECT_LT(asked, 1000) << "the removal is tried again a bounded number of times";
            fs::remove(job);
        }
    }
    // Killed runs: each job folder holds a marker cut short, as a kill right after its making
    // leaves it. The clean-up holds each marker open while it removes it, as the run does, and
    // removes the folder after it.
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) {
        const std::string job =
            mount.point() + "/" + CTime(1734220800 + run).Format("%Y%m%d_%H%M%S").ToUtf8();
        fs::create_directory(job);
        std::FILE* marker = std::fopen((job + "/" + kRunMarkerName).c_str(), "wb");
        ASSERT_NE(marker, nullptr);
        std::fputs("Corvane", marker);
        std::fclose(marker);
    }
    const std::vector<KilledBackupRun> runs = RemoveKilledRunLeftovers(destination);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kRuns));
    for (const KilledBackupRun& run : runs) {
        EXPECT_TRUE(run.folderRemoved) << run.folder;
    }
    EXPECT_TRUE(Entries(mount.point()).empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, DestinationDrive, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
