// Waiting for the card to be taken out and put in again after a complete format (job 10), on a
// fixture tree whose device node is an image file that the test removes and puts back.
#include "loading/card_formatter.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using fixtures::TempDir;

constexpr std::uint64_t kSectors = 1 << 20;

struct RecordingReport : ICardFormatReport {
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

template <class Predicate> bool WaitFor(Predicate done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

struct Reader {
    TempDir dir;
    fixtures::SysfsTree tree{dir.path()};
    std::string node;
    std::array<BYTE, 512> table{};
    RecordingReport report;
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
    }
    ~Reader() {
        if (worker.joinable()) {
            // A test that failed half-way must not leave the worker waiting for a card.
            if (result.load() == 0) {
                PostThreadMessage(thread.load(), kMsgCancelJob, 0, 0);
            }
            worker.join();
        }
    }
    void Start() {
        worker = std::thread([this] {
            thread = GetCurrentThreadId();
            result = formatter.WaitForCardReturn(CString::FromUtf8(node), table);
        });
        ASSERT_TRUE(WaitFor([&] { return thread.load() != 0; }));
    }
};

TEST(CardReinsertion, EndsOnlyWhenTheFormattedCardIsBack) {
    Reader reader;
    reader.Start();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(0, reader.result.load()) << "the card is still in";
    // Out long enough for the wait, which looks every 2 ms, to see the reader empty.
    ASSERT_EQ(0, unlink(reader.node.c_str()));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(0, reader.result.load()) << "taken out";
    InsertCard(reader.node, 0x22);
    ASSERT_TRUE(WaitFor([&] { return reader.report.Count() == 1; })) << "another card is named";
    EXPECT_EQ(0, reader.result.load());
    ASSERT_EQ(0, unlink(reader.node.c_str()));
    std::this_thread::sleep_for(300ms);
    InsertCard(reader.node, 0x11);
    ASSERT_TRUE(WaitFor([&] { return reader.result.load() != 0; }));
    EXPECT_EQ(1, reader.result.load());
    EXPECT_EQ(1u, reader.report.Count());
}

TEST(CardReinsertion, CancelEndsTheWait) {
    Reader reader;
    reader.Start();
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(PostThreadMessage(reader.thread.load(), kMsgCancelJob, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return reader.result.load() != 0; }));
    EXPECT_EQ(2, reader.result.load());
    EXPECT_TRUE(reader.formatter.WasCancelled());
}

} // namespace
