/*
 * Builds the card folders that the dialog tests run on and drives the dialog over them. A set.ini
 * starts as a fixed list of lines for a model, a test changes single keys, and the joined text
 * goes into a temporary folder, beside optional recordings, before the data set detects that
 * folder. Detection closes the set-up, so a test that changes files later has to detect again. The
 * dialog then runs on this data set, and the small helpers at the end read or change its controls
 * from inside the test's step.
 */
#include "tests/settings/dr_cfg_test_support.h"
#include "tests/fixtures/temp_dir.h"

#include "platform/ui/date_time_ctrl.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace dr_test {

// The "=" belongs to the comparison, so setting ACCSEN leaves ACCSENX alone. A key that exists is
// replaced where it stands, in whichever section that is, and the order of the lines is kept.
IniLines& IniLines::Set(const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value;
    for (std::string& existing : lines_) {
        if (existing.starts_with(key + "=")) {
            existing = line;
            return *this;
        }
    }
    // A new key goes in directly before [SDINFO], which makes it the last line of [SET]. Without
    // an [SDINFO] line, find gives end() and the key is appended.
    const auto info = std::find(lines_.begin(), lines_.end(), "[SDINFO]");
    lines_.insert(info, line);
    return *this;
}

// Takes out every line of the key, wherever it stands; a key that is absent changes nothing.
IniLines& IniLines::Remove(const std::string& key) {
    std::erase_if(lines_, [&](const std::string& line) { return line.starts_with(key + "="); });
    return *this;
}

std::string IniLines::Text() const {
    return CrLf(lines_);
}

// The last line gets its CR LF too, and an empty list gives an empty text.
std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

namespace {

// The lines shared by codes 5, 6 and 8, which differ here in code, version and TRGSET. The section
// headers are plain entries of the list, so IniLines::Set can look for [SDINFO] among them.
std::vector<std::string> OldLines(int code, int version, int trigger) {
    return {"[SET]",
            "RECINGMODE1=1",
            "PRERECTIME1=15",
            "POSTRECTIME1=5",
            "PRERECINT1=15",
            "POSTRECINT1=15",
            "PRESIZE1=64",
            "POSTSIZE1=64",
            "PREFIELD1=4",
            "POSTFIELD1=4",
            "RECAUDIO=1",
            "ACCSEN=4",
            "ACCSENX=2",
            "ACCSENY=2",
            "ACCSENZ=2",
            "SEN1X=03,00,00,00,00",
            "SEN1Y=03,00,00,00,00",
            "SEN1Z=03,00,00,00,00",
            "RECMOD=2",
            "BEEPRECORD=1",
            "SDFORMAT=1",
            "TRGSET=" + std::to_string(trigger),
            "EVENTRECPER=100",
            "[SDINFO]",
            "VERSIONID=" + std::to_string(version),
            "CODEID=" + std::to_string(code)};
}

// Unlike OldLines this has VIDEOQUALITY in place of the two SIZE keys, SEN3 keys in place of SEN1,
// and a fixed TRGSET.
std::vector<std::string> NewLines(int code, int version) {
    return {"[SET]",
            "RECINGMODE1=1",
            "PRERECTIME1=15",
            "POSTRECTIME1=5",
            "PRERECINT1=15",
            "POSTRECINT1=15",
            "PREFIELD1=4",
            "POSTFIELD1=4",
            "VIDEOQUALITY=3",
            "RECAUDIO=1",
            "ACCSEN=8",
            "SEN3X=05,00,00,00,00",
            "SEN3Y=05,00,00,00,00",
            "SEN3Z=05,00,00,00,00",
            "RECMOD=2",
            "GPSRECTIME=24",
            "BEEPRECORD=1",
            "SDFORMAT=1",
            "TRGSET=130",
            "PARKMODE=0",
            "PARKFPS=15",
            "[SDINFO]",
            "VERSIONID=" + std::to_string(version),
            "CODEID=" + std::to_string(code)};
}

// Binary mode keeps the CR LF pairs as given. An existing file is replaced as a whole, and its
// folder must exist already.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

} // namespace

IniLines Vt05Lines() {
    return IniLines(OldLines(5, 2, 3));
}

IniLines Vt06Lines() {
    return IniLines(OldLines(6, 1, 34));
}

IniLines Vt08Lines() {
    IniLines lines(OldLines(8, 3, 34));
    // OldLines has no such key, so this adds a line at the end of [SET].
    lines.Set("CARPULSETYPE", "2");
    return lines;
}

IniLines Vt13Lines() {
    return IniLines(NewLines(13, 0));
}

IniLines Vt14Lines() {
    return IniLines(NewLines(14, 1));
}

