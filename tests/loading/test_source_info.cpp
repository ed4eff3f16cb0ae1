/*
 * Tests how a source folder, drive or card image is classified and how a card is accepted for
 * settings. Temporary folders, sparse images and a made-up sysfs tree stand for the real places,
 * and a scripted picker replaces the folder dialog. Classify runs ClassifySource on a new
 * CSourceInfo and copies its public fields into a Classified, which ExpectClassified compares with
 * a table row. The drive tests share one card folder per test, so files added in one step still
 * lie there in the next and the order of steps decides what is expected.
 */
#include "loading/card_formatter.h"
#include "loading/source_info.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>

namespace {

namespace fs = std::filesystem;

// A picker that answers with a fixed result and place, and remembers its prompt.
class ScriptedPicker : public IFolderPicker {
public:
    ScriptedPicker(int result, std::string place) : result_(result), place_(std::move(place)) {}
    // The path is written for result 1 alone. With 2 (cancelled) or 0 (failed) the caller's string
    // stays as it was, even though the picker holds a place.
    int PickFolder(const CString& prompt, CString& chosenPath) override {
        prompt_ = prompt;
        if (result_ == 1) {
            chosenPath = CString::FromUtf8(place_);
        }
        return result_;
    }
    const CString& prompt() const { return prompt_; }

private:
    int result_;
    std::string place_;
    CString prompt_;
};

// Folders and empty files below root: names ending in "/" are folders.
void MakeTree(const std::string& root, std::initializer_list<const char*> entries) {
    for (const char* entry : entries) {
        const std::string path = root + "/" + entry;
        if (path.back() == '/') {
            // create_directories accepts folders that exist already, so a test may call MakeTree
            // on the same root again to add to it.
            fs::create_directories(path);
        } else {
            fs::create_directories(fs::path(path).parent_path());
            // The temporary stream closes at the end of the statement, so the file with its single
            // byte is complete before anything is classified.
            std::ofstream(path) << "x";
        }
    }
}

// The tables fill this by position, so the field order matters: {1, 4, 0x20, 5, 2, 1, 2, 6} is
// result 1, kind 4, family 0x20, five files in total (two normal, one event, two log) and
// extraChannels 6.
struct Classified {
    BYTE result;
    BYTE kind;
    BYTE family;
    WORD total;
    WORD normal;
    WORD event;
    WORD log;
    BYTE extraChannels;
};

Classified Classify(const std::string& place, SystemRoots roots = {}) {
    CSourceInfo info(std::move(roots));
    // The call fills the fields of info, so it has to finish before they are copied below.
    const BYTE result = info.ClassifySource(CString::FromUtf8(place));
    return Classified{result,           info.kind,       info.family,   info.totalCount,
                      info.normalCount, info.eventCount, info.logCount, info.extraChannels};
}

// Compares field by field with EXPECT, so one failing case reports every wrong field and the
// remaining cases still run.
void ExpectClassified(const Classified& got, const Classified& want, const char* what) {
    EXPECT_EQ(got.result, want.result) << what;
    EXPECT_EQ(got.kind, want.kind) << what;
    EXPECT_EQ(got.family, want.family) << what;
    EXPECT_EQ(got.total, want.total) << what;
    EXPECT_EQ(got.normal, want.normal) << what;
    EXPECT_EQ(got.event, want.event) << what;
    EXPECT_EQ(got.log, want.log) << what;
    EXPECT_EQ(got.extraChannels, want.extraChannels) << what;
}

TEST(SourceInfo, StartsEmptyInTheRawFamily) {
    const CSourceInfo info;
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.family, 0x10);
    EXPECT_EQ(info.cardFlag, 0);
    EXPECT_EQ(info.totalCount, 0);
    EXPECT_TRUE(info.path.IsEmpty());
}

