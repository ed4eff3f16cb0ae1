// The file output: three pieces of the extraction list of a two-camera card with sound (the second
// keeps it with the first camera's units only), the third over the end of the card's ring, each
// packed into a ZIP that unzip tests, with the property CSV, an AVI file of each camera that
// ffprobe reads with every frame and the recording's sound, its key frames flagged, and the sensor
// index file of the recording's header sectors (the tag's second byte raised by one);
// a cancel in the second recording that keeps the first ZIP, leaves no work folder and opens the
// recording the window had open again; the questions before an existing work folder and ZIP; a
// recording that cannot be read passed over for the next; the progress window's steps; a
// recording whose chain of blocks points back over the ring's end, which ends there.
#include "app/progress/com_prog_dlg.h"
#include "cardformat/card_model_table.h"
#include "export/convert_result.h"
#include "export/mov_s_cvt_dlg.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/thread.h"
#include "platform/ui/list_box.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/movie_cards.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/playback/frame_decoder_support.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <span>

namespace {

namespace fs = std::filesystem;

constexpr BYTE kExtract = CPlayData::kTypeRawExtract;
constexpr std::size_t kSoundBytes = 400;
// Sectors left free at the normal ring's start for the part of a recording written after the
// ring's end.
constexpr std::uint32_t kRoomAtTheStart = 800;

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The frames whose sound each sound chunk of the file holds, in order, told by the frame-coded
// sound blocks of the fixture.
std::vector<std::vector<int>> SoundChunkFrames(const std::string& path) {
    std::vector<std::vector<int>> chunks;
    for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
        if (chunk.id != "01wb") {
            continue;
        }
        std::vector<int>& frames = chunks.emplace_back();
        for (std::size_t at = 0; at < chunk.data.size(); at += kSoundBytes) {
            const std::size_t size = std::min(kSoundBytes, chunk.data.size() - at);
            frames.push_back(fixtures::FrameOfSoundBlock(std::span(chunk.data).subspan(at, size)));
        }
    }
    return chunks;
}

// The first chunk holds the sound of rate + 1 frames, every later one of rate frames, the rest
// one last chunk.
std::vector<std::vector<int>> ExpectedSoundChunks(int frames, int rate) {
    std::vector<std::vector<int>> chunks{{}};
    for (int f = 0; f < frames; ++f) {
        if (f > rate && (f - 1) % rate == 0) {
            chunks.emplace_back();
        }
        chunks.back().push_back(f);
    }
    return chunks;
}