DrFolder::DrFolder(const IniLines& setIni, const FolderOptions& options) {
    test_progress::EnsureQtApplication();
    // The real path: mount tables name folders by it.
    root = fs::canonical(dir.path()).string() + "/card";
    // These folders exist whatever the options say, so WriteConfig can rely on config being there.
    for (const char* folder : {"ch1/normal", "ch1/event", "log", "config"}) {
        fs::create_directories(root + "/" + folder);
    }
    if (options.audioFolders) {
        fs::create_directories(root + "/audio/normal");
        fs::create_directories(root + "/audio/event");
    }
    if (!options.withoutSetIni) {
        WriteConfig("set.ini", setIni.Text());
    }
    if (options.recordings) {
        // A recording is a pair of files with the same base name, .vdx and .vdd here and .adx and
        // .add for sound. The content is a placeholder text.
        for (const char* file :
             {"ch1/normal/0000000001,2023.04.05,06.07.08.vdx",
              "ch1/normal/0000000001,2023.04.05,06.07.08.vdd", "ch1/event/0000000002,2023.04.05,06.08.00.vdx",
              "ch1/event/0000000002,2023.04.05,06.08.00.vdd", "log/0000000001.log"}) {
            WriteBytes(root + "/" + file, "recorded");
        }
        if (options.audioFolders) {
            for (const char* file : {"audio/normal/0000000001,2023.04.05,06.07.08.adx",
                                     "audio/normal/0000000001,2023.04.05,06.07.08.add",
                                     "audio/event/0000000002,2023.04.05,06.08.00.adx",
                                     "audio/event/0000000002,2023.04.05,06.08.00.add"}) {
                WriteBytes(root + "/" + file, "recorded");
            }
        }
    }
    data.SetFileSourceInfo(CString::FromUtf8(root), 0, 0, 0, 1, 0);
    Detect();
}

// A failed detection marks the test as failed but does not stop it, since EXPECT lets the code go
// on.
void DrFolder::Detect() {
    EXPECT_TRUE(data.DetectFileCard());
}

void DrFolder::WriteConfig(const std::string& name, const std::string& bytes) const {
    WriteBytes(root + "/config/" + name, bytes);
}

// A folder or a missing path gives nullopt, while an empty file gives an empty string, so a test
// can tell the two apart.
std::optional<std::string> DrFolder::Read(const std::string& relative) const {
    const std::string path = root + "/" + relative;
    if (!fs::is_regular_file(path)) {
        return std::nullopt;
    }
    return fixtures::ReadFileText(path);
}

bool DrFolder::Exists(const std::string& relative) const {
    return fs::exists(root + "/" + relative);
}

// Folders are listed with a closing slash and files as path=bytes, so an added empty folder shows
// up as well as a changed byte.
std::string DrFolder::Snapshot() const {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        entries.push_back(entry.is_directory() ? relative + "/"
                                               : relative + "=" + Read(relative).value_or(""));
    }
    // Directory iteration has no defined order; sorting makes two snapshots of the same tree
    // equal.
    std::sort(entries.begin(), entries.end());
    std::ostringstream text;
    for (const std::string& e : entries) {
        text << e << "\n";
    }
    return text.str();
}

INT_PTR RunDr(CDRCfgDLG& dlg, DrFolder& folder, const std::function<void()>& step, BYTE folderMode,
              DWORD mask) {
    dlg.SetLaunchParameters(&folder.data, 0, -1, mask, CString::FromUtf8(folder.dir.path()), folderMode,
                            nullptr, nullptr);
    // The callback has to be in place before DoModal, which does not return until the dialog has
    // ended. Other dialogs that open meanwhile, such as nested ones, are passed over without
    // running step.
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open == &dlg) {
            step();
        }
        return true;
    });
    return dlg.DoModal();
}

// The sliders' control ids follow one another, so index 2 is the control kIdcFirstSlider + 2.
CSliderCtrl& Slider(CDialog& dlg, int index) {
    auto* slider = dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(CDRCfgDLG::kIdcFirstSlider + index));
    EXPECT_NE(slider, nullptr);
    return *slider;
}

// Gives five numbers: the positions of sliders 0 to 3, then the maximum, which is read from slider
// 0 alone.
std::vector<int> Positions(CDialog& dlg) {
    std::vector<int> positions;
    for (int i = 0; i < 4; ++i) {
        positions.push_back(Slider(dlg, i).GetPos());
    }
    positions.push_back(Slider(dlg, 0).GetRangeMax());
    return positions;
}

int Selected(CDialog& dlg, int comboId) {
    return settings_test::ComboOf(dlg, comboId).GetCurSel();
}

bool Visible(CDialog& dlg, int id) {
    return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE;
}

std::string Text(CDialog& dlg, int id) {
    return test_progress::ItemText(dlg, id);
}

void SetText(CDialog& dlg, int id, const std::string& utf8) {
    dlg.SetDlgItemText(id, CString::FromUtf8(utf8));
}

// Both controls receive the same full time, so the date and the time of day come from one moment.
void SetPickers(CDialog& dlg, CTime time) {
    for (int id : {CDRCfgDLG::kIdcDate, CDRCfgDLG::kIdcTime}) {
        dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(id))->SetTime(&time);
    }
}

// modelItem is a position in the combo's list, not a model number. The choice must be made before
// the click that carries out the change.
void ChangeModel(CDialog& dlg, int modelItem) {
    settings_test::ComboOf(dlg, CDRCfgDLG::kIdcModel).SetCurSel(modelItem);
    settings_test::Click(dlg, CDRCfgDLG::kIdcModelChange);
}

} // namespace dr_test
