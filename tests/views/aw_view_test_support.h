// What the tests of the detached camera windows share: an owner that records what a window asks
// of it, a recording whose pictures the test sets, and a bench that prepares and opens a window
// the way the main window does.
#pragma once

#include "views/aw_view_dlg.h"
#include "views/aw_view_owner.h"
#include "views/view_geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace views_test {

// What a closing window handed back.
struct ClosedState {
    BYTE layout = 0;
    BYTE displayTypes = 0;
    BYTE keptScaleMask = 0;
    BYTE camera = 0;
    BYTE mouseMode = 0;
    int x = 0;
    int y = 0;
    CRect rect;
    float viewZoom = 0; // the handed view's first zoom value
};

class TestOwner : public IAWViewOwner {
public:
    bool PausePlayback() override {
        ++pauses;
        return true;
    }
    void OnBnClickedPlay() override { calls.push_back("play"); }
    void OnBnClickedFastForward() override { calls.push_back("fast forward"); }
    void OnBnClickedNextFrame() override { calls.push_back("next frame"); }
    void OnBnClickedReversePlay() override { calls.push_back("reverse play"); }
    void OnBnClickedPrevFrame() override { calls.push_back("previous frame"); }
    void OnBnClickedRewind() override { calls.push_back("rewind"); }
    void OnBnClickedStop() override { calls.push_back("stop"); }
    void FocusTransportButton(UINT command) override { focused.push_back(command); }
    void OnImageRotateMode() override { calls.push_back("rotate mode"); }
    void OnBnClickedNightMode() override { calls.push_back("night"); }
    bool IsNightModeOffered() const override { return nightOffered; }
    bool IsNightModeOn() const override { return nightOn; }
    BOOL OnSeparateWindowClosed(BYTE layout, CD3DView& view, BYTE displayTypes, BYTE keptScaleMask,
                                BYTE camera, BYTE mouseMode, int x, int y, const CRect& rect) override;
    void SetRangeZoomRequest() override { calls.push_back("range zoom"); }
    bool TryLockPictures() override;
    void UnlockPictures() override;

    int pauses = 0;
    std::vector<std::string> calls;
    std::vector<UINT> focused;
    bool nightOffered = false;
    bool nightOn = false;
    std::vector<ClosedState> closed;
    // FALSE: the owner does not take a closing window's state (a step held up by a stalled read).
    BOOL takesClosingState = TRUE;
    // A step holds the pictures: the guard cannot be had.
    bool picturesHeld = false;
    int locks = 0;
    int held = 0;           // guards held now
    int readsUnguarded = 0; // picture reads made without the guard (counted by TestSource)
};

class TestSource : public IAWViewSource {
public:
    explicit TestSource(const TestOwner* owner = nullptr) : owner_(owner) {}
    CSize MainFrameSize() const override { return mainSize; }
    CSize SubFrameSize() const override { return subSize; }
    int ExtraChannelCount() const override { return extraChannels; }
    BYTE VideoKind() const override { return videoKind; }
    BYTE ScaleMask() const override { return scaleMask; }
    void SetScaleMask(BYTE mask) override { scaleMask = mask; }
    bool DecodeFrame(long long i, BYTE formatCode) override;
    void TakeSubSizeFromDecoder() override { subSize = decoderSubSize; }
    bool MainPicture(AWViewPicture* picture) const override;
    bool SubPicture(AWViewPicture* picture) const override;
    bool MainJpeg(AWViewPicture* picture) const override;

    // Fills a picture of w x h 24-bit pixels by colour(x, y) as 0xRRGGBB.
    template <typename Colour> static std::vector<std::uint8_t> Paint(int w, int h, Colour colour) {
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint32_t c = colour(x, y);
                std::uint8_t* p = &bits[(static_cast<std::size_t>(y) * w + x) * 3];
                p[0] = static_cast<std::uint8_t>(c);
                p[1] = static_cast<std::uint8_t>(c >> 8);
                p[2] = static_cast<std::uint8_t>(c >> 16);
            }
        }
        return bits;
    }

    CSize mainSize{640, 480};
    CSize subSize{640, 480};
    CSize decoderSubSize{320, 240};
    int extraChannels = 1;
    BYTE videoKind = 2;
    BYTE scaleMask = 0;
    bool decodes = true;
    std::vector<long long> decoded;     // frames asked for
    std::vector<std::uint8_t> mainBits; // 24-bit pixels of mainSize, none when empty
    std::vector<std::uint8_t> subBits;  // 24-bit pixels of subSize
    std::vector<std::uint8_t> jpeg;     // the main picture as JPEG bytes

private:
    void CountRead() const;
    const TestOwner* owner_;
};

// The owner's side of one detached window: the objects Prepare points at, and the window.
class WindowBench {
public:
    WindowBench();
    ~WindowBench();

    // Prepares and opens the window of the camera (0 main, 1 sub) in the layout.
    CAWViewDLG& Open(BYTE camera = 0, BYTE layout = 13);
    // Closes a window still open and frees it, as its owner does.
    void Close();
    CAWViewDLG* window() const { return window_.get(); }
    // The picture control's client size.
    CSize PictureSize() const;

    TestOwner owner;
    TestSource source{&owner};
    CViewGeometry geometry;
    CD3DView mainView;
    int model = 31;
    DWORD modelCode = 0x5A53; // model group 0x1000
    BYTE formatCode = 0x11;
    BYTE displayTypes = 0x11;
    BYTE mouseMode = 0;
    long long frame = 0;
    // The place the owner keeps for the window: it opens there (a window only hands it back).
    int position[2] = {0, 0};
    CRect rect;
    CPoint Position() const { return CPoint(position[0], position[1]); }

private:
    std::unique_ptr<CAWViewDLG> window_;
    std::size_t closedAtOpen_ = 0;
};

} // namespace views_test