// A card of three two-camera recordings with sound at a frame a second, two minutes apart, whose
// extraction list holds all three, every entry ticked.
class FileOutput : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        fixtures::MovieRecordingPlan plan;
        plan.frames = 120;
        plan.cameras = 2;
        plan.frameRate = 1;
        plan.gop = 10;
        plan.soundBytes = kSoundBytes;
        // Short recordings fill the ring around the three: the first two follow room at the
        // ring's start, the third begins so near the ring's end that it goes on at the ring's
        // first sector from the middle of its frames, in the next pass, over the oldest short
        // ones (a recorder leaves no gap between its recordings).
        fixtures::CardImage& image = source_.image();
        const auto fillUpTo = [&](std::uint32_t sector) {
            while (source_.AddRecording({fixtures::RecordedAreaPlan{}}).back().lastSector < sector) {
            }
        };
        fillUpTo(image.NormalStart() + kRoomAtTheStart);
        std::vector<fixtures::RecordedAreaPlace>& places = places_;
        for (int r = 0; r < 3; ++r) {
            recordings_.push_back(fixtures::NumberedMovieRecording(plan));
            fixtures::RecordedAreaPlan area = recordings_.back()->plan;
            area.clockSecond = [r](int i) { return 1 + 240 * r + i; };
            // The second recording keeps its sound with the first camera's units only, the others
            // with every camera's.
            area.subAudio = r != 1;
            if (r == 2) {
                const std::uint32_t half = (places[0].lastSector - places[0].firstSector + 1) / 2;
                ASSERT_LT(half, kRoomAtTheStart);
                fillUpTo(image.NormalEnd() - half);
            }
            places.push_back(source_.AddRecording({area}).back());
        }
        ASSERT_TRUE(places[2].wrapped);
        ASSERT_FALSE(places[0].wrapped || places[1].wrapped);
        ASSERT_TRUE(source_.Load(data_));
        // The three among the short ones, by where they begin (the start headers or the first
        // frame).
        std::vector<WORD> chosen;
        const CUnitArray<CQLRecList>& normal = data_.GetRawCard().GetNormalList();
        for (const fixtures::RecordedAreaPlace& place : places) {
            for (int k = 0; k < normal.GetSize(); ++k) {
                const DWORD first = normal[k].GetAreas()[0].GetFirstSector();
                if (first >= place.firstSector && first <= place.frames[0].head) {
                    chosen.push_back(static_cast<WORD>(k));
                }
            }
        }
        ASSERT_EQ(chosen.size(), 3u);
        ASSERT_TRUE(normal[chosen[2]].GetAreas()[0].RunsOverRingEnd());
        data_.SetExtractSelection(chosen);
        data_.SetExtractWanted(3);
        ASSERT_EQ(data_.RunJob(CPlayData::kJobExtract, kFamilyRaw), 1);
        ASSERT_EQ(data_.GetExtractCount(), 3);
        for (WORD k = 0; k < 3; ++k) {
            data_.SetExtractEntryFlags(k, 1);
        }
    }
    void TearDown() override { play_tests::DrainQueue(); }

    static fixtures::CardImage::Options Card() {
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        options.storedModelId = FindCardModelByNumber(59)->storedId;
        options.normalSectors = 4000;
        return options;
    }

    void Prepare(CMovSCvtDLG& dialog) {
        dialog.m_nListType = kExtract;
        dialog.m_pPlayData = &data_;
        dialog.m_strSaveFolder = CString::FromUtf8(out_.path());
        dialog.m_nSelectedCount = 3;
    }

    std::string NameOf(WORD k) {
        return data_.GetEntryDeviceId(kExtract, k).ToUtf8() + "_" +
               data_.GetEntryMovieStartTime(kExtract, k).ToUtf8();
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    play_tests::RawSource source_{Card()};
    std::vector<std::unique_ptr<fixtures::MovieRecording>> recordings_;
    std::vector<fixtures::RecordedAreaPlace> places_;
    CPlayData data_;
    fixtures::TempDir out_;
};

// The index file of a recording as the card holds it: its start headers, the block of each
// camera's every frame and its end headers, in the order written, each tag's second byte raised
// by one.
std::string ExpectedIndex(const fixtures::CardImage& image, const fixtures::RecordedAreaPlace& place) {
    const auto& sectors = image.Sectors();
    std::vector<std::uint32_t> order;
    for (std::uint32_t s = place.firstSector;
         sectors.at(s).bytes[0] != 0x01 || sectors.at(s).bytes[1] != 0xD1; ++s) {
        order.push_back(s);
    }
    for (const fixtures::WrittenFrame& frame : place.frames) {
        order.push_back(frame.head);
    }
    for (std::uint32_t s = place.frames.back().tail + 1; s <= place.lastSector; ++s) {
        order.push_back(s);
    }
    std::string index;
    for (const std::uint32_t s : order) {
        fixtures::Bytes sector = sectors.at(s).bytes;
        sector[1] = static_cast<std::uint8_t>(sector[1] + 1);
        index.append(sector.begin(), sector.end());
    }
    return index;
}

