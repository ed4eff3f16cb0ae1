// What the tests of the skinned controls share: a window that owns the controls and records the
// messages they send it, mouse input sent straight to widgets, and pixel reading.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/gdi_objects.h"

#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <vector>

namespace views_test {

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator==(const Message& a, const Message& b) {
        return a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
    }
};

// A modeless window of template 61001 that records the application messages it receives.
class OwnerWindow : public CDialog {
public:
    OwnerWindow();
    ~OwnerWindow() override;

    // Messages received so far (after running the posted ones).
    std::vector<Message> Received();
    void Clear() { received_.clear(); }
    // Called with every kMsgScheduleColumn, after it was recorded.
    std::function<void(WPARAM, LPARAM)> onScheduleColumn;

protected:
    LRESULT OnSliderButton(WPARAM wParam, LPARAM lParam);
    LRESULT OnVolumeSlider(WPARAM wParam, LPARAM lParam);
    LRESULT OnSliderAtEnd(WPARAM wParam, LPARAM lParam);
    LRESULT OnScheduleColumn(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    std::vector<Message> received_;
};

// Runs what is posted to the user-interface thread.
void Pump();

// A mouse event straight to the widget; `held` are the buttons down after the event.
void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held,
           Qt::MouseButton button = Qt::NoButton);
void Press(QWidget* target, QPoint at);
void Move(QWidget* target, QPoint at, bool leftHeld);
void Release(QWidget* target, QPoint at);

// A bitmap of one colour.
void SolidBitmap(CBitmap* bitmap, int width, int height, QColor colour);
QColor PixelAt(const QImage& image, int x, int y);

// Saves the picture into CORVANE_SCREENSHOT_DIR/name when that variable is set (to look at the skin).
void SaveShot(const QImage& image, const char* name);

} // namespace views_test