TEST(SourceInfo, ClassifiesFolders) {
    struct Case {
        const char* what;
        std::initializer_list<const char*> entries;
        Classified expected;
    };
    // The kinds expected are 4 for the file layout, 3 for PC copies, 2 for backup images and 0 for
    // nothing found. Files with another extension do not count: a.vdx, 3.txt and the .qfd file in
    // log are left out of the totals. The extra-camera value is not a number of folders: ch3 and
    // ch7 give 6 and CH2 alone gives 1, which fits the highest camera number less one, while ch5
    // is a file and changes nothing.
    const Case cases[] = {
        {"file-layout folder with extra cameras",
         {"CH1/normal/a.vdd", "CH1/normal/b.VDD", "CH1/normal/a.vdx", "CH1/event/c.vdd", "log/1.log",
          "log/2.log", "log/3.txt", "ch3/", "ch7/", "ch5"},
         {1, 4, 0x20, 5, 2, 1, 2, 6}},
        {"file-layout folder in other cases, one extra camera",
         {"ch1/Normal/", "ch1/EVENT/", "LOG/", "CH2/"},
         {1, 4, 0x20, 0, 0, 0, 0, 1}},
        {"PC copies",
         {"normal/1.qfd", "normal/2.qfd", "normal/3.qfd", "event/4.qfd", "log/5.qlog", "log/6.qfd"},
         {1, 3, 0x10, 5, 3, 1, 1, 0}},
        {"PC copy folders without files", {"normal/", "event/", "log/"}, {1, 3, 0x10, 0, 0, 0, 0, 0}},
        {"CH1 without its event folder beside PC copy folders",
         {"CH1/normal/", "normal/", "event/", "log/"},
         {1, 3, 0x10, 0, 0, 0, 0, 0}},
        {"backup images", {"a.bak", "b.bak", "c.bak.txt", "notes.txt"}, {1, 2, 0x10, 2, 0, 0, 0, 0}},
        {"backup images next to an upper-case one", {"a.bak", "B.BAK"}, {1, 2, 0x10, 2, 0, 0, 0, 0}},
        {"only an upper-case image name", {"A.BAK"}, {1, 2, 0x10, 1, 0, 0, 0, 0}},
        {"a folder named like an image", {"x.bak/"}, {0, 0, 0x10, 0, 0, 0, 0, 0}},
        {"nothing recognisable", {"photos/", "readme.txt"}, {0, 0, 0x10, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the entries of one row out of the next.
        fixtures::TempDir dir;
        MakeTree(dir.path(), c.entries);
        ExpectClassified(Classify(dir.path()), c.expected, c.what);
    }
}

TEST(SourceInfo, ACardImageIsACardInADrive) {
    fixtures::TempDir dir;
    // 8 << 20 is 8388608 sectors, the 4 GiB that kCardSectors also stands for.
    fixtures::CreateSparseImage(dir.file("card.img"), 8 << 20);
    ExpectClassified(Classify(dir.file("card.img")), {1, 1, 0x10, 0, 0, 0, 0, 0}, "card image");
    ExpectClassified(Classify(dir.file("missing.img")), {0, 0, 0x10, 0, 0, 0, 0, 0}, "missing file");
}

// Cards in a USB reader: sdb removable, sdc a fixed disk, both mounted below the test folder.
class SourceInfoDrives : public ::testing::Test {
protected:
    // The mounts are tied to the partitions by device number: 8:17 is sdb1 on the removable sdb,
    // 8:33 is sdc1 on the fixed sdc. A number changed in one call must be changed in the other.
    void SetUp() override {
        tree.AddDisk("sdb", 8, 16, kCardSectors, true);
        tree.AddPartition("sdb", "sdb1", 8, 17, 1, 63, 931707);
        tree.AddDisk("sdc", 8, 32, kCardSectors * 4, false);
        tree.AddPartition("sdc", "sdc1", 8, 33, 1, 2048, kCardSectors);
        card = dir.path() + "/media/CARD";
        fixed = dir.path() + "/data";
        fs::create_directories(card);
        fs::create_directories(fixed);
        tree.AddMount(card, 8, 17, "vfat", "/dev/sdb1");
        tree.AddMount(fixed, 8, 33, "ext4", "/dev/sdc1");
    }

    BYTE Settings(CSourceInfo& info, const std::string& place, DWORD modelCode = 0) {
        // The picker answers 1 with the place, so the value returned is the verdict on the card
        // and not a cancelled dialog.
        ScriptedPicker picker(1, place);
        return info.ChooseSettingsCard(CString::FromUtf8("SD"), modelCode, picker);
    }

    static constexpr std::uint64_t kCardSectors = 4ull * 1024 * 1024 * 2; // 4 GiB
    fixtures::TempDir dir;
    // Must stay below dir, because members are initialised in order of declaration and this one
    // uses dir.path().
    fixtures::SysfsTree tree{dir.path() + "/sys-root"};
    std::string card;
    std::string fixed;
};

TEST_F(SourceInfoDrives, ARemovableDriveIsACardUnlessItHoldsAnotherLayout) {
    ExpectClassified(Classify(card, tree.Roots()), {1, 1, 0x10, 0, 0, 0, 0, 0}, "empty card");
    ExpectClassified(Classify(card + "/", tree.Roots()), {1, 1, 0x10, 0, 0, 0, 0, 0}, "card root with slash");
    ExpectClassified(Classify(fixed, tree.Roots()), {0, 0, 0x10, 0, 0, 0, 0, 0}, "fixed disk");

    // Only the mount point itself counts as a card; a folder below it is judged by its contents,
    // and this one is empty.
    MakeTree(card, {"sub/"});
    ExpectClassified(Classify(card + "/sub", tree.Roots()), {0, 0, 0x10, 0, 0, 0, 0, 0},
                     "folder on the card");

    MakeTree(card, {"a.bak"});
    ExpectClassified(Classify(card, tree.Roots()), {1, 2, 0x10, 1, 0, 0, 0, 0}, "card with a backup image");
    // a.bak still lies on the card, so this also shows that the file layout wins over backup
    // images. The total of 1 is 1.vdd; the image is no longer counted.
    MakeTree(card, {"CH1/normal/1.vdd", "CH1/event/", "log/"});
    ExpectClassified(Classify(card, tree.Roots()), {1, 4, 0x20, 1, 1, 0, 0, 0}, "file-layout card");
}

TEST_F(SourceInfoDrives, PickerResultsAndTheModeByte) {
    CSourceInfo cancelled(tree.Roots());
    ScriptedPicker cancel(2, card);
    // The mode byte is stored even when the picker is cancelled, while kind and path keep their
    // initial values.
    EXPECT_EQ(cancelled.ChooseSource(CString::FromUtf8("SDカードを選択してください"), 7, cancel), 2);
    EXPECT_EQ(cancel.prompt(), CString::FromUtf8("SDカードを選択してください"));
    EXPECT_EQ(cancelled.cardFlag, 7);
    EXPECT_EQ(cancelled.kind, 0);
    EXPECT_TRUE(cancelled.path.IsEmpty());

    CSourceInfo failed(tree.Roots());
    ScriptedPicker broken(0, card);
    EXPECT_EQ(failed.ChooseSource(CString(), 0, broken), 0);
    EXPECT_EQ(failed.ChooseSettingsCard(CString(), 0, broken), 0);

    CSourceInfo chosen(tree.Roots());
    ScriptedPicker pick(1, card);
    EXPECT_EQ(chosen.ChooseSource(CString(), 3, pick), 1);
    EXPECT_EQ(chosen.cardFlag, 3);
    EXPECT_EQ(chosen.kind, 1);
    EXPECT_EQ(chosen.path, CString::FromUtf8(card));
}

TEST_F(SourceInfoDrives, SettingsCardsMustBeRemovableAndLargeEnough) {
    CSourceInfo onFixed(tree.Roots());
    EXPECT_EQ(Settings(onFixed, fixed), 0);
    EXPECT_EQ(onFixed.cardFlag, 0);

    CSourceInfo small(tree.Roots());
    // A refusal for size comes after the place was accepted as a card, so cardFlag is already 1;
    // the fixed disk above left it at 0.
    EXPECT_EQ(Settings(small, card), 5); // 4 GiB is too small for the raw-layout family
    EXPECT_EQ(small.cardFlag, 1);
    EXPECT_EQ(small.family, 0x10);

    MakeTree(card, {"CH1/normal/", "CH1/event/", "log/", "config/"});
    CSourceInfo fileLayout(tree.Roots());
    EXPECT_EQ(Settings(fileLayout, card), 1);
    EXPECT_EQ(fileLayout.kind, 4);
    EXPECT_EQ(fileLayout.family, 0x20);

    // The size is doubled to 8 GiB before the config folder goes. CH1 and log remain, but without
    // config the settings choice no longer takes the card as file layout, and at 4 GiB it would
    // answer 5 again.
    tree.SetAttribute("sdb", "size", std::to_string(kCardSectors * 2));
    fs::remove_all(card + "/config");
    CSourceInfo large(tree.Roots());
    EXPECT_EQ(Settings(large, card), 1);
    EXPECT_EQ(large.kind, 1);
    EXPECT_EQ(large.family, 0x10);

    fixtures::CreateSparseImage(dir.file("card.img"), kCardSectors * 2);
    CSourceInfo image(tree.Roots());
    EXPECT_EQ(Settings(image, dir.file("card.img")), 1);
    EXPECT_EQ(image.cardFlag, 1);

    // A 4 GiB file-layout card image whose volume is not mounted is read through the FAT reader:
    // its folders make it a card of that family, which such a card is large enough for.
    const std::string setIniCard = dir.file("vt13.img");
    fixtures::CreateSparseImage(setIniCard, kCardSectors);
    CCardFormatter formatter;
    const CString setIniPath = CString::FromUtf8(setIniCard);
    ASSERT_TRUE(formatter.PartitionCard(setIniPath, kCardSectors * 512));
    ASSERT_TRUE(formatter.FormatWholeDisk(setIniPath, kCardSectors * 512));
    CSourceInfo blank(tree.Roots());
    EXPECT_EQ(Settings(blank, setIniCard), 5) << "no folders yet: for a raw-layout model, too small";
    // The same blank card chosen for a file-layout model (VT-13) is a card of that family, large
    // enough to be formatted for it.
    constexpr DWORD kVt13Code = 0x545;
    CSourceInfo blankForVt13(tree.Roots());
    // The model code alone sets family 0x20 here. The kind stays 1 because the card has no folders
    // yet.
    EXPECT_EQ(Settings(blankForVt13, setIniCard, kVt13Code), 1);
    EXPECT_EQ(blankForVt13.kind, 1);
    EXPECT_EQ(blankForVt13.family, 0x20);
    CSetIni settings;
    // The settings take the model as 13, whereas ChooseSettingsCard was given 0x545 for the same
    // model.
    settings.SetModelCode(13);
    ASSERT_TRUE(formatter.InitSetIniCardComplete(setIniPath, settings));
    formatter.ReleaseCard();
    CSourceInfo unmounted(tree.Roots());
    // No model code is passed this time, so kind 4 and family 0x20 come from the folders the
    // formatter has just written.
    EXPECT_EQ(Settings(unmounted, setIniCard), 1);
    EXPECT_EQ(unmounted.kind, 4);
    EXPECT_EQ(unmounted.family, 0x20);
}

} // namespace