// One run writes the three ZIPs; each is checked in turn (an ASSERT ends only its own check).
TEST_F(FileOutput, EachTickedRecordingBecomesAZipOfItsFiles) {
    CMovSCvtDLG dialog;
    Prepare(dialog);
    ASSERT_EQ(dialog.ExportSelectedToZip(), kResultDone);
    std::vector<std::string> zips;
    for (WORD k = 0; k < 3; ++k) {
        zips.push_back(NameOf(k) + ".zip");
    }
    std::sort(zips.begin(), zips.end());
    ASSERT_EQ(Entries(out_.path()), zips);
    const auto check = [&](WORD k) {
        SCOPED_TRACE(k);
        const std::string name = NameOf(k);
        const std::string zip = out_.file(name + ".zip");
        const fixtures::ToolRun test = fixtures::RunTool("unzip -t " + fixtures::ShellQuote(zip));
        EXPECT_EQ(test.exitCode, 0) << test.output;
        const std::string unpacked = out_.file("unpacked" + std::to_string(k));
        const fixtures::ToolRun unzip = fixtures::RunTool("unzip -q " + fixtures::ShellQuote(zip) + " -d " +
                                                          fixtures::ShellQuote(unpacked));
        ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
        std::vector<std::string> expected{name + ".csv", name + ".qdx", name + "_main.avi",
                                          name + "_sub.avi"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(unpacked), expected);
        for (const char* camera : {"_main.avi", "_sub.avi"}) {
            SCOPED_TRACE(camera);
            const std::string avi = unpacked + "/" + name + camera;
            const avicheck::StreamsProbe probe = avicheck::ProbeStreams(avi, "", "codec_name");
            EXPECT_EQ(probe.err, "");
            EXPECT_EQ(probe.audio, "codec_name=pcm_u8\n");
            // The recorder's H.264 frames unchanged.
            const fixtures::H264Clip& clip =
                camera == std::string("_main.avi") ? recordings_[k]->main : recordings_[k]->sub;
            std::vector<std::string> stored;
            for (const fixtures::Bytes& frame : clip.frames) {
                stored.push_back(movie_tests::Md5(frame));
            }
            EXPECT_EQ(movie_tests::VideoPacketMd5s(avi), stored);
            // Both files carry the recording's sound, also where only the first camera's units
            // keep it; a player reads every chunk of it.
            const std::vector<std::vector<int>> sound = ExpectedSoundChunks(120, 1);
            EXPECT_EQ(SoundChunkFrames(avi), sound);
            EXPECT_EQ(avicheck::Ffprobe("-v error -count_packets -select_streams a -show_entries "
                                        "stream=nb_read_packets -of default=nw=1",
                                        avi)
                          .out,
                      "nb_read_packets=" + std::to_string(sound.size()) + "\n");
            // Only key frames are flagged in the index, so that a player seeks onto them.
            const avicheck::AviFile file = avicheck::ReadAvi(avi);
            std::size_t picture = 0;
            for (std::size_t c = 0; c < file.chunks.size(); ++c) {
                if (file.chunks[c].id == "00dc") {
                    ASSERT_LT(picture, clip.keyFrames.size());
                    EXPECT_EQ(file.index[c].flags, clip.keyFrames[picture] ? 16u : 0u)
                        << "picture " << picture;
                    ++picture;
                }
            }
            EXPECT_EQ(picture, clip.frames.size());
        }
        // The index file: whole sectors of chunk headers and sensor blocks, tags raised by 0x100.
        std::ifstream index(unpacked + "/" + name + ".qdx", std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(index), {});
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.size() % 512, 0u);
        for (std::size_t at = 0; at < bytes.size(); at += 512) {
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
            EXPECT_EQ(byte(1), 0xD2) << at;
            EXPECT_TRUE(byte(0) == 0x01 || (byte(0) >= 0x03 && byte(0) <= 0x06)) << at;
            EXPECT_EQ(byte(2), 0xFF);
            EXPECT_EQ(byte(3), 0xFF);
        }
        EXPECT_TRUE(bytes == ExpectedIndex(source_.image(), places_[k]))
            << "index of " << bytes.size() << " bytes";
    };
    for (WORD k = 0; k < 3; ++k) {
        check(k);
    }
}

