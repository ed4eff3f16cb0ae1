/*
 * Gives the control tests an owner window that records messages and a way to send mouse input
 * without a real mouse. The window's message map leads each listed message to a handler that
 * appends it to one list, in order of arrival, and reading that list first runs the event loop so
 * posted messages are included. Press, move and release all build their event through one function
 * that delivers it before returning. The Qt application is registered as a global test environment
 * during static initialisation, before any test runs.
 */
#include "tests/views/views_test_support.h"

#include "platform/core/app_messages.h"
#include "tests/fixtures/qt_test_environment.h"

#include <QApplication>
#include <QDir>

namespace views_test {

namespace {

// The Qt application every test of this folder runs in.
const ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new fixtures::QtTestEnvironment("test_views"));

} // namespace

// Only messages listed here are recorded; a new one needs an entry and a handler, or a test will
// not see it.
BEGIN_MESSAGE_MAP(OwnerWindow, CDialog)
ON_MESSAGE(kMsgSliderButton, &OwnerWindow::OnSliderButton)
ON_MESSAGE(kMsgVolumeSlider, &OwnerWindow::OnVolumeSlider)
ON_MESSAGE(kMsgSliderAtEnd, &OwnerWindow::OnSliderAtEnd)
ON_MESSAGE(kMsgScheduleColumn, &OwnerWindow::OnScheduleColumn)
END_MESSAGE_MAP()

OwnerWindow::OwnerWindow() : CDialog(61001) {
    Create(61001);
}

OwnerWindow::~OwnerWindow() {
    // Done here, while the object is still an OwnerWindow and its own handlers are in place.
    DestroyWindow();
}

std::vector<Message> OwnerWindow::Received() {
    Pump();
    // A copy of everything since the last Clear; reading does not empty the list.
    return received_;
}

LRESULT OwnerWindow::OnSliderButton(WPARAM wParam, LPARAM lParam) {
    received_.push_back({kMsgSliderButton, wParam, lParam});
    return 0;
}

LRESULT OwnerWindow::OnVolumeSlider(WPARAM wParam, LPARAM lParam) {
    received_.push_back({kMsgVolumeSlider, wParam, lParam});
    return 0;
}

LRESULT OwnerWindow::OnSliderAtEnd(WPARAM wParam, LPARAM lParam) {
    received_.push_back({kMsgSliderAtEnd, wParam, lParam});
    return 0;
}

LRESULT OwnerWindow::OnScheduleColumn(WPARAM wParam, LPARAM lParam) {
    received_.push_back({kMsgScheduleColumn, wParam, lParam});
    if (onScheduleColumn) {
        onScheduleColumn(wParam, lParam);
    }
    return 0;
}

void Pump() {
    // Several rounds, so that what one round posts is served as well, but a fixed number, so a
    // widget that keeps posting cannot hold up the test.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held, Qt::MouseButton button) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QApplication::sendEvent(target, &event);
}

void Press(QWidget* target, QPoint at) {
    Mouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}

void Move(QWidget* target, QPoint at, bool leftHeld) {
    // A move has no button of its own; the held buttons alone make it a drag.
    Mouse(target, QEvent::MouseMove, at, leftHeld ? Qt::LeftButton : Qt::NoButton);
}

void Release(QWidget* target, QPoint at) {
    // The left button caused the event but is no longer among those held.
    Mouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::LeftButton);
}

void SolidBitmap(CBitmap* bitmap, int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    bitmap->Attach(image);
}

QColor PixelAt(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

void SaveShot(const QImage& image, const char* name) {
    const QByteArray folder = qgetenv("CORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // Saving does not create folders, so the path is made first.
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
    }
}

} // namespace views_test
