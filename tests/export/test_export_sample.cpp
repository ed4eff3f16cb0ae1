// The bundled sample card through the still and file output paths as a user takes them: a run of
// stills of the first continuous recording, 5 s at one a second, equal to the frames' pictures
// as the engine delivers them; and every continuous recording through the file output's walk and
// ZIP step (none is long enough for a piece of the extraction), whose ZIP files unzip tests and
// whose AVI files ffprobe reads with every frame, 16-bit sound as long as the pictures, and only
// the key frames flagged.
#include "export/convert_result.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/pic_cvt_dlg.h"
#include "export/property_csv.h"
#include "export/zip_ctrl.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "playback/progress_job_setup.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>

namespace export_sample_test {

namespace fs = std::filesystem;

class ExportSample : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
        CSourceInfo info;
        ASSERT_EQ(info.ClassifySource(CString::FromUtf8(card)), 1);
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data_, info, reader_);
        ASSERT_EQ(data_.RunJob(setup.jobType, setup.family), 1);
        ASSERT_EQ(data_.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
    }
    void TearDown() override { play_tests::DrainQueue(); }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    CCardReader reader_;
    CPlayData data_;
    fixtures::TempDir out_;
};

// An H.264 access unit (Annex B) that holds an IDR slice decodes on its own.
bool HoldsIdrSlice(const avicheck::Bytes& unit) {
    for (std::size_t i = 0; i + 3 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0x1F) == 5) {
            return true;
        }
    }
    return false;
}

std::string ReadAll(const std::string& path) {
    return fixtures::ReadFileText(path);
}

TEST_F(ExportSample, AStillRunIsTheFramesPictures) {
    constexpr BYTE kType = CPlayData::kTypeRawNormal;
    ASSERT_EQ(play_tests::Open(data_, kType, 0), 1);
    ASSERT_EQ(data_.GetFrameRate(), 30);
    CPicCvtDLG dialog;
    dialog.m_nListType = kType;
    dialog.m_nScreenMode = 1;
    dialog.m_pPlayData = &data_;
    dialog.m_nCurrentFrame = 0;
    dialog.m_strSaveFolder = CString::FromUtf8(out_.path());
    dialog.m_nSelection = CPicCvtDLG::kIdcFrameRun;
    dialog.m_intervalValues = {3600};
    dialog.m_nIntervalIndex = 0;
    dialog.m_nRunSeconds = 5;
    ASSERT_EQ(dialog.ConvertToJpegFiles(), kResultDone);
    const std::vector<std::string> written = dialog.WrittenFiles();
    ASSERT_EQ(written.size(), 5u);
    for (std::size_t k = 0; k < written.size(); ++k) {
        SCOPED_TRACE(written[k]);
        const DWORD frame = static_cast<DWORD>(30 * k);
        ASSERT_EQ(data_.DecodeFrameAllCamerasForExport(frame, kType, 0), 1);
        const std::string picture(reinterpret_cast<const char*>(data_.GetFrameBitmap()->GetBytes().data()),
                                  data_.GetFrameDataSize());
        EXPECT_TRUE(ReadAll(written[k]) == picture);
        EXPECT_EQ(avicheck::Ffprobe("-v error", written[k]).err, "");
    }
}

TEST_F(ExportSample, NoContinuousRecordingMakesAPieceOfTheExtraction) {
    // The sample's recordings last 15 s each: none makes a two-minute piece of the extraction.
    std::vector<WORD> all(data_.GetNormalCount());
    std::iota(all.begin(), all.end(), WORD{0});
    data_.SetExtractSelection(all);
    data_.SetExtractWanted(50);
    ASSERT_EQ(data_.RunJob(CPlayData::kJobExtract, kFamilyRaw), 1);
    EXPECT_EQ(data_.GetExtractCount(), 0);
}

// One test a continuous recording, so that each stays short.
class ExportSampleRecording : public ExportSample, public ::testing::WithParamInterface<int> {};

TEST_P(ExportSampleRecording, BecomesAZipOfAviFilesWithSound) {
    // The recording through the export walk into its work folder, zipped as the file output does.
    constexpr BYTE kType = CPlayData::kTypeRawNormal;
    const WORD r = static_cast<WORD>(GetParam());
    ASSERT_LT(r, data_.GetNormalCount());
    ASSERT_EQ(play_tests::Open(data_, kType, r), 1);
    ASSERT_TRUE(data_.HasAudio());
    const std::string name = ExportName(data_, kType, r).ToUtf8();
    const std::string folder = out_.file(name);
    fs::create_directories(folder);
    CMovSCvtDLG dialog;
    dialog.m_nListType = kType;
    dialog.m_pPlayData = &data_;
    dialog.m_strSaveFolder = CString::FromUtf8(out_.path());
    ASSERT_EQ(dialog.WriteMovieFiles(r), kResultDone);
    const std::string zip = folder + ".zip";
    ASSERT_EQ(CZipCtrl().ZipFolder(CString::FromUtf8(folder), CString::FromUtf8(zip)),
              CZipCtrl::kZipDone);
    const fixtures::ToolRun test = fixtures::RunTool("unzip -t " + fixtures::ShellQuote(zip));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    const std::string avi = folder + "/" + name + "_main.avi";
    const avicheck::StreamsProbe probe =
        avicheck::ProbeStreams(avi, "nb_read_frames", "codec_name,sample_rate,channels");
    EXPECT_EQ(probe.err, "");
    // The sample's sound is 16-bit: the header says so, and the sound lasts as long as the
    // pictures (within a frame).
    EXPECT_EQ(probe.audio, "codec_name=pcm_s16le\nsample_rate=8000\nchannels=1\n");
    EXPECT_EQ(probe.video, "nb_read_frames=" + std::to_string(data_.GetFrameCount()) + "\n");
    // 8 kHz of 16-bit mono: 16,000 bytes a second, against 30 pictures a second (the recorder
    // writes 266 samples a frame, a little under a thirtieth of a second).
    const avicheck::AviFile file = avicheck::ReadAvi(avi);
    std::size_t soundBytes = 0;
    for (const avicheck::Chunk& chunk : file.chunks) {
        soundBytes += chunk.id == "01wb" ? chunk.data.size() : 0;
    }
    EXPECT_NEAR(static_cast<double>(soundBytes) / 16000.0, data_.GetFrameCount() / 30.0, 2.0 / 30);
    // The index flags the pictures that decode on their own, and only them.
    std::size_t keys = 0;
    for (std::size_t c = 0; c < file.chunks.size(); ++c) {
        if (file.chunks[c].id == "00dc") {
            const bool key = HoldsIdrSlice(file.chunks[c].data);
            keys += key ? 1 : 0;
            EXPECT_EQ(file.index[c].flags, key ? 16u : 0u) << "chunk " << c;
        }
    }
    EXPECT_GT(keys, 0u);
    EXPECT_LT(keys, data_.GetFrameCount());
}

INSTANTIATE_TEST_SUITE_P(TheContinuousRecordings, ExportSampleRecording,
                         ::testing::Range(0, fixtures::SampleCard::kRawNormalRecordings));

} // namespace export_sample_test