TEST_F(FileOutput, AChainPointingBackOverTheRingsEndEndsTheRecordingWhereItLeaves) {
    // After the list was made, the first frame block of the third recording after the ring's end
    // goes bad: its length names the recording's first frame before the ring's end as the next
    // unit. The walk ends there instead of going round the ring again: each camera's file holds
    // its frames up to that block, once each and in order.
    fixtures::PointChainBackOverRingEnd(source_.image(), places_[2]);
    CMovSCvtDLG dialog;
    Prepare(dialog);
    ASSERT_EQ(dialog.ExportSelectedToZip(), kResultDone);
    const std::string name = NameOf(2);
    const std::string unpacked = out_.file("unpacked");
    const fixtures::ToolRun unzip = fixtures::RunTool("unzip -q " + fixtures::ShellQuote(out_.file(name + ".zip")) +
                                                      " -d " + fixtures::ShellQuote(unpacked));
    ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
    for (const char* camera : {"_main.avi", "_sub.avi"}) {
        SCOPED_TRACE(camera);
        const fixtures::H264Clip& clip = camera == std::string("_main.avi") ? recordings_[2]->main : recordings_[2]->sub;
        const std::vector<std::string> written = movie_tests::VideoPacketMd5s(unpacked + "/" + name + camera);
        ASSERT_FALSE(written.empty());
        ASSERT_LT(written.size(), clip.frames.size());
        for (std::size_t k = 0; k < written.size(); ++k) {
            EXPECT_EQ(written[k], movie_tests::Md5(clip.frames[k])) << "picture " << k;
        }
    }
}

TEST_F(FileOutput, ACancelInTheSecondRecordingKeepsTheFirstZip) {
    ASSERT_EQ(play_tests::Open(data_, kExtract, 2), 1);
    CMovSCvtDLG dialog;
    Prepare(dialog);
    dialog.m_nPreviousEntry = 2;
    // The cancel arrives while the second recording is written, after the first ZIP.
    const std::string firstZip = NameOf(0) + ".zip";
    dialog.m_entryHook = [&](WORD entry) {
        if (entry == 1) {
            PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
        }
    };
    EXPECT_EQ(dialog.ExportSelectedToZip(), kResultCancelled);
    play_tests::DrainQueue();
    EXPECT_EQ(Entries(out_.path()), std::vector<std::string>{firstZip});
    // The recording the window had open is open again.
    EXPECT_EQ(data_.GetSelectedIndex(), 2);
    EXPECT_EQ(data_.GetFrameCount(), 120u);
}

TEST_F(FileOutput, QuestionsBeforeAnExistingWorkFolderAndZip) {
    const std::string first = NameOf(0);
    struct Case {
        const char* what;
        bool folder;
        int answer;
        std::size_t zips;
    };
    const Case cases[] = {
        {"a work folder answered No skips the recording", true, IDNO, 2},
        {"a work folder answered Yes is emptied first", true, IDYES, 3},
        {"a ZIP answered No is kept", false, IDNO, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& entry : Entries(out_.path())) {
            fs::remove_all(out_.file(entry));
        }
        fixtures::PromptScript prompts;
        if (c.folder) {
            fs::create_directories(out_.file(first));
            std::ofstream(out_.file(first + "/stale.txt")) << "old";
            prompts.Expect(out_.file(first) + "\n同じ名前の作業フォルダが存在します。\n操作を続行しますか?",
                           c.answer);
        } else {
            std::ofstream(out_.file(first + ".zip")) << "an older zip";
            prompts.Expect(out_.file(first + ".zip") + "\n同じ名前のファイルが存在します。\n置き換えますか?",
                           c.answer);
        }
        CMovSCvtDLG dialog;
        Prepare(dialog);
        EXPECT_EQ(dialog.ExportSelectedToZip(), kResultDone);
        std::size_t zips = 0;
        for (const std::string& entry : Entries(out_.path())) {
            zips += fs::path(entry).extension() == ".zip" ? 1 : 0;
        }
        EXPECT_EQ(zips, c.zips);
        if (c.folder && c.answer == IDNO) {
            EXPECT_TRUE(fs::exists(out_.file(first + "/stale.txt")));
        } else {
            EXPECT_FALSE(fs::exists(out_.file(first)));
        }
        if (!c.folder) {
            std::ifstream kept(out_.file(first + ".zip"));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an older zip");
        }
    }
}

