// The preparation of the data set's progress jobs: what each set-up stores into the data set and
// the family, job type, step count and texts the progress dialog runs with.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/index_error.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs each static set-up of CProgressJobSetup on a fresh or reused CPlayData and compares both
// ends of the hand-over: the setup it gives back for the dialog, and what the data set and the
// card reader hold afterwards. Every source comes from the one descriptor builder, whose counts
// are fixed (7 in total, from 3, 2 and 2), so a 7 or an extra channel of 1 seen later can be
// traced to it. The set-ups build on each other: choosing a source comes first, running the list
// job fills the lists, and only then can a recording be selected.
CSourceInfo Descriptor(BYTE kind, BYTE family, BYTE cardFlag, const char* path) {
    CSourceInfo source;
    source.kind = kind;
    source.family = family;
    source.cardFlag = cardFlag;
    source.path = path;
    source.totalCount = 7;
    source.normalCount = 3;
    source.eventCount = 2;
    source.logCount = 2;
    source.extraChannels = 1;
    return source;
}

TEST(ProgressJobSetup, ListReadFromSourceByKindOfSource) {
    const std::string card = "SDカード解析中・・・";
    const std::string backup = "バックアップファイル解析中・・・";
    struct Case {
        const char* what;
        BYTE kind;
        BYTE family;
        BYTE cardFlag;
        std::string message;
        BYTE rawKind;   // the data set's raw-layout source kind afterwards
        bool isCard;    // the data set's card test afterwards
        bool pathShown; // GetSourcePath answers the path
    };
    // Kinds 1 to 3 belong to family 0x10 and come back unchanged as the raw source kind. Kind 4
    // belongs to family 0x20 and leaves that raw kind at 0; there the card flag alone decides
    // between the card and the backup message.
    const Case cases[] = {
        {"raw-layout card", 1, 0x10, 0, card, 1, true, true},
        {"backup images", 2, 0x10, 0, backup, 2, false, true},
        {"PC copies", 3, 0x10, 0, backup, 3, false, true},
        {"file-layout card", 4, 0x20, 1, card, 0, true, true},
        {"file-layout folder", 4, 0x20, 0, backup, 0, false, true},
    };
    // Each row gets its own data set and reader, so the raw kind 0 expected of the file-layout
    // rows can't be hidden by a value an earlier raw row stored.
    for (const Case& c : cases) {
        CPlayData data;
        CCardReader reader;
        const CSourceInfo source = Descriptor(c.kind, c.family, c.cardFlag, "/media/place");
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, source, reader);
        EXPECT_EQ(setup.jobType, 1) << c.what;
        EXPECT_EQ(setup.family, c.family) << c.what;
        EXPECT_EQ(setup.title.ToUtf8(), "リスト読み込み") << c.what;
        EXPECT_EQ(setup.message.ToUtf8(), c.message) << c.what;
        EXPECT_EQ(data.GetFamily(), c.family) << c.what;
        EXPECT_EQ(data.GetRawSourceKind(), c.rawKind) << c.what;
        EXPECT_EQ(data.IsSourceCard(), c.isCard) << c.what;
        EXPECT_EQ(data.GetSourcePath(), c.pathShown ? "/media/place" : "") << c.what;
        // The descriptor's fields land in different halves of the data set: the raw card takes the
        // reader and the total count, the file card takes the extra channels.
        if (c.family == 0x10) {
            EXPECT_EQ(data.GetRawCard().GetReader(), &reader) << c.what;
            EXPECT_EQ(data.GetRawCard().GetFileCount(), 7) << c.what;
        } else {
            EXPECT_EQ(data.GetFileCard().GetExtraChannels(), 1) << c.what;
        }
    }
}

TEST(ProgressJobSetup, ListReadJobSetsTheReaderLayoutByFamily) {
    struct Case {
        BYTE family;
        BYTE layout;
    };
    // 0x30 stands for a family that is neither of the two handled layouts and must give mode 0.
    for (const Case& c : {Case{0x10, 1}, Case{0x20, 4}, Case{0x30, 0}}) {
        CPlayData data;
        CCardReader reader;
        // Mode 3 is none of the expected results, so a reader left untouched fails in every row.
        reader.SetLayoutMode(3);
        // The source stored here is a raw card, and the card message is expected below even when
        // the job's family is 0x20 or 0x30.
        CProgressJobSetup::SetupListReadFromSource(data, Descriptor(1, 0x10, 0, "/dev/sdz"), reader);
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadJob(data, c.family, reader);
        EXPECT_EQ(setup.jobType, 1);
        EXPECT_EQ(setup.family, c.family);
        EXPECT_EQ(setup.message.ToUtf8(), "SDカード解析中・・・");
        EXPECT_EQ(reader.GetLayoutMode(), c.layout) << int(c.family);
    }
    // A re-read of the card keeps its path and kind, with no file count.
    CPlayData data;
    CCardReader reader;
    CProgressJobSetup::SetupListReadFromSource(data, Descriptor(1, 0x10, 0, "/dev/sdz"), reader);
    CProgressJobSetup::SetupListReadJob(data, 0x10, reader);
    EXPECT_EQ(data.GetSourcePath(), "/dev/sdz");
    EXPECT_EQ(data.GetRawSourceKind(), 1);
    // The first set-up stored the descriptor's 7, so 0 shows that the second call cleared it.
    EXPECT_EQ(data.GetRawCard().GetFileCount(), 0);
}

