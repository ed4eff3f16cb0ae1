/*
 * Stands in for both sides of a detached camera window, so tests can see what the window asks for
 * and hands back. The owner logs closings and counts picture guards, while the source serves
 * pictures from test-set buffers and reports to the owner each read made with no guard held. The
 * bench wires these objects into a real window, and pumps messages after opening and before
 * freeing it.
 */
#include "tests/views/aw_view_test_support.h"

#include "platform/core/app_messages.h"
#include "tests/views/views_test_support.h"

namespace views_test {

BOOL TestOwner::OnSeparateWindowClosed(BYTE layout, CD3DView& view, BYTE displayTypes, BYTE keptScaleMask,
                                       BYTE camera, BYTE mouseMode, int x, int y, const CRect& rect) {
    // A refusal leaves no entry in closed, so WindowBench::Close still sees the window as not
    // handed back.
    if (!takesClosingState) {
        return FALSE;
    }
    closed.push_back({layout, displayTypes, keptScaleMask, camera, mouseMode, x, y, rect, view.m_fZoom[0]});
    return TRUE;
}

bool TestOwner::TryLockPictures() {
    if (picturesHeld) {
        return false;
    }
    // locks only grows, while held drops again on unlock, so a balanced run ends with held at 0.
    ++locks;
    ++held;
    return true;
}

void TestOwner::UnlockPictures() {
    --held;
}

bool TestSource::DecodeFrame(long long i, BYTE) {
    decoded.push_back(i);
    return decodes;
}

void TestSource::CountRead() const {
    if (owner_ != nullptr && owner_->held == 0) {
        // owner_ points to const, hence the cast to bump the counter.
        const_cast<TestOwner*>(owner_)->readsUnguarded++;
    }
}

bool TestSource::MainPicture(AWViewPicture* picture) const {
    CountRead();
    if (mainBits.empty()) {
        return false;
    }
    // Rows are packed without padding: 640 pixels give a stride of 1920 bytes. The buffer must
    // hold stride times height bytes, and the picture only borrows it.
    picture->pixels = {mainBits.data(), mainSize.cx, mainSize.cy, static_cast<std::size_t>(mainSize.cx) * 3,
                       3};
    picture->width = mainSize.cx;
    picture->height = mainSize.cy;
    return true;
}

bool TestSource::SubPicture(AWViewPicture* picture) const {
    CountRead();
    if (subBits.empty()) {
        return false;
    }
    picture->pixels = {subBits.data(), subSize.cx, subSize.cy, static_cast<std::size_t>(subSize.cx) * 3, 3};
    picture->width = subSize.cx;
    picture->height = subSize.cy;
    return true;
}

bool TestSource::MainJpeg(AWViewPicture* picture) const {
    CountRead();
    if (jpeg.empty()) {
        return false;
    }
    picture->jpeg = jpeg.data();
    picture->jpegBytes = jpeg.size();
    picture->width = mainSize.cx;
    picture->height = mainSize.cy;
    return true;
}

WindowBench::WindowBench() {
    geometry.SetupMainCamera(640, 480, 0);
    geometry.SetupSubCameras(1, 640, 480, 1, 0);
}

WindowBench::~WindowBench() {
    Close();
}

CAWViewDLG& WindowBench::Open(BYTE camera, BYTE layout) {
    Close();
    window_ = std::make_unique<CAWViewDLG>(&owner);
    // closed keeps growing across openings, so the count at opening is the baseline: after one
    // recorded closing it is 1, and a size of 2 means this window has handed back its state.
    closedAtOpen_ = owner.closed.size();
    window_->Prepare(&source, &mainView, &geometry, 0, model, modelCode, layout, formatCode, &displayTypes,
                     mouseMode, &frame, Position(), rect, camera);
    window_->CreateForCamera(nullptr);
    Pump();
    return *window_;
}

void WindowBench::Close() {
    if (window_ == nullptr) {
        return;
    }
    if (owner.closed.size() == closedAtOpen_) {
        window_->SendMessage(kMsgCloseDialogs, 0, 0);
    }
    Pump();
    window_.reset();
}

CSize WindowBench::PictureSize() const {
    CRect client;
    if (window_ != nullptr && window_->Picture() != nullptr) {
        window_->Picture()->GetClientRect(&client);
    }
    return CSize(client.Width(), client.Height());
}

} // namespace views_test