// A work folder that cannot be made (here a file holds its name, so it cannot be emptied either)
// passes its recording over with the failure said, as for any other skipped recording: the others
// still go out, the file is left alone and the run is no success.
TEST_F(FileOutput, AWorkFolderThatCannotBeMadeIsSaidAndTheRunIsNoSuccess) {
    const std::string first = NameOf(0);
    std::ofstream(out_.file(first)) << "the user's own file";
    fixtures::PromptScript prompts;
    prompts.Expect(out_.file(first) + "\n同じ名前の作業フォルダが存在します。\n操作を続行しますか?", IDYES);
    prompts.Expect(first + "\n変換に失敗しました。", IDOK);
    CMovSCvtDLG dialog;
    Prepare(dialog);
    EXPECT_EQ(dialog.ExportSelectedToZip(), kResultFailed);
    std::vector<std::string> entries{first, NameOf(1) + ".zip", NameOf(2) + ".zip"};
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(Entries(out_.path()), entries);
    std::ifstream kept(out_.file(first));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own file");
}

// The folder field takes what the user types, as the other output dialogs' do: the ZIP goes where
// the field says, not to the folder the dialog opened with; a typed folder that does not exist is
// refused with its message.
TEST_F(FileOutput, ATypedFolderIsWhereTheZipGoes) {
    const std::string typed = out_.file("typed");
    fs::create_directories(typed);
    const struct {
        const char* what;
        std::string folder;
        std::vector<std::string> prompts;
        INT_PTR result;
    } cases[] = {
        {"an existing folder", typed, {"完了しました"}, IDOK},
        {"a folder that is not there", out_.file("gone"), {"指定したフォルダが存在していません。"}, IDCANCEL},
    };
    test_progress::EnsureQtApplication();
    data_.SetExtractEntryFlags(1, 0);
    data_.SetExtractEntryFlags(2, 0);
    const std::string zip = NameOf(0) + ".zip";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMovSCvtDLG dialog;
        Prepare(dialog);
        dialog.m_nSelectedCount = 1;
        test_progress::ScriptedPresenter prompts;
        int step = 0;
        test_progress::WhileOpen([&](CDialog& open) {
            if (&open != &dialog) {
                return false; // the progress dialog of the run
            }
            if (step++ == 0) {
                test_progress::TypeInto(open, CMovSCvtDLG::kIdcSaveFolder, c.folder);
                open.SendMessage(WM_COMMAND, MAKEWPARAM(CMovSCvtDLG::kIdcStart, BN_CLICKED), 0);
                // A run ends the dialog; a refusal leaves it open for the cancel.
                return c.result == IDOK;
            }
            open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(prompts.Texts(), c.prompts);
        EXPECT_EQ(fs::exists(typed + "/" + zip), c.result == IDOK);
        EXPECT_FALSE(fs::exists(out_.file(zip))) << "the folder the dialog opened with";
        fs::remove(typed + "/" + zip);
    }
}

// A recording whose frames the card no longer holds (its frame blocks wiped after the list was
// read) is told and passed over; the recordings after it are still exported, and the run, started
// from the dialog, ends as a failure rather than with the end message.
TEST_F(FileOutput, ARecordingThatCannotBeReadIsPassedOverForTheNext) {
    {
        std::fstream card(source_.image().path(), std::ios::in | std::ios::out | std::ios::binary);
        const std::string zeros(512, '\0');
        for (const fixtures::WrittenFrame& frame : places_[1].frames) {
            card.seekp(static_cast<std::streamoff>(frame.head) * 512);
            card.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        }
        ASSERT_TRUE(card.good());
    }
    test_progress::EnsureQtApplication();
    CMovSCvtDLG dialog;
    Prepare(dialog);
    test_progress::ScriptedPresenter prompts;
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open != &dialog) {
            return false;
        }
        open.SendMessage(WM_COMMAND, MAKEWPARAM(CMovSCvtDLG::kIdcStart, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), kResultFailed);
    play_tests::DrainQueue();
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{NameOf(1) + "\n変換に失敗しました。"});
    std::vector<std::string> zips{NameOf(0) + ".zip", NameOf(2) + ".zip"};
    std::sort(zips.begin(), zips.end());
    EXPECT_EQ(Entries(out_.path()), zips);
}