TEST(ProgressJobSetup, DataReadJobSelectsTheRecording) {
    fixtures::TempDir dir;
    // Pins the local time zone, since the plan's start is given as local time.
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    fixtures::FileCardFolder folder(dir.path());
    folder.MakeFolders();
    fixtures::RecordingPlan plan;
    plan.start = CTime(2015, 1, 2, 12, 0, 0);
    plan.frames = 15;
    plan.width = 64;
    plan.height = 48;
    folder.AddRecording(plan);
    CPlayData data;
    CCardReader reader;
    CProgressJobSetup::SetupListReadFromSource(data, Descriptor(4, 0x20, 0, dir.path().c_str()), reader);
    // The list has to be loaded before a recording can be selected, because the set-up checks the
    // index against it.
    ASSERT_EQ(data.RunJob(1, 0x20), 1);
    ASSERT_EQ(data.GetNormalCount(), 1);

    // The type byte carries two values: 0x21 splits into family 0x20 and list kind 1.
    const CProgressJobSetup setup = CProgressJobSetup::SetupDataReadJob(data, 0x21, 0);
    EXPECT_EQ(setup.jobType, 2);
    EXPECT_EQ(setup.family, 0x20);
    EXPECT_EQ(setup.title.ToUtf8(), "データ読み込み");
    EXPECT_EQ(setup.message.ToUtf8(), "バックアップファイル解析中・・・");
    EXPECT_EQ(data.GetListKind(), 1);
    EXPECT_EQ(data.GetSelectedIndex(), 0);
    // With one recording, index 1 is the first one out of range. 0x11 asks for the list of family
    // 0x10, which was not loaded, so even index 0 throws.
    EXPECT_THROW(CProgressJobSetup::SetupDataReadJob(data, 0x21, 1), CIndexError);
    EXPECT_THROW(CProgressJobSetup::SetupDataReadJob(data, 0x11, 0), CIndexError);
}

// The return value tells whether the source is the card itself: kind 1, or kind 4 with the card
// flag set. Backup images and plain folders answer false.
TEST(ProgressJobSetup, PrepareDataSetReadsOnlyTheCardItself) {
    fixtures::TempDir dir;
    fixtures::CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    // Differs from the descriptor's extra channel count of 1, so the channel count of 2 expected
    // below must come from the card.
    options.subBlocks = 2;
    options.normalSectors = 1200;
    options.eventSectors = 800;
    options.logSectors = 256;
    fixtures::CardImage card(dir.file("card.img"), options);
    card.Write();

    CPlayData data;
    CCardReader reader;
    CProgressJobSetup setup;
    // On false the setup is still filled, with a step count equal to the descriptor's total of 7,
    // while the data set keeps family 0.
    EXPECT_FALSE(CProgressJobSetup::PrepareDataSetFromSource(data, Descriptor(2, 0x10, 0, dir.path().c_str()),
                                                             reader, setup));
    EXPECT_EQ(setup.family, 0x10);
    EXPECT_EQ(setup.stepCount, 7);
    EXPECT_EQ(data.GetFamily(), 0);
    EXPECT_FALSE(CProgressJobSetup::PrepareDataSetFromSource(data, Descriptor(4, 0x20, 0, dir.path().c_str()),
                                                             reader, setup));

    ASSERT_TRUE(CProgressJobSetup::PrepareDataSetFromSource(data, Descriptor(1, 0x10, 0, card.path().c_str()),
                                                            reader, setup));
    EXPECT_EQ(data.GetModel(), 45);
    EXPECT_EQ(data.GetChannelCount(), 2);
    BYTE id = 0;
    DWORD normal = 0;
    DWORD event = 0;
    DWORD log = 0;
    data.GetFormatCounters(id, normal, event, log);
    EXPECT_EQ(id, options.formatId);
    EXPECT_EQ(normal, options.normalPassCounter);
    EXPECT_EQ(event, options.eventPassCounter);
    EXPECT_EQ(log, options.logPassCounter);

    // A file that holds no card: the model becomes unknown.
    const std::string junk = dir.file("junk.img");
    fixtures::CreateSparseImage(junk, 2048);
    // Still true, because the result speaks of the kind of source and not of what was found on it.
    // The -1 must replace the 45 left in the same data set by the card before.
    EXPECT_TRUE(CProgressJobSetup::PrepareDataSetFromSource(data, Descriptor(1, 0x10, 0, junk.c_str()),
                                                            reader, setup));
    EXPECT_EQ(data.GetModel(), -1);

    // A file-layout card: its model is detected from its folders.
    fixtures::FileCardFolder folder(dir.file("files"));
    folder.MakeFolders();
    folder.WriteSetIni(13);
    // Same kind and family as the refused folder above; only the card flag is now 1. Model 13 is
    // the number written by WriteSetIni.
    ASSERT_TRUE(CProgressJobSetup::PrepareDataSetFromSource(
        data, Descriptor(4, 0x20, 1, folder.root().c_str()), reader, setup));
    EXPECT_EQ(data.GetModel(), 13);
    EXPECT_TRUE(data.IsSourceCard());
}

} // namespace
