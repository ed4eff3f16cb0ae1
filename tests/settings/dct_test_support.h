// What the tests of the person-detection, schedule and wireless-ID dialogs share: the values of a
// recorder at factory settings, a reference recording made of plain pictures, scripted steps
// through nested dialogs, and the user's clicks, choices and typing.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/prompt_service.h"
#include "settings/dct_cfg_dlg.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;
namespace fixtures {
class CardImage;
}

namespace dct_test {

// The person-detection values of a WLM-63 at factory settings, with a camera height of 200 cm.
DctDetectionValues FactoryValues();

// A JPEG picture of one colour.
std::vector<BYTE> JpegOf(int width, int height, QColor colour);
// A floor seen from above through a wide lens: rings around the centre, a vehicle at the bottom
// and, when given, a person at that point.
QImage SceneImage(int width, int height, std::optional<QPointF> person);

// A reference recording of plain pictures: frame n of the main camera is a picture of one colour
// that tells its number, the sub camera's pictures are blue.
class FakeReference : public IDctReferenceSource {
public:
    struct Log {
        int listReads = 0;
        std::vector<std::pair<BYTE, WORD>> reads;
        std::vector<WORD> fetches;
    };

    // into outlives the source (the dialog owns the source).
    explicit FakeReference(Log& into) : log(into) {}

    INT_PTR ReadRecordingLists() override;
    INT_PTR ReadRecording(BYTE listType, WORD index) override;
    std::optional<DctReferenceFrame> FetchFrame(BYTE listType, WORD frameIndex) override;

    // The colour of main-camera frame n.
    static QColor FrameColour(WORD frameIndex);

    WORD frames = 10;
    int width = 640;
    int height = 480;
    bool subCamera = false;
    bool decodes = true;
    bool withBytes = true;
    INT_PTR listResult = IDOK;
    INT_PTR readResult = IDOK;
    // Run by ReadRecordingLists before it answers (a test loads the data set's lists here).
    std::function<void()> onListRead;

private:
    Log& log;
};

// Runs the steps in turn while dialogs are open: each gets the newest open dialog and answers
// whether it is done. Start it before DoModal. A step that opens a nested dialog must post the
// command that opens it, so that the next step sees the nested dialog.
void Script(std::vector<std::function<bool(CDialog&)>> steps);

// The user's actions: a click on a button (check boxes and radio buttons change as they do), a
// choice in a drop-down list, an arrow of an up-down, and a text typed over an edit's text.
void Click(CWnd& dialog, int id);
void Choose(CWnd& dialog, int id, int index);
void Arrow(CWnd& dialog, int spinId, bool up);
void Type(CWnd& dialog, int editId, const char* text);
bool IsEnabled(CWnd& dialog, int id);
bool IsChecked(CWnd& dialog, int id);
int Selected(CWnd& dialog, int comboId);
int Number(CWnd& dialog, int editId);
// The position an up-down holds (what its buddy shows when that lies in its range).
int SpinPos(CWnd& dialog, int spinId);
// A dialog runs; act runs once it is open, then the button `end` is pressed.
INT_PTR RunDialog(CDialog& dialog, const std::function<void(CDialog&)>& act, int end = IDOK);

// The left button pressed, moved with it held and let go, straight to a widget.
void Press(QWidget* target, QPoint at);
void Drag(QWidget* target, QPoint at);
void Release(QWidget* target, QPoint at);
// A key pressed while the widget has the focus.
void Key(QWidget* target, int qtKey);

// Answers the message boxes: Yes/No questions from the list (then `otherwise`), every other box
// with OK; records what was asked.
class Answers : public IPromptPresenter {
public:
    explicit Answers(std::vector<int> yesNo = {}, int otherwise = IDYES);
    ~Answers() override;
    int Present(const PromptRequest& request) override;
    std::vector<std::string> Texts() const;

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_yesNo;
    int m_otherwise;
    std::vector<std::string> m_texts;
    IPromptPresenter* m_previous;
};

// Three normal recordings and two event recordings on the card, of cameras cameras each.
void AddThreeNormalAndTwoEventRecordings(fixtures::CardImage& card, int cameras);

// A card image of the given size holding one FAT partition from sector 63, as the formatter makes
// it, not mounted; its volume is reached through the FAT writer.
void MakeFatCard(const std::string& image, std::uint64_t sectors);

// The format block bytes that the values make on a card (the block as a card keeps it).
std::array<BYTE, 512> CardBytesOf(const DctDetectionValues& values);
// Little-endian reads of those bytes.
WORD Word(const std::array<BYTE, 512>& bytes, std::size_t at);

} // namespace dct_test