// The progress window of a run from the dialog keeps its caption and counts the recordings: the
// worker is held before each recording until the window has shown the step it stands at.
TEST_F(FileOutput, TheProgressWindowCountsTheRecordings) {
    data_.SetExtractEntryFlags(2, 0);
    test_progress::EnsureQtApplication();
    CMovSCvtDLG dialog;
    Prepare(dialog);
    dialog.m_nSelectedCount = 2;
    const std::vector<std::string> expected{"ステップ 0/2", "ステップ 1/2"};
    std::mutex mutex;
    std::condition_variable changed;
    int held = -1;
    int looks = 0;
    std::vector<std::string> seen;
    std::vector<std::string> captions;
    dialog.m_entryHook = [&](WORD entry) {
        std::unique_lock<std::mutex> lock(mutex);
        held = entry;
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return seen.size() > entry; });
        held = -1;
    };
    test_progress::ScriptedPresenter prompts;
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open != &dialog) {
            return false;
        }
        open.PostMessage(WM_COMMAND, MAKEWPARAM(CMovSCvtDLG::kIdcStart, BN_CLICKED), 0);
        return true;
    });
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open == &dialog) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (held < 0 || seen.size() > static_cast<std::size_t>(held)) {
            return false;
        }
        // The step posted before the hold may still be on its way; a window that never shows it
        // is read as it stands after a while.
        const std::string step = test_progress::ItemText(open, CComProgDLG::kIdcStep);
        if (step != expected[static_cast<std::size_t>(held)] && ++looks < 200) {
            return false;
        }
        looks = 0;
        seen.push_back(step);
        CString caption;
        open.GetWindowText(caption);
        captions.push_back(caption.ToUtf8());
        changed.notify_all();
        return seen.size() == expected.size();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(captions, std::vector<std::string>(2, "動画変換"));
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"完了しました"});
}

