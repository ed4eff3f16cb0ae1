/*
 * Watches the volume that holds a path and checks when it is reported as gone. Watch picks the
 * mount and its device from the path; each Poll then compares them with the current state of the
 * fake tree, and the callback receives the mount point once. Gone lasts until a new Watch, while
 * Stop ends the watch altogether. Nothing happens between polls, so a test changes the tree first
 * and then polls.
 */
#include "platform/core/media_watcher.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class MediaWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        tree.AddDisk("sdb", 8, 16, 31116288, true);
        tree.AddPartition("sdb", "sdb1", 8, 17, 1, 8192, 31108096);
        tree.AddMount("/media/user/CARD", 8, 17, "vfat", "/dev/sdb1");
        // Each report is stored, so tests can check how often the callback ran as well as what it
        // was given.
        watcher.SetGoneCallback([this](const std::string& mount_point) { reports.push_back(mount_point); });
    }

    fixtures::TempDir dir;
    fixtures::SysfsTree tree{dir.path()};
    CMediaWatcher watcher{tree.Roots()};
    std::vector<std::string> reports;
};

TEST_F(MediaWatcher, ReportsOnceWhenTheVolumeLeavesTheMountTable) {
    ASSERT_TRUE(watcher.Watch("/media/user/CARD/ch1/normal"));
    EXPECT_TRUE(watcher.IsWatching());
    EXPECT_EQ(watcher.MountPoint(), "/media/user/CARD");
    EXPECT_EQ(watcher.DeviceName(), "sdb1");
    EXPECT_FALSE(watcher.Poll());

    // Other volumes coming and going do not concern the loaded source.
    tree.AddMount("/media/user/OTHER", 8, 33);
    EXPECT_FALSE(watcher.Poll());
    tree.RemoveMount("/media/user/OTHER");
    EXPECT_FALSE(watcher.Poll());
    EXPECT_TRUE(reports.empty());

    tree.RemoveMount("/media/user/CARD");
    EXPECT_TRUE(watcher.Poll());
    EXPECT_TRUE(watcher.IsGone());
    EXPECT_EQ(reports, (std::vector<std::string>{"/media/user/CARD"}));
    // Poll goes on answering true for a lost volume, but the callback is not run a second time.
    EXPECT_TRUE(watcher.Poll());
    EXPECT_EQ(reports.size(), 1u);

    // A new watch starts afresh.
    tree.AddMount("/media/user/CARD", 8, 17);
    ASSERT_TRUE(watcher.Watch("/media/user/CARD"));
    EXPECT_FALSE(watcher.IsGone());
    EXPECT_FALSE(watcher.Poll());
}

// Mount point and device number are the same again at the poll, so comparing only those would miss
// that the card had been away.
TEST_F(MediaWatcher, CardPutBackBetweenTwoPollsStillCountsAsGone) {
    ASSERT_TRUE(watcher.Watch("/media/user/CARD"));
    tree.RemoveMount("/media/user/CARD");
    tree.AddMount("/media/user/CARD", 8, 17, "vfat", "/dev/sdb1");
    EXPECT_TRUE(watcher.Poll());
}

// The mount entry stays in the table, so the loss shows only in the device's size of 0.
TEST_F(MediaWatcher, PulledCardUnderAStaleMountIsGone) {
    ASSERT_TRUE(watcher.Watch("/media/user/CARD"));
    tree.SetAttribute("sdb1", "size", "0");
    EXPECT_TRUE(watcher.Poll());
}

// Here too the mount is not removed; the missing device alone is enough.
TEST_F(MediaWatcher, UnpluggedReaderIsGone) {
    ASSERT_TRUE(watcher.Watch("/media/user/CARD"));
    tree.RemoveDevice("sdb");
    EXPECT_TRUE(watcher.Poll());
}

// Failing to read the table is not evidence of removal: the watch stays active without a report
// and carries on once the table is back.
TEST_F(MediaWatcher, UnreadableMountTableProvesNothing) {
    ASSERT_TRUE(watcher.Watch("/media/user/CARD"));
    const std::string table = dir.path() + "/proc/self/mountinfo";
    std::filesystem::rename(table, table + ".away");
    EXPECT_FALSE(watcher.Poll());
    EXPECT_TRUE(watcher.IsWatching());
    std::filesystem::rename(table + ".away", table);
    EXPECT_FALSE(watcher.Poll());
    EXPECT_TRUE(reports.empty());
}

// With no device name there is no size or device to check, so the mount entry decides alone.
TEST_F(MediaWatcher, NetworkShareWithoutDeviceIsWatchedByItsMount) {
    ASSERT_TRUE(watcher.Watch("/mnt/share/backup"));
    EXPECT_EQ(watcher.MountPoint(), "/mnt/share");
    EXPECT_TRUE(watcher.DeviceName().empty());
    EXPECT_FALSE(watcher.Poll());
    tree.RemoveMount("/mnt/share");
    EXPECT_TRUE(watcher.Poll());
    EXPECT_EQ(reports, (std::vector<std::string>{"/mnt/share"}));
}

TEST_F(MediaWatcher, CallbackMayStopTheWatch) {
    // Stop runs inside Poll here, so Poll must cope with its watch being cleared during the
    // callback. It still returns true for this loss, and false afterwards because nothing is
    // watched.
    watcher.SetGoneCallback([this](const std::string&) { watcher.Stop(); });
    ASSERT_TRUE(watcher.Watch("/media/user/CARD"));
    tree.RemoveMount("/media/user/CARD");
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FALSE(watcher.IsWatching());
    EXPECT_FALSE(watcher.Poll());
}

TEST_F(MediaWatcher, NothingWatchedWithoutAMountTable) {
    // These roots point at a folder that does not exist, so Watch fails and leaves the object
    // idle.
    CMediaWatcher lost{SystemRoots::Under(dir.path() + "/nothing")};
    SysError error;
    EXPECT_FALSE(lost.Watch("/media/user/CARD", &error));
    EXPECT_EQ(error.status, SysStatus::NotFound);
    EXPECT_FALSE(lost.IsWatching());
    EXPECT_FALSE(lost.Poll());
}

} // namespace
