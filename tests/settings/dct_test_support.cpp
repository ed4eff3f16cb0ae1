// The fixtures first: Qt's keyword macros would take over their field names.
#include "tests/settings/dct_test_support.h"

#include "cardformat/format_block.h"
#include "loading/card_formatter.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/spin_button_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/management_area_image.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace dct_test {

DctDetectionValues FactoryValues() {
    DctDetectionValues v;
    v.v1 = 0;
    v.v2 = 0;
    v.v3 = 7;
    // Alarms of areas A and B on: the bits the card keeps of 0x375.
    v.v4 = 0x300;
    v.v5 = 0x65ED7D55;
    v.v6 = 0x742682AB;
    v.v7 = 0x838D;
    v.v8 = 0x991F;
    v.v9 = 0x22101011;
    v.v10 = 0x22101032;
    v.v11 = 0x22101011;
    v.height = 200;
    return v;
}

// Encodes in memory. JPEG is lossy even at quality 95, so a decoded pixel is close to the colour
// given but need not equal it.
std::vector<BYTE> JpegOf(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 95);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// Paints from back to front: floor, rings, the fixed shapes, then the person, who thus covers what
// lies beneath. Sizes follow the picture's, while person is a point in pixels. The height must be
// at least 8, or the ring step would be 0.
QImage SceneImage(int width, int height, std::optional<QPointF> person) {
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient floor(QPointF(width / 2.0, height / 2.0), height * 0.75);
    floor.setColorAt(0, QColor(150, 146, 138));
    floor.setColorAt(1, QColor(40, 40, 44));
    painter.fillRect(picture.rect(), floor);
    painter.setPen(QPen(QColor(200, 190, 120), 3));
    // At a height of 480 the step is 60, giving seven rings with vertical radii from 60 to 420;
    // the outer ones are cut off by the picture's edge.
    for (int r = height / 8; r < height; r += height / 8) {
        painter.drawEllipse(QPointF(width / 2.0, height / 2.0), r * 1.1, r);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 160, 30));
    painter.drawRoundedRect(QRectF(width * 0.38, height * 0.72, width * 0.24, height * 0.3), 12, 12);
    painter.setBrush(QColor(60, 60, 64));
    painter.drawEllipse(QPointF(width * 0.3, height * 0.45), width * 0.03, width * 0.03);
    if (person) {
        // Seen from above: the shoulders in a high-visibility vest, and the helmet.
        const double size = height * 0.07;
        painter.setBrush(QColor(200, 230, 40));
        painter.drawEllipse(*person, size * 1.3, size * 0.8);
        painter.setBrush(QColor(240, 240, 245));
        painter.drawEllipse(*person, size * 0.55, size * 0.55);
    }
    // The painter must let go of the image before it is returned.
    painter.end();
    return picture;
}

// The red part tells frames apart and repeats every ten: frames 3 and 13 both get 100, and the
// highest is 220.
QColor FakeReference::FrameColour(WORD frameIndex) {
    return QColor(40 + 20 * (frameIndex % 10), 120, 60);
}

INT_PTR FakeReference::ReadRecordingLists() {
    // The count goes up before the hook runs, so the hook sees the current read included. The
    // result is taken after it, so the hook can still change what this read returns.
    ++log.listReads;
    if (onListRead) {
        onListRead();
    }
    return listResult;
}

INT_PTR FakeReference::ReadRecording(BYTE listType, WORD index) {
    // The request is logged whatever the result, so failed reads show up in the log too.
    log.reads.emplace_back(listType, index);
    return readResult;
}

// The log keeps the index asked for, while the frame carries the one delivered: with 5 frames, a
// request for 9 is logged as 9 and answered with frame 4, in frame 4's colour. The list type plays
// no part. Without withBytes the main picture has its size but no data; the sub camera's picture
// is not affected by that switch.
std::optional<DctReferenceFrame> FakeReference::FetchFrame(BYTE, WORD frameIndex) {
    log.fetches.push_back(frameIndex);
    if (!decodes) {
        return std::nullopt;
    }
    DctReferenceFrame frame;
    frame.frameCount = frames;
    frame.frameIndex = std::min<WORD>(frameIndex, static_cast<WORD>(frames - 1));
    frame.mainWidth = width;
    frame.mainHeight = height;
    frame.hasSubCamera = subCamera;
    if (withBytes) {
        frame.mainJpeg = JpegOf(width, height, FrameColour(frame.frameIndex));
    }
    if (subCamera) {
        frame.subWidth = width;
        frame.subHeight = height;
        frame.subJpeg = JpegOf(width, height, QColor(0, 0, 230));
    }
    return frame;
}

