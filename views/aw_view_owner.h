// What a detached camera window (CAWViewDLG) needs of the window that opens it and of the open
// recording. The main window implements IAWViewOwner; the recording's pictures and sizes come
// through IAWViewSource, which the owner gives the window together with its view and geometry.
// Both live here because views/ may not include the application.
#pragma once

#include "platform/core/types.h"
#include "platform/ui/ui_types.h"
#include "views/d3d_view.h"

#include <cstddef>
#include <cstdint>

// One camera's current picture as a window draws it: decoded pixels, or the JPEG bytes of a
// recording whose frames are JPEG pictures, with the size it is drawn at.
struct AWViewPicture {
    FramePixels pixels;
    const std::uint8_t* jpeg = nullptr;
    std::size_t jpegBytes = 0;
    int width = 0;
    int height = 0;
};

// The open recording as a detached window reads it.
class IAWViewSource {
public:
    virtual ~IAWViewSource() = default;

    // Picture size of the main camera, and of the first extra camera (picture slot 0); 0 x 0 when
    // the recording gives none.
    virtual CSize MainFrameSize() const = 0;
    virtual CSize SubFrameSize() const = 0;
    // Number of extra cameras of the recording.
    virtual int ExtraChannelCount() const = 0;
    // 1: the frames are JPEG pictures held as bytes; 2, 3: decoded video.
    virtual BYTE VideoKind() const = 0;
    // Bit r set: the picture of camera row r is built 640 pixels wide.
    virtual BYTE ScaleMask() const = 0;
    virtual void SetScaleMask(BYTE mask) = 0;
    // Decodes frame i of the open recording again (list type code, full width); false when no
    // picture came of it.
    virtual bool DecodeFrame(long long i, BYTE formatCode) = 0;
    // Picture slot 0 takes the decoder's second-camera frame size.
    virtual void TakeSubSizeFromDecoder() = 0;
    // The current pictures; valid while the owner's picture guard is held. False when there is none.
    virtual bool MainPicture(AWViewPicture* picture) const = 0;
    virtual bool SubPicture(AWViewPicture* picture) const = 0;
    // The main picture as JPEG bytes (recordings of JPEG frames); false otherwise.
    virtual bool MainJpeg(AWViewPicture* picture) const = 0;
};

// The window that opens detached camera windows: its playback, its commands and the hand-back of
// a closing window.
class IAWViewOwner {
public:
    virtual ~IAWViewOwner() = default;

    // Stops the frame timer and the sound and waits for a running step; nothing when not playing.
    // False when a step still runs after the owner's wait: the caller leaves the pictures alone.
    virtual bool PausePlayback() = 0;
    // The transport commands of the owner.
    virtual void OnBnClickedPlay() = 0;
    virtual void OnBnClickedFastForward() = 0;
    virtual void OnBnClickedNextFrame() = 0;
    virtual void OnBnClickedReversePlay() = 0;
    virtual void OnBnClickedPrevFrame() = 0;
    virtual void OnBnClickedRewind() = 0;
    virtual void OnBnClickedStop() = 0;
    // Gives the keyboard focus to the owner's transport button of a window command (570 to 576).
    virtual void FocusTransportButton(UINT command) = 0;
    // The owner's rotate command (mouse mode of its own pictures).
    virtual void OnImageRotateMode() = 0;
    // NIGHT (brightening) mode: toggled by the owner; whether the recording offers it and whether
    // it is on.
    virtual void OnBnClickedNightMode() = 0;
    virtual bool IsNightModeOffered() const = 0;
    virtual bool IsNightModeOn() const = 0;
    // A closing window hands back its state: the layout code, its view, the display-type byte,
    // the scale mask it kept, its camera (0 main, 1 sub), its mouse mode, its position and its
    // client rectangle. TRUE: the owner took the state, and the window is to go; its object stays
    // the owner's, to free once the window's handler that closed it has returned. FALSE: a frame
    // step held up by a stalled read kept the owner from taking it within its bound; the owner has
    // said so, and the window stays open (the user closes it again once the read has returned).
    virtual BOOL OnSeparateWindowClosed(BYTE layout, CD3DView& view, BYTE displayTypes, BYTE keptScaleMask,
                                        BYTE camera, BYTE mouseMode, int x, int y, const CRect& rect) = 0;
    // The owner's request to zoom to a dragged range.
    virtual void SetRangeZoomRequest() = 0;
    // The guard under which a window reads the current pictures (the player's step lock), so that
    // a frame step never changes them half-way through a paint. A paint waits for it no longer than
    // the owner's own paint does: false when a step held up by a stalled read keeps it; the window
    // then shows what it drew last. UnlockPictures only after a take that answered true.
    virtual bool TryLockPictures() = 0;
    virtual void UnlockPictures() = 0;
};
