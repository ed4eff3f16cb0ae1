// What the main window's playback tests share: the window with a scripted recording in place of
// its own (which the script passes calls on to), a recording of the tests' card loaded into it,
// and a bounded wait that keeps the window's event loop running.
#pragma once

#include "app/pexorin_mfc_dlg.h"
#include "tests/app/scripted_playback_model.h"
#include "tests/app/test_open_support.h"

#include <functional>
#include <initializer_list>

namespace test_player {

// The scripted recording of the playback tests: frames at 30 a second, of video kind 2 (or kind),
// with or without sound.
RecordingFormat Format(DWORD frames, BYTE kind = 2, bool audio = false);

class PlayerWindow : public CPexorin_MFCDlg {
public:
    PlayerWindow();
    ScriptedPlaybackModel& Script() { return script_; }

protected:
    IPlaybackModel& PlaybackModel() override { return script_; }

private:
    ScriptedPlaybackModel script_;
};

class PlayerTest : public test_open::OpenWindowTest {
protected:
    // Runs the events of the window until done answers true; false when it never did (the wait is
    // generous and only there so that a fault ends the test instead of hanging it).
    static bool WaitUntil(const std::function<bool()>& done);
    // Opens the tests' card (three continuous recordings of 120, 2 and 60 frames), ticks the rows
    // and loads them.
    void LoadCardRecordings(CPexorin_MFCDlg& main, std::initializer_list<int> rows);
    // The same for any place.
    void LoadRecordings(CPexorin_MFCDlg& main, const std::string& place, std::initializer_list<int> rows);
    // The text of static 1031.
    static std::string SpeedLabel(const CWnd& main);
    // A key press on the control with the focus.
    static void PressKey(CWnd& target, int qtKey);
};

} // namespace test_player