void Script(std::vector<std::function<bool(CDialog&)>> steps) {
    // The steps and the position are shared because the callback runs after this function has
    // returned, and copies of it must advance the same position.
    auto remaining = std::make_shared<std::vector<std::function<bool(CDialog&)>>>(std::move(steps));
    auto next = std::make_shared<std::size_t>(0);
    test_progress::WhileOpen([remaining, next](CDialog& open) {
        // At most one step runs per call. A step that returns false, say because its dialog is not
        // open yet, is tried again on the next call; one that returns true gives way to the next
        // step. The callback reports true once no steps are left.
        if (*next < remaining->size() && (*remaining)[*next](open)) {
            ++*next;
        }
        return *next >= remaining->size();
    });
}

// Goes through the Qt widget, so a disabled button ignores the click as it would a user's. A
// missing button fails the test and ends only this helper, not its caller.
void Click(CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    auto* button = item != nullptr ? qobject_cast<QAbstractButton*>(item->GetWidget()) : nullptr;
    ASSERT_NE(button, nullptr) << "button " << id;
    button->click();
}

void Choose(CWnd& dialog, int id, int index) {
    auto* combo = dynamic_cast<CComboBox*>(dialog.GetDlgItem(id));
    ASSERT_NE(combo, nullptr) << "combo " << id;
    combo->SetCurSel(index);
    // Setting the selection in code does not notify the dialog, so the message is sent by hand.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
}

void Arrow(CWnd& dialog, int spinId, bool up) {
    CWnd* spin = dialog.GetDlgItem(spinId);
    ASSERT_NE(spin, nullptr) << "up-down " << spinId;
    // The arrows are child tool buttons of the up-down and are told apart by the direction they
    // show, not by their order.
    for (QToolButton* arrow : spin->GetWidget()->findChildren<QToolButton*>()) {
        if (arrow->arrowType() == (up ? Qt::UpArrow : Qt::DownArrow)) {
            arrow->click();
            return;
        }
    }
    FAIL() << "no arrow on up-down " << spinId;
}

void Type(CWnd& dialog, int editId, const char* text) {
    dialog.SetDlgItemText(editId, CString::FromUtf8(text));
}

bool IsEnabled(CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    // A missing control counts as disabled.
    return item != nullptr && item->IsWindowEnabled() != FALSE;
}

bool IsChecked(CWnd& dialog, int id) {
    return dialog.IsDlgButtonChecked(id) == BST_CHECKED;
}

int Selected(CWnd& dialog, int comboId) {
    auto* combo = dynamic_cast<CComboBox*>(dialog.GetDlgItem(comboId));
    // The -2 marks a missing combo and stays distinct from the -1 of a combo with nothing
    // selected.
    return combo != nullptr ? combo->GetCurSel() : -2;
}

int Number(CWnd& dialog, int editId) {
    // Text that does not begin with a number, empty text included, reads as 0.
    return std::atoi(test_progress::ItemText(dialog, editId).c_str());
}

int SpinPos(CWnd& dialog, int spinId) {
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(spinId));
    return spin != nullptr ? spin->GetPos() : -1;
}

// Runs act once on this dialog, passing over others that open before it. With a nonzero end it
// then presses that button; with 0, act itself must see to the dialog's end, or DoModal does not
// return.
INT_PTR RunDialog(CDialog& dialog, const std::function<void(CDialog&)>& act, int end) {
    auto acted = std::make_shared<bool>(false);
    test_progress::WhileOpen([&dialog, act, end, acted](CDialog& open) {
        // The flag is set before act is called, since act may open a further dialog and bring this
        // callback round again; act then does not run twice.
        if (&open != &dialog || *acted) {
            return *acted;
        }
        *acted = true;
        act(dialog);
        if (end != 0) {
            // Posted rather than sent, so the dialog handles the button after this callback has
            // returned.
            dialog.PostMessage(WM_COMMAND, MAKEWPARAM(end, BN_CLICKED), 0);
        }
        return true;
    });
    return dialog.DoModal();
}

