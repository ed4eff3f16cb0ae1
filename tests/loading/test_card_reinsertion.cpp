// Waiting for the card to be taken out and put in again after a complete format (job 10), on a
// fixture tree whose device node is an image file that the test removes and puts back.
#include "loading/card_formatter.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using fixtures::TempDir;

constexpr std::uint64_t kSectors = 1 << 20;

struct LockedReport : ICardFormatReport {
    std::mutex mutex;
    std::vector<std::string> messages;
    void ShowMessage(const CString& text) override {
        std::lock_guard lock(mutex);
        messages.push_back(text.ToUtf8());
    }
    void ShowProgress(int, int, bool) override {}
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
};

// A card in the fixture's reader: its image file, with table bytes at the end of sector 0. The
// card is made beside the node and renamed onto it, so the waiting worker never sees a card half
// inserted (an empty table would be "another card", and the wait would go on for it to leave).
void InsertCard(const std::string& node, BYTE tableByte) {
    const std::string staging = node + ".new";
    fixtures::CreateSparseImage(staging, kSectors);
    {
        std::fstream out(staging, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(446);
        const std::string table(64, static_cast<char>(tableByte));
        out.write(table.data(), static_cast<std::streamsize>(table.size()));
        out.put(static_cast<char>(0x55));
        out.put(static_cast<char>(0xAA));
    }
    ASSERT_EQ(0, rename(staging.c_str(), node.c_str()));
}

// What the waiting worker has seen of the reader, counted as it looks; the test waits on these
// counts instead of on time.
struct ProbeLog {
    std::mutex mutex;
    std::condition_variable changed;
    int present = 0;
    int absent = 0;
    int results = 0;

    void Seen(bool cardPresent) {
        std::lock_guard lock(mutex);
        (cardPresent ? present : absent) += 1;
        changed.notify_all();
    }
    // Waits until the condition holds over the counts; the bound only keeps a broken wait from
    // hanging the test program.
    template <class Predicate> bool WaitFor(Predicate done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return done(*this); });
    }
};

struct Reader {
    TempDir dir;
    fixtures::SysfsTree tree{dir.path()};
    std::string node;
    std::array<BYTE, 512> table{};
    LockedReport report;
    ProbeLog probes;
    CCardFormatter formatter;
    std::atomic<int> result{0};
    std::atomic<ThreadId> thread{0};
    std::thread worker;

    Reader() {
        tree.AddDisk("sdc", 8, 32, kSectors, true);
        node = tree.AddDeviceImage("sdc", kSectors * 512);
        InsertCard(node, 0x11);
        std::fill(table.begin() + 446, table.begin() + 510, BYTE{0x11});
        table[510] = 0x55;
        table[511] = 0xAA;
        formatter.SetSystemRoots(tree.Roots());
        formatter.SetReport(&report);
        formatter.SetLockRetry(2, 200);
        formatter.SetCardProbeObserver([this](bool cardPresent) { probes.Seen(cardPresent); });
    }
    ~Reader() {
        if (worker.joinable()) {
            // A test that failed half-way must not leave the worker waiting for a card: the
            // cancel ends any wait, so the join cannot hang.
            if (result.load() == 0) {
                PostThreadMessage(thread.load(), kMsgCancelJob, 0, 0);
            }
            worker.join();
        }
    }
    void Start() {
        std::mutex started;
        std::condition_variable ready;
        worker = std::thread([this, &started, &ready] {
            {
                // Notified under the lock: Start cannot return, and drop both, before this is done.
                std::lock_guard lock(started);
                thread = GetCurrentThreadId();
                ready.notify_all();
            }
            result = formatter.WaitForCardReturn(CString::FromUtf8(node), table);
            std::lock_guard lock(probes.mutex);
            probes.results += 1;
            probes.changed.notify_all();
        });
        std::unique_lock lock(started);
        ready.wait(lock, [&] { return thread.load() != 0; });
    }
    int Absent() {
        std::lock_guard lock(probes.mutex);
        return probes.absent;
    }
};

TEST(CardReinsertion, EndsOnlyWhenTheFormattedCardIsBack) {
    Reader reader;
    reader.Start();
    ASSERT_TRUE(reader.probes.WaitFor([](const ProbeLog& p) { return p.present >= 3; }));
    EXPECT_EQ(0, reader.result.load()) << "the card is still in";

    // Taken out: the card goes back in only once the wait has seen the reader empty.
    ASSERT_EQ(0, unlink(reader.node.c_str()));
    ASSERT_TRUE(reader.probes.WaitFor([](const ProbeLog& p) { return p.absent >= 1; }));
    EXPECT_EQ(0, reader.result.load()) << "taken out";

    // Another card is named and waited past.
    InsertCard(reader.node, 0x22);
    ASSERT_TRUE(reader.probes.WaitFor([&](const ProbeLog&) { return reader.report.Count() == 1; }));
    EXPECT_EQ(0, reader.result.load());
    const int absentBefore = reader.Absent();
    ASSERT_EQ(0, unlink(reader.node.c_str()));
    ASSERT_TRUE(reader.probes.WaitFor([&](const ProbeLog& p) { return p.absent > absentBefore; }));

    InsertCard(reader.node, 0x11);
    ASSERT_TRUE(reader.probes.WaitFor([](const ProbeLog& p) { return p.results == 1; }));
    EXPECT_EQ(1, reader.result.load());
    EXPECT_EQ(1u, reader.report.Count());
}

TEST(CardReinsertion, CancelEndsTheWait) {
    Reader reader;
    reader.Start();
    ASSERT_TRUE(reader.probes.WaitFor([](const ProbeLog& p) { return p.present >= 1; }));
    ASSERT_TRUE(PostThreadMessage(reader.thread.load(), kMsgCancelJob, 0, 0));
    ASSERT_TRUE(reader.probes.WaitFor([](const ProbeLog& p) { return p.results == 1; }));
    EXPECT_EQ(2, reader.result.load());
    EXPECT_TRUE(reader.formatter.WasCancelled());
}

} // namespace
