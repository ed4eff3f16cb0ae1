// The log conversion: the KML files it writes for both recorder families (points by density, the
// route, both, neither; GPS or pulse speed, km/h or knots) against committed references and
// xmllint, with the points' arrow picture beside them; a failed write or close; and the dialog's Start
// checks, a whole run that opens the file in the globe application (or warns when it cannot), and a cancel
// that leaves no file.
#include "export/log_cvt_dlg.h"
#include "export/log_tracks.h"
#include "platform/core/app_messages.h"
#include "platform/ui/links.h"
#include "playback/sequence_log_track.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/golden_files.h"
#include "tests/export/log_test_sources.h"
#include "tests/export/xml_check.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/track_logs.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace {

namespace fs = std::filesystem;
using test_progress::WhileOpen;

// The high four bits of a type name its family, which is what DataOf looks at to pick the data
// set.
constexpr BYTE kRaw = CPlayData::kTypeRawLog;
constexpr BYTE kFile = CPlayData::kTypeFileLog;

// Takes every link the program opens instead of the desktop, and answers as told.
class LinkRecorder : public ILinkOpener {
public:
    // Registers itself for its own lifetime and keeps the opener it replaces, which the destructor
    // puts back. Recorders must therefore end in the reverse order of their creation.
    explicit LinkRecorder(bool answer) : answer_(answer), previous_(CLinks::SetOpener(this)) {}
    ~LinkRecorder() override { CLinks::SetOpener(previous_); }
    bool Open(const std::string& url) override {
        // The lock lets links be opened on one thread and read on another; Opened returns a copy,
        // so the caller holds nothing that a later Open could change.
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        return answer_;
    }
    std::vector<std::string> Opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    bool answer_;
    ILinkOpener* previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

// The names (times) of a document's point placemarks, in order.
std::vector<std::string> PlacemarkNames(const std::string& document) {
    static const std::string kOpen = "<Placemark><name>";
    std::vector<std::string> names;
    // The search resumes one character after the last hit, so it always moves on and ends when
    // find returns npos.
    for (std::size_t at = document.find(kOpen); at != std::string::npos; at = document.find(kOpen, at + 1)) {
        const std::size_t first = at + kOpen.size();
        // The name runs up to the next tag: in "<name>09:00:04</name>" that is the eight
        // characters before "</name>". An empty name would pass the digit test below and be listed
        // too.
        const std::string name = document.substr(first, document.find('<', first) - first);
        // Points are named by their time; the route's placemark by the drive's title.
        if (name.find_first_not_of("0123456789:") == std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// What is wrong with the icons a viewer of the KML file at path would show (empty when nothing):
// every placemark's icon must name, relatively, a picture that lies beside the file, an arrow
// whose tip (top middle) is drawn and whose corners are clear, so that the heading turns it.
std::string IconFaults(const std::string& path) {
    const std::string document = test_export::ReadFileBytes(path);
    static const std::string kOpen = "<href>";
    std::string faults;
    std::size_t icons = 0;
    for (std::size_t at = document.find(kOpen); at != std::string::npos; at = document.find(kOpen, at + 1)) {
        ++icons;
        const std::size_t first = at + kOpen.size();
        const std::string href = document.substr(first, document.find('<', first) - first);
        // A colon would mean a scheme or a drive and a leading slash an absolute path; either
        // would stop working once the file and its picture are moved together to another place.
        if (href.empty() || href.find(':') != std::string::npos || href.front() == '/') {
            faults += "not a relative name: " + href + "\n";
            continue;
        }
        // The name is resolved against the folder of the KML file, as a viewer does it. A picture
        // that is missing or cannot be decoded comes back as a null image.
        const QImage picture(QString::fromStdString((fs::path(path).parent_path() / href).string()));
        if (picture.isNull()) {
            faults += "no picture beside the file: " + href + "\n";
            continue;
        }
        const int w = picture.width();
        const int h = picture.height();
        // The tip is probed an eighth of the height down from the top, in the middle column, and
        // must be fully opaque. Of the corners, the two upper ones are probed and must be fully
        // clear.
        if (qAlpha(picture.pixel(w / 2, h / 8)) != 255 || qAlpha(picture.pixel(0, 0)) != 0 ||
            qAlpha(picture.pixel(w - 1, 0)) != 0) {
            faults += "not an upright arrow on a clear ground: " + href + "\n";
        }
    }
    // A document without icons counts as faulty, so that the loop cannot pass by finding nothing.
    // Callers therefore ask only about documents that should have points.
    if (icons == 0) {
        faults += "no icon\n";
    }
    return faults;
}

// A card with three track logs and a folder with two GPS logs, loaded into two data sets.
class LogConversion : public ::testing::Test {
protected:
    // Dialogs and pictures here rest on Qt, so the application object must exist before a test
    // makes one.
    LogConversion() { test_progress::EnsureQtApplication(); }

    void SetUp() override {
        // A message posted to the thread, such as a cancel, can outlive the run it was meant for.
        // The queue is emptied before and after each test so that none reaches the next one.
        test_export::DrainThreadQueue();
        fixtures::CardImage card(dir_.file("card.img"), test_export::SmallCard(256));
        // Three logs for three situations: ten records that all have a position, with eight pulses
        // a turn; ten with positions at 1, 2, 4, 5 and 7 and no pulse count; and four without any
        // position.
        fixtures::AddTrackLog(card, fixtures::TrackPoints(10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 8);
        fixtures::AddTrackLog(card, fixtures::TrackPoints(10, {1, 2, 4, 5, 7}));
        fixtures::AddTrackLog(card, fixtures::TrackPoints(4, {}));
        // The image must be written out before LoadSource can read it from its path.
        card.Write();
        BYTE family = 0;
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can count
        // on loaded data.
        ASSERT_EQ(test_export::LoadSource(raw_, rawReader_, card.path(), family), 1);
        ASSERT_EQ(raw_.GetLogCount(), 3);

        const std::string folderPath = dir_.file("folder");
        fs::create_directories(folderPath);
        fixtures::FileCardFolder folder(folderPath);
        folder.MakeFolders();
        folder.WriteSetIni(13);
        const CTime start(2015, 1, 2, 12, 0, 1);
        fixtures::AddTrackLog(folder, fixtures::TrackPoints(10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), start, 1);
        // The second log starts 600 seconds after the first, at 12:10:01, so its record 1 is named
        // 12:10:02 and its record 5 12:10:06.
        fixtures::AddTrackLog(folder, fixtures::TrackPoints(10, {1, 2, 4, 5, 7}), start + CTimeSpan(600), 2);
        ASSERT_EQ(test_export::LoadSource(file_, fileReader_, folderPath, family), 1);
        ASSERT_EQ(file_.GetLogCount(), 2);
        // Output gets a folder of its own, so a test can clear or walk it without touching the
        // card image or the card folder beside it.
        out_ = dir_.file("out");
        fs::create_directories(out_);
    }
    void TearDown() override { test_export::DrainThreadQueue(); }

    // Comparing the high four bits alone sends every type of the raw family to the same data set;
    // any other value gets the file-layout one.
    CPlayData& DataOf(BYTE type) { return (type & 0xF0) == kFamilyRaw ? raw_ : file_; }

    // Ticks only log index of the family's list.
    void Choose(BYTE type, WORD index) {
        CPlayData& data = DataOf(type);
        // Flags are written for every entry, not just the chosen one, because the data set is
        // shared by all cases of a test and an earlier tick would otherwise remain. An index past
        // the end leaves nothing ticked.
        for (WORD i = 0; i < data.GetLogCount(); ++i) {
            data.SetLogEntryFlags(i, i == index ? CPlayData::kEntryMarked : 0);
        }
    }

    // Members are destroyed from the last to the first: the data sets go before the readers they
    // were loaded through, and the folder that holds the card goes last of all.
    fixtures::TempDir dir_;
    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    CCardReader rawReader_;
    CCardReader fileReader_;
    CPlayData raw_;
    CPlayData file_;
    std::string out_;
};

struct DocumentCase {
    const char* golden;
    BYTE type;
    WORD log;
    int points;
    int route;
    // Writes one point in so many. At 2, the file-layout log with positions at 1, 2, 4, 5 and 7
    // takes the first, third and fifth of them: records 1, 4 and 7, named 12:10:02, 12:10:05 and
    // 12:10:08.
    int density;
    // 1 asks for the pulse speed, 0 for the GPS speed.
    BYTE speedSource;
    // 1 shows knots, 0 km/h.
    BYTE speedUnit;
    int width;
    int opacity;
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is red and 0xFF0000 blue.
    COLORREF colour;
    std::vector<std::string> placemarks; // names of the placemarks written
};

TEST_F(LogConversion, TheDocumentsOfBothFamiliesEqualTheirReferences) {
    const DocumentCase cases[] = {
        // Every record has a position: every third record by its number in both families.
        {"raw_all_points_density3.kml",
         kRaw,
         0,
         1,
         0,
         3,
         0,
         0,
         5,
         100,
         0xFF0000,
         {"09:00:00", "09:00:04", "09:00:07", "09:00:10"}},
        {"file_all_points_density3.kml",
         kFile,
         0,
         1,
         0,
         3,
         0,
         0,
         5,
         100,
         0xFF0000,
         {"12:00:01", "12:00:04", "12:00:07", "12:00:10"}},
        // Positions at records 1, 2, 4, 5 and 7: none of 0, 3, 6, 9 has one in the raw-layout
        // family; the file-layout family counts the records with a position (1 and 5).
        {"raw_some_points_density3.kml", kRaw, 1, 1, 0, 3, 0, 0, 5, 100, 0xFF0000, {}},
        {"file_some_points_density3.kml",
         kFile,
         1,
         1,
         0,
         3,
         0,
         0,
         5,
         100,
         0xFF0000,
         {"12:10:02", "12:10:06"}},
        {"raw_route.kml", kRaw, 1, 0, 1, 3, 0, 0, 10, 255, 0x0000FF, {}},
        {"raw_points_and_route.kml",
         kRaw,
         1,
         1,
         1,
         1,
         0,
         0,
         1,
         0,
         0x0000FF,
         {"09:00:02", "09:00:03", "09:00:05", "09:00:06", "09:00:08"}},
        {"raw_neither.kml", kRaw, 0, 0, 0, 3, 0, 0, 5, 100, 0x00FF00, {}},
        {"raw_route_without_positions.kml", kRaw, 2, 0, 1, 3, 0, 0, 5, 100, 0x00FF00, {}},
        // Pulse speed with the history record's eight pulses a turn, shown in knots.
        {"raw_pulse_knots.kml", kRaw, 0, 1, 0, 5, 1, 1, 5, 100, 0x123456, {"09:00:00", "09:00:06"}},
        // Neither the card nor the log's history record names pulses a turn: each pulse counts.
        {"raw_pulse_without_divisor.kml",
         kRaw,
         1,
         1,
         0,
         1,
         1,
         0,
         5,
         100,
         0x123456,
         {"09:00:02", "09:00:03", "09:00:05", "09:00:06", "09:00:08"}},
        // The file-layout logs have no pulse speed for the track.
        {"file_pulse_points_and_route.kml",
         kFile,
         1,
         1,
         1,
         2,
         1,
         0,
         3,
         200,
         0xABCDEF,
         {"12:10:02", "12:10:05", "12:10:08"}},
    };
    for (const DocumentCase& c : cases) {
        // The log must be ticked before PrepareTrack, which works from the ticked logs.
        Choose(c.type, c.log);
        CPlayData& data = DataOf(c.type);
        // The unit belongs to the data set, not to the dialog, so it is set for every case;
        // otherwise the knots of one case would carry over to the next.
        data.SetSpeedUnit(c.speedUnit);
        CLogCvtDLG dialog;
        dialog.m_nListType = c.type;
        // The dialog is given a plain pointer to the fixture's data set, which outlives it.
        dialog.m_pPlayData = &data;
        dialog.m_nSpeedSource = c.speedSource;
        dialog.PrepareTrack();
        // No window is opened here: the job's fields are filled directly, where the tests that use
        // DoModal go through the controls.
        dialog.m_bWritePoints = c.points;
        dialog.m_bWriteRoute = c.route;
        dialog.m_nJobDensity = c.density;
        dialog.m_nJobWidth = c.width;
        dialog.m_nJobOpacity = c.opacity;
        dialog.m_jobColour = c.colour;
        const std::string path = out_ + "/" + c.golden;
        dialog.m_strKmlPath = CString::FromUtf8(path);
        const BYTE result = c.type == kRaw ? dialog.WriteKmlRawFamily() : dialog.WriteKmlFileFamily();
        // Fatal, because the checks below read the file; a failed write ends the whole test, not
        // just this case.
        ASSERT_EQ(result, 1) << c.golden;
        const std::string bytes = test_export::ReadFileBytes(path);
        EXPECT_EQ(test_export::CompareWithGolden(c.golden, bytes), "");
        EXPECT_EQ(test_export::XmllintErrors(path), "") << c.golden;
        EXPECT_EQ(PlacemarkNames(bytes), c.placemarks) << c.golden;
        // IconFaults reports a document without icons, so cases that expect no points skip it.
        if (!c.placemarks.empty()) {
            EXPECT_EQ(IconFaults(path), "") << c.golden;
        }
        // Searching backwards from position 0 can match only at the very start, so the file must
        // begin with the UTF-8 byte order mark directly followed by the XML declaration.
        EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF<?xml", 0), 0u) << c.golden;
        // The first line feed must be the second half of the first CR LF pair. A lone line feed
        // before it fails, and so does a file without line breaks, since npos + 1 is 0.
        EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << c.golden;
    }
}

TEST_F(LogConversion, AWriteThatFailsAtTheCloseFailsTheJob) {
    Choose(kRaw, 0);
    CLogCvtDLG dialog;
    dialog.m_nListType = kRaw;
    dialog.m_pPlayData = &raw_;
    dialog.PrepareTrack();
    dialog.m_bWriteRoute = 1;
    // Everything fits the writer's buffer: the full disk shows only when the file is closed.
    dialog.m_strKmlPath = "/dev/full";
    fixtures::PromptScript prompts;
    // The prompt is scripted before the write, as the message comes up while the writer is still
    // running.
    prompts.Expect("保存先の空き容量が不足しています。", IDOK);
    EXPECT_EQ(dialog.WriteKmlRawFamily(), 0);
    EXPECT_EQ(prompts.Captions(), std::vector<std::string>{"ログデータ変換"});
}

TEST_F(LogConversion, LogsWithoutARecordToReadWriteNoFile) {
    Choose(kRaw, 0);
    CLogCvtDLG dialog;
    dialog.m_nListType = kRaw;
    dialog.m_pPlayData = &raw_;
    // A track over an empty list of logs has no records at all. It is handed over before
    // PrepareTrack, so the job is prepared with this track although a log is ticked.
    dialog.SetTrack(std::make_unique<CSequenceLogTrack>(raw_.GetRawCard(), std::vector<BYTE>{}));
    dialog.PrepareTrack();
    dialog.m_bWriteRoute = 1;
    const std::string path = out_ + "/empty.kml";
    dialog.m_strKmlPath = CString::FromUtf8(path);
    fixtures::PromptScript prompts;
    prompts.Expect("変換に失敗しました。", IDOK);
    EXPECT_EQ(dialog.WriteKmlRawFamily(), 0);
    // The failure must not leave an empty or half-written file behind.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(LogConversion, AFileThatCannotBeCreatedIsReportedAndNotWritten) {
    Choose(kFile, 0);
    CLogCvtDLG dialog;
    dialog.m_nListType = kFile;
    dialog.m_pPlayData = &file_;
    dialog.PrepareTrack();
    // The folder "missing" is never made, so creating a file in it fails.
    dialog.m_strKmlPath = CString::FromUtf8(out_ + "/missing/track.kml");
    fixtures::PromptScript prompts;
    prompts.Expect("変換に失敗しました。", IDOK);
    // This path returns 8, unlike the 0 that the raw-family writer gives for its failures above; a
    // caller that tests for success has to compare with 1.
    EXPECT_EQ(dialog.WriteKmlFileFamily(), 8);
    EXPECT_FALSE(dialog.IsFileWritten());
}

} // namespace

namespace {

// What a test does in the open log dialog before it presses Start.
using Arrange = std::function<void(CDialog& dialog, const std::string& out)>;

struct StartCase {
    // Also becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* what;
    Arrange arrange;
    std::vector<std::pair<const char*, int>> prompts; // texts and answers, in order
};

// Each case runs on a fresh fixture, with its own card and an empty output folder, so files put
// there by one case never meet another.
class LogDialogStart : public LogConversion, public ::testing::WithParamInterface<StartCase> {};

TEST_P(LogDialogStart, RefusesAndStaysOpen) {
    const StartCase& c = GetParam();
    Choose(kRaw, 0);
    CLogCvtDLG dialog;
    dialog.m_nListType = kRaw;
    dialog.m_pPlayData = &raw_;
    dialog.m_strSaveFolder = CString::FromUtf8(out_);
    fixtures::PromptScript prompts;
    // DoModal blocks until the dialog closes, so all answers are lined up before it.
    for (const auto& [text, answer] : c.prompts) {
        prompts.Expect(text, answer);
    }
    bool stayedOpen = false;
    int step = 0;
    // The callback sees the open dialog twice. The first time it arranges the case and presses
    // Start, and returns false to be called again. The second call finds the dialog still there
    // after the refusal and cancels it, which is what lets DoModal return.
    WhileOpen([&](CDialog& open) {
        if (step++ == 0) {
            c.arrange(open, out_);
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CLogCvtDLG::kIdcStart, BN_CLICKED), 0);
            return false;
        }
        // Comparing addresses makes sure that the log dialog itself is open, and not a progress
        // dialog from a run that should not have begun.
        stayedOpen = &open == &dialog;
        open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.what;
    EXPECT_TRUE(stayedOpen) << c.what;
    // Nothing was written into the folder but what the case put there.
    for (const auto& entry : fs::recursive_directory_iterator(out_)) {
        EXPECT_FALSE(entry.is_regular_file() && entry.path().filename() == "QL_20240517_090000.kml" &&
                     fs::file_size(entry.path()) != 3)
            << c.what << " " << entry.path();
    }
}

void SetName(CDialog& dialog, const char* name) {
    dialog.SetDlgItemText(CLogCvtDLG::kIdcFileName, CString::FromUtf8(name));
}

const StartCase kStartCases[] = {
    {"AFolderThatIsGone",
     [](CDialog& d, const std::string& out) {
         // The folder is named but never made.
         d.SetDlgItemText(CLogCvtDLG::kIdcSaveFolder, CString::FromUtf8(out + "/gone"));
     },
     {{"指定したフォルダが存在していません。", IDOK}}},
    {"AnExistingFileKeptByNo",
     [](CDialog&, const std::string& out) { std::ofstream(out + "/QL_20240517_090000.kml") << "old"; },
     {{"同じ名前のファイルが存在します。\n上書きしますか?", IDNO}}},
    {"TheOverwriteQuestionComesBeforeTheLengthCheck",
     [](CDialog& d, const std::string& out) {
         // The name with its slash and extension takes 23 bytes, so 240 + 23 = 263 is too long.
         // The file does exist, so the overwrite question comes first, and even a yes must leave
         // its three bytes alone.
         const std::string folder = fixtures::FolderOfLength(out, 240);
         std::ofstream(folder + "/QL_20240517_090000.kml") << "old";
         d.SetDlgItemText(CLogCvtDLG::kIdcSaveFolder, CString::FromUtf8(folder));
     },
     {{"同じ名前のファイルが存在します。\n上書きしますか?", IDYES}, {"ファイル名が長すぎます。", IDOK}}},
    {"APathOf255Bytes",
     [](CDialog& d, const std::string& out) {
         // 232 bytes of folder and 23 of name make exactly 255, which is already refused: the
         // limit itself does not count as allowed.
         d.SetDlgItemText(CLogCvtDLG::kIdcSaveFolder,
                          CString::FromUtf8(fixtures::FolderOfLength(out, 255 - 23)));
     },
     {{"ファイル名が長すぎます。", IDOK}}},
    {"AnEmptyName",
     [](CDialog& d, const std::string&) { SetName(d, ""); },
     {{"ファイル名を入力してください。", IDOK}}},
    {"ABackslashInTheName",
     [](CDialog& d, const std::string&) { SetName(d, "a\\b"); },
     {{"ファイル名に利用できない文字が含まれています。", IDOK}}},
    {"AStarInTheName",
     [](CDialog& d, const std::string&) { SetName(d, "a*b"); },
     {{"ファイル名に利用できない文字が含まれています。", IDOK}}},
    {"ADensityOf0",
     [](CDialog& d, const std::string&) { d.SetDlgItemText(CLogCvtDLG::kIdcDensity, "0"); },
     {{"有効な数値を入力してください。", IDOK}}},
    {"ADensityOf31",
     [](CDialog& d, const std::string&) { d.SetDlgItemText(CLogCvtDLG::kIdcDensity, "31"); },
     {{"有効な数値を入力してください。", IDOK}}},
    {"AWidthOf11",
     [](CDialog& d, const std::string&) { d.SetDlgItemText(CLogCvtDLG::kIdcWidth, "11"); },
     {{"有効な数値を入力してください。", IDOK}}},
    {"AnOpacityOf256",
     [](CDialog& d, const std::string&) { d.SetDlgItemText(CLogCvtDLG::kIdcOpacity, "256"); },
     {{"有効な数値を入力してください。", IDOK}}},
};

// The function turns each case's text into the end of its test name, such as
// RefusesAndStaysOpen/ADensityOf0, so that a failing case can be run by itself.
INSTANTIATE_TEST_SUITE_P(Cases, LogDialogStart, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.what); });

// Records of another track, with a cancel posted to the reading thread at one record.
class CancellingTrack : public ILogTrack {
public:
    // Takes ownership of the track it wraps; every call goes through to it, so the job sees the
    // real records.
    CancellingTrack(std::unique_ptr<ILogTrack> inner, DWORD at) : inner_(std::move(inner)), at_(at) {}
    BYTE Load(HWND window) override { return inner_->Load(window); }
    DWORD GetRecordCount() const override { return inner_->GetRecordCount(); }
    bool ReadRecord(DWORD index, LogTrackRecord& record) override {
        if (index == at_) {
            // Posting only queues the message. The record is still read and returned, and the
            // cancel takes effect when the job next looks at its thread's queue, as a press on the
            // button would in the middle of a run.
            PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
        }
        return inner_->ReadRecord(index, record);
    }
    CTime GetStartTime() const override { return inner_->GetStartTime(); }
    BYTE GetPulseDivisor() const override { return inner_->GetPulseDivisor(); }

private:
    std::unique_ptr<ILogTrack> inner_;
    DWORD at_;
};

struct RunCase {
    const char* what;
    // What the link opener answers. A refusal adds a warning, but the file is written all the
    // same, so the dialog still ends with IDOK.
    bool launchTaken;
    // Empty leaves the dialog to make its own track.
    std::optional<DWORD> cancelAt;
    INT_PTR result;
    std::vector<std::string> prompts;
};

TEST_F(LogConversion, StartWritesTheFileAndOpensItOrWarnsOrLeavesNothingWhenCancelled) {
    const RunCase cases[] = {
        {"opened", true, std::nullopt, IDOK, {"完了しました"}},
        {"refused", false, std::nullopt, IDOK, {"完了しました", "Google Earthを起動できませんでした。"}},
        {"cancelled", true, 5, IDCANCEL, {}},
    };
    for (const RunCase& c : cases) {
        // Start from an empty folder: the file of the case before would bring up the overwrite
        // question and would hide whether the cancelled run leaves one.
        fs::remove_all(out_);
        fs::create_directories(out_);
        Choose(kRaw, 1);
        CLogCvtDLG dialog;
        dialog.m_nListType = kRaw;
        dialog.m_pPlayData = &raw_;
        dialog.m_strSaveFolder = CString::FromUtf8(out_);
        if (c.cancelAt) {
            // MakeLogTrack works from the ticked log, so Choose has to come first. Record 5 of ten
            // puts the cancel in the middle of the reading.
            dialog.SetTrack(std::make_unique<CancellingTrack>(MakeLogTrack(raw_, kRaw), *c.cancelAt));
        }
        LinkRecorder links(c.launchTaken);
        // Answers the colour button with red at once, so that no colour window opens and waits.
        const CMFCColorButton::Chooser previous = CMFCColorButton::SetChooser(
            [](COLORREF, CWnd*) { return std::optional<COLORREF>(RGB(255, 0, 0)); });
        test_progress::ScriptedPresenter prompts;
        bool started = false;
        WhileOpen([&](CDialog& open) {
            // The run opens its progress dialog while this callback is still in use; that dialog
            // must be left alone for the run to finish.
            if (&open != &dialog || started) {
                return false; // the progress dialog of the run
            }
            // Set before the clicks, because SendMessage returns only when its message has been
            // handled, and the callback may be entered again from within Start.
            started = true;
            open.CheckDlgButton(CLogCvtDLG::kIdcPoints, BST_CHECKED);
            open.CheckDlgButton(CLogCvtDLG::kIdcRoute, BST_CHECKED);
            open.CheckDlgButton(CLogCvtDLG::kIdcLaunch, BST_CHECKED);
            open.SetDlgItemText(CLogCvtDLG::kIdcDensity, "2");
            open.SetDlgItemText(CLogCvtDLG::kIdcOpacity, "255");
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CLogCvtDLG::kIdcColour, BN_CLICKED), 0);
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CLogCvtDLG::kIdcStart, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
        // Put back before the first fatal check below, which would leave the test and with it the
        // replaced chooser in place for later tests.
        CMFCColorButton::SetChooser(previous);
        EXPECT_EQ(prompts.Texts(), c.prompts) << c.what;
        const std::string path = out_ + "/QL_20240517_090000.kml";
        if (c.result == IDOK) {
            ASSERT_TRUE(fs::exists(path)) << c.what;
            const std::string bytes = test_export::ReadFileBytes(path);
            // Opacity 255 gives FF and RGB(255, 0, 0) is 0x0000FF, so the line colour shows that
            // both controls reached the file.
            EXPECT_NE(bytes.find("<color>FF0000FF</color>"), std::string::npos) << c.what;
            // At density 2 the raw family considers records 0, 2, 4, 6 and 8. Of these only 2 and
            // 4 have a position, which gives 09:00:03 and 09:00:05.
            EXPECT_EQ(PlacemarkNames(bytes), (std::vector<std::string>{"09:00:03", "09:00:05"})) << c.what;
            // The refused case is recorded too: the opener was asked once, with the file's own
            // path, before it said no.
            EXPECT_EQ(links.Opened(), std::vector<std::string>{"file://" + path}) << c.what;
            EXPECT_EQ(test_export::XmllintErrors(path), "") << c.what;
            EXPECT_EQ(IconFaults(path), "") << c.what;
        } else {
            EXPECT_FALSE(fs::exists(path)) << c.what;
            EXPECT_TRUE(links.Opened().empty()) << c.what;
        }
    }
}

// The folder field takes what the user types, as the movie dialog's does: the file goes where
// the field says, not to the folder the dialog opened with; a typed folder that does not exist is
// refused with its message.
TEST_F(LogConversion, ATypedFolderIsWhereTheFileGoes) {
    const std::string typed = out_ + "/typed";
    fs::create_directories(typed);
    const struct {
        const char* what;
        std::string folder;
        std::vector<std::string> prompts;
        INT_PTR result;
    } cases[] = {
        {"an existing folder", typed, {"完了しました"}, IDOK},
        {"a folder that is not there", out_ + "/gone", {"指定したフォルダが存在していません。"}, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Choose(kRaw, 1);
        CLogCvtDLG dialog;
        dialog.m_nListType = kRaw;
        dialog.m_pPlayData = &raw_;
        // The dialog opens with a folder other than the typed one, so a file in the wrong place
        // would be noticed.
        dialog.m_strSaveFolder = CString::FromUtf8(out_);
        test_progress::ScriptedPresenter prompts;
        int step = 0;
        WhileOpen([&](CDialog& open) {
            if (&open != &dialog) {
                return false; // the progress dialog of the run
            }
            if (step++ == 0) {
                open.CheckDlgButton(CLogCvtDLG::kIdcPoints, BST_CHECKED);
                // Enters the folder into the open field, after the dialog has filled it from
                // m_strSaveFolder.
                test_progress::TypeInto(open, CLogCvtDLG::kIdcSaveFolder, c.folder);
                open.SendMessage(WM_COMMAND, MAKEWPARAM(CLogCvtDLG::kIdcStart, BN_CLICKED), 0);
                // A run ends the dialog; a refusal leaves it open for the cancel.
                return c.result == IDOK;
            }
            // Reached only after a refusal, when the dialog is still open; this cancel is where
            // the IDCANCEL of the second case comes from.
            open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(prompts.Texts(), c.prompts);
        EXPECT_EQ(fs::exists(typed + "/QL_20240517_090000.kml"), c.result == IDOK);
        EXPECT_FALSE(fs::exists(out_ + "/QL_20240517_090000.kml")) << "the folder the dialog opened with";
        // The second case expects no file in this folder, so the first case's file has to go.
        // Removing a file that is not there is no error.
        fs::remove(typed + "/QL_20240517_090000.kml");
    }
}

} // namespace

namespace {

// The fatal checks need a function that returns void, so the caller supplies the reader and the
// data set to be filled. The check on the count comes before the flag is set, since entry 0 exists
// only if a log was found.
void LoadWithFirstLogTicked(CPlayData& data, CCardReader& reader, const std::string& place) {
    BYTE family = 0;
    ASSERT_EQ(test_export::LoadSource(data, reader, place, family), 1) << place;
    ASSERT_GE(data.GetLogCount(), 1) << place;
    data.SetLogEntryFlags(0, CPlayData::kEntryMarked);
}

// The bundled sample card's drive, from its raw-layout history and from its file-layout GPS log,
// converted with points and route: well-formed KML with a placemark every ten records.
TEST(SampleLogConversion, TheSampleDriveBecomesATrackInBothFamilies) {
    test_progress::EnsureQtApplication();
    fixtures::TempDir dir;
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    const std::string sample = fixtures::SampleCardFolder();
    struct Case {
        const char* what;
        std::string place;
        BYTE type;
    };
    for (const Case& c :
         {Case{"raw-layout history", sample + "/" + fixtures::SampleCard::kRawImage, kRaw},
          Case{"file-layout GPS log", sample + "/" + fixtures::SampleCard::kFileFolder, kFile}}) {
        // Declared before the data set, so that the reader is destroyed after the data loaded
        // through it.
        CCardReader reader;
        CPlayData data;
        LoadWithFirstLogTicked(data, reader, c.place);
        CLogCvtDLG dialog;
        dialog.m_nListType = c.type;
        dialog.m_pPlayData = &data;
        dialog.PrepareTrack();
        // PrepareTrack also proposes the file name, made from the start of the drive: 17 May 2024,
        // 09:00:00. Both families must arrive at the same one.
        EXPECT_EQ(dialog.m_strFileName.ToUtf8(), "QL_20240517_090000") << c.what;
        // The density is left at the dialog's own default, which the count of placemarks below
        // relies on.
        dialog.m_bWritePoints = 1;
        dialog.m_bWriteRoute = 1;
        const std::string path = dir.file(std::string(c.what) + ".kml");
        dialog.m_strKmlPath = CString::FromUtf8(path);
        ASSERT_EQ(c.type == kRaw ? dialog.WriteKmlRawFamily() : dialog.WriteKmlFileFamily(), 1) << c.what;
        EXPECT_EQ(test_export::XmllintErrors(path), "") << c.what;
        const std::vector<std::string> names = PlacemarkNames(test_export::ReadFileBytes(path));
        // One placemark in ten records, at one record a second, gives at least a tenth of the
        // drive's seconds.
        EXPECT_GE(names.size(), static_cast<std::size_t>(fixtures::SampleCard::kLogSeconds / 10)) << c.what;
        EXPECT_EQ(names.front(), "09:00:00") << c.what;
    }
}

// The dialog as it opens on the sample card's history, for the pictures of the documentation.
TEST(SampleLogConversion, TheDialogShowsItsNameAndFolder) {
    test_progress::EnsureQtApplication();
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    CCardReader reader;
    CPlayData data;
    LoadWithFirstLogTicked(data, reader,
                           fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage);
    fixtures::TempDir dir;
    CLogCvtDLG dialog;
    dialog.m_nListType = kRaw;
    dialog.m_pPlayData = &data;
    dialog.m_strSaveFolder = CString::FromUtf8(dir.path());
    std::string name;
    std::string folder;
    // The controls exist only while the dialog is open, so their texts are copied out here and
    // compared after DoModal has returned.
    WhileOpen([&](CDialog& open) {
        name = test_progress::ItemText(open, CLogCvtDLG::kIdcFileName);
        folder = test_progress::ItemText(open, CLogCvtDLG::kIdcSaveFolder);
        // Ticked for the picture's sake; the cancel below ends the dialog without a run.
        open.CheckDlgButton(CLogCvtDLG::kIdcPoints, BST_CHECKED);
        open.CheckDlgButton(CLogCvtDLG::kIdcRoute, BST_CHECKED);
        test_progress::SaveScreenshot(open, "log_conversion_dialog.png");
        open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(name, "QL_20240517_090000");
    EXPECT_EQ(folder, dir.path());
}

} // namespace