TEST_F(FileOutput, TheDialogListsTheTickedRecordings) {
    struct Case {
        const char* what;
        BYTE type;
        std::vector<WORD> ticked;
        bool start;
    };
    const Case cases[] = {
        {"three ticked", kExtract, {0, 1, 2}, true},
        {"none ticked: no start", kExtract, {}, false},
        {"another list: empty, start offered", CPlayData::kTypeRawNormal, {0}, true},
    };
    test_progress::EnsureQtApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (WORD k = 0; k < 3; ++k) {
            data_.SetExtractEntryFlags(
                k, std::find(c.ticked.begin(), c.ticked.end(), k) != c.ticked.end() ? 1 : 0);
        }
        CMovSCvtDLG dialog;
        Prepare(dialog);
        dialog.m_nListType = c.type;
        bool seen = false;
        test_progress::WhileOpen([&](CDialog& open) {
            if (&open != &dialog || seen) {
                return false;
            }
            seen = true;
            auto* list = dynamic_cast<CListBox*>(open.GetDlgItem(CMovSCvtDLG::kIdcList));
            const std::size_t listed = c.type == kExtract ? c.ticked.size() : 0;
            EXPECT_EQ(list != nullptr ? list->GetCount() : -1, static_cast<int>(listed));
            EXPECT_EQ(dialog.m_nSelectedCount, listed);
            for (std::size_t i = 0; list != nullptr && i < listed; ++i) {
                CString text;
                list->GetText(static_cast<int>(i), text);
                EXPECT_EQ(text.ToUtf8(), data_.GetExtractEntryCaption(c.ticked[i]).ToUtf8());
            }
            EXPECT_EQ(open.GetDlgItem(CMovSCvtDLG::kIdcStart)->IsWindowEnabled() != 0, c.start);
            if (listed == 3) {
                test_progress::SaveScreenshot(open, "file_output_dialog.png");
            }
            open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(seen);
    }
}

// A recording that begins on an even minute: its piece begins at a cut, with a start header made
// up from the first sensor block, and its ZIP still holds both cameras' movies with every frame.
TEST(FileOutputAtACut, APieceBeginningOnAnEvenMinuteKeepsBothCameras) {
    play_tests::DrainQueue();
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    fixtures::CardImage::Options options = decoder_tests::SmallCard();
    options.storedModelId = FindCardModelByNumber(59)->storedId;
    play_tests::RawSource source(options);
    fixtures::MovieRecordingPlan plan;
    plan.frames = 120;
    plan.cameras = 2;
    plan.frameRate = 1;
    plan.gop = 10;
    plan.soundBytes = kSoundBytes;
    const std::unique_ptr<fixtures::MovieRecording> recording = fixtures::NumberedMovieRecording(plan);
    fixtures::RecordedAreaPlan area = recording->plan;
    area.clockSecond = [](int i) { return i; };
    area.subAudio = true;
    source.AddRecording({area});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(data.GetRawCard().GetNormalList().GetSize(), 1);
    data.SetExtractSelection(std::vector<WORD>{0});
    data.SetExtractWanted(1);
    ASSERT_EQ(data.RunJob(CPlayData::kJobExtract, kFamilyRaw), 1);
    ASSERT_EQ(data.GetExtractCount(), 1);
    EXPECT_EQ(data.GetRawCard().GetExtractList()[0].GetFrameTotal(), 120);
    data.SetExtractEntryFlags(0, 1);

    fixtures::TempDir out;
    CMovSCvtDLG dialog;
    dialog.m_nListType = kExtract;
    dialog.m_pPlayData = &data;
    dialog.m_strSaveFolder = CString::FromUtf8(out.path());
    dialog.m_nSelectedCount = 1;
    ASSERT_EQ(dialog.ExportSelectedToZip(), kResultDone);
    const std::string name =
        data.GetEntryDeviceId(kExtract, 0).ToUtf8() + "_" + data.GetEntryMovieStartTime(kExtract, 0).ToUtf8();
    const std::string unpacked = out.file("unpacked");
    const fixtures::ToolRun unzip =
        fixtures::RunTool("unzip -q " + fixtures::ShellQuote(out.file(name + ".zip")) + " -d " +
                          fixtures::ShellQuote(unpacked));
    ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
    std::vector<std::string> expected{name + ".csv", name + ".qdx", name + "_main.avi", name + "_sub.avi"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(unpacked), expected);
    for (const char* camera : {"_main.avi", "_sub.avi"}) {
        SCOPED_TRACE(camera);
        const fixtures::H264Clip& clip =
            camera == std::string("_main.avi") ? recording->main : recording->sub;
        std::vector<std::string> stored;
        for (const fixtures::Bytes& frame : clip.frames) {
            stored.push_back(movie_tests::Md5(frame));
        }
        EXPECT_EQ(movie_tests::VideoPacketMd5s(unpacked + "/" + name + camera), stored);
    }
    play_tests::DrainQueue();
}

} // namespace