// The event is delivered before this returns, so a test can check its effect at once. A full
// gesture is Press, then Drag as often as needed, then Release.
void Press(QWidget* target, QPoint at) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// In a move no button has changed, so the button is NoButton, while the held left button appears
// in the button state.
void Drag(QWidget* target, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The button state describes the moment after the event, so the released button is no longer in
// it.
void Release(QWidget* target, QPoint at) {
    QMouseEvent event(QEvent::MouseButtonRelease, QPointF(at), QPointF(target->mapToGlobal(at)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The events carry a key code but no text, so they suit key handling and not typing into an edit
// field.
void Key(QWidget* target, int qtKey) {
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

Answers::Answers(std::vector<int> yesNo, int otherwise)
    : m_yesNo(std::move(yesNo)), m_otherwise(otherwise),
      m_previous(CPromptService::Get().SetPresenter(this)) {}

Answers::~Answers() {
    CPromptService::Get().SetPresenter(m_previous);
}

int Answers::Present(const PromptRequest& request) {
    std::lock_guard lock(m_mutex);
    m_texts.push_back(request.text.ToUtf8());
    // The mask strips icon and default-button bits, so a yes/no box with a warning icon still
    // counts as one. Other boxes get IDOK without using up an answer, though their text is kept.
    if ((request.type & MB_TYPEMASK) != MB_YESNO) {
        return IDOK;
    }
    if (m_yesNo.empty()) {
        return m_otherwise;
    }
    const int answer = m_yesNo.front();
    m_yesNo.erase(m_yesNo.begin());
    return answer;
}

// Returns a copy made under the lock, so the caller can read it while further boxes are being
// answered.
std::vector<std::string> Answers::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
}

void AddThreeNormalAndTwoEventRecordings(fixtures::CardImage& card, int cameras) {
    fixtures::RecordedAreaPlan plan;
    plan.frames = 3;
    plan.cameras = cameras;
    for (int i = 0; i < 3; ++i) {
        card.AddRecordedArea(plan);
    }
    // The same plan is used again, so the event recordings keep the three frames and the camera
    // count; only the kind differs.
    plan.kind = 2;
    for (int i = 0; i < 2; ++i) {
        card.AddRecordedArea(plan);
    }
}

// The image must exist before the formatter can open it. The sector count is narrowed to 32 bits,
// so it has to stay below 2^32.
void MakeFatCard(const std::string& image, std::uint64_t sectors) {
    fixtures::CreateSparseImage(image, sectors);
    CCardFormatter formatter;
    ASSERT_TRUE(formatter.Drive().OpenWritable(image));
    formatter.m_diskSectors = static_cast<DWORD>(sectors);
    formatter.m_workArea = &formatter.m_scratch;
    formatter.m_partitionNumber = 0;
    ASSERT_EQ(formatter.FormatFat(), kFormatDone);
}

std::array<BYTE, 512> CardBytesOf(const DctDetectionValues& v) {
    CFormatBlock block;
    // The last argument joins two 32-bit halves, v14 low and v15 high: 1 and 2 give
    // 0x0000000200000001. Widening comes before the shift, as shifting a 32-bit value by 32 is
    // undefined.
    block.ApplyFNPackedOptions(v.v1, v.v2, v.v4, v.v3, v.v5, v.v6, v.v7, v.v8, v.v9, v.v10, v.v11, v.v12,
                               v.v13,
                               static_cast<std::uint64_t>(v.v14) | static_cast<std::uint64_t>(v.v15) << 32);
    std::array<BYTE, 512> bytes{};
    block.Serialize(bytes, 0);
    return bytes;
}

WORD Word(const std::array<BYTE, 512>& bytes, std::size_t at) {
    // Low byte first: 0x34 followed by 0x12 gives 0x1234. The offset may be 510 at most, since two
    // bytes are read.
    return static_cast<WORD>(bytes[at] | bytes[at + 1] << 8);
}

} // namespace dct_test
