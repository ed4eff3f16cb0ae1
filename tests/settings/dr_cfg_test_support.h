// What the older group's settings dialog tests share: a folder in the layout of a file-layout
// card whose config files the test writes line by line (never through the set.ini model under
// test), a data set that detected it, running the dialog on it, and reading its controls.
#pragma once

#include "tests/fixtures/temp_dir.h"
#include "tests/settings/cfg_dialog_support.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "settings/dr_cfg_dlg.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dr_test {

// The lines of a set.ini, written with CR LF; Set replaces a key's line or adds it to [SET].
class IniLines {
public:
    explicit IniLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    IniLines& Set(const std::string& key, const std::string& value);
    IniLines& Remove(const std::string& key);
    const std::vector<std::string>& Lines() const { return lines_; }
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

// A set.ini of each model as the recorders write it: continuous recording at 15 frames per
// second, 640x480 high quality, event time 15,5, sensitivity at its middle.
IniLines Vt05Lines();
IniLines Vt06Lines();
IniLines Vt08Lines();
IniLines Vt13Lines();
IniLines Vt14Lines();

struct FolderOptions {
    // No set.ini at all: the loader takes such a card for VT-06 or VT-07.
    bool withoutSetIni = false;
    bool audioFolders = false;
    // One recording file in each recording folder and a log.
    bool recordings = false;
};

// A card's root folder with ch1, log and config (and audio when asked).
struct DrFolder {
    explicit DrFolder(const IniLines& setIni, const FolderOptions& options = {});

    void WriteConfig(const std::string& name, const std::string& bytes) const;
    // A file's bytes (config files by "config/<name>"); nothing when it does not exist.
    std::optional<std::string> Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    // Every file and folder under the root with its bytes, to prove that nothing changed.
    std::string Snapshot() const;
    // The data set detects the folder again (after a test changed its files).
    void Detect();

    fixtures::TempDir dir;
    std::string root;
    CPlayData data;
};

// Runs the dialog on the folder (model -1: the data set's); step acts once when it shows.
INT_PTR RunDr(CDRCfgDLG& dlg, DrFolder& folder, const std::function<void()>& step, BYTE folderMode = 0,
              DWORD mask = 0xFFFFFFFF);

CSliderCtrl& Slider(CDialog& dlg, int index);
// The four trackbar positions and the maximum they share.
std::vector<int> Positions(CDialog& dlg);
int Selected(CDialog& dlg, int comboId);
bool Visible(CDialog& dlg, int id);
std::string Text(CDialog& dlg, int id);
void SetText(CDialog& dlg, int id, const std::string& utf8);
// Sets both pickers to one local time.
void SetPickers(CDialog& dlg, CTime time);
// The model combo's choice and "機種変更を実行".
void ChangeModel(CDialog& dlg, int modelItem);
// The CR LF text of lines.
std::string CrLf(const std::vector<std::string>& lines);

// The byte-order mark that starts a UTF-8 sdid.ini.
inline const std::string kBom = "\xEF\xBB\xBF";

} // namespace dr_test
