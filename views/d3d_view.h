// CD3DView: the renderer of one camera picture in one picture control. A frame (a 24-bit picture
// or JPEG bytes) is copied into a texture and drawn on the lens projection mesh of the display
// type through that type's camera; the same view renders off screen and keeps the pixels read
// back for stills, movies, printing and reports. Built on the software renderer.
//
// Display types: 1 fisheye (whole frame flat), 2 enlarged flat (de-warped), 3 panorama, 4 ring,
// 5 dome, 6 and 14 180-degree VR panorama, 7 360-degree view of the two-lens camera, 9, 10, 15
// fisheye, enlarged flat and panorama of model group 0x3000; 0, 8, 11, 12, 13 none.
//
// Every public operation takes the view's lock, so a paint and a worker's off-screen render of
// one view never run at once.
#pragma once

#include "platform/core/job_codes.h"
#include "platform/core/types.h"
#include "platform/render/render_device.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A camera picture as the views take it: top-down rows of 24-bit (blue, green, red) or 32-bit
// (blue, green, red, any) pixels.
struct FramePixels {
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    int bytesPerPixel = 3;
};

class CD3DView {
public:
    // Sizes of the vertex buffers in bytes.
    static constexpr std::size_t kFlatMeshBytes = 180000;
    static constexpr std::size_t kSphereMeshBytes = 652800;
    static constexpr std::size_t kBandMeshBytes = 196608;
    static constexpr std::size_t kPairMeshBytes = 783360;

    CD3DView();
    ~CD3DView();
    CD3DView(const CD3DView&) = delete;
    CD3DView& operator=(const CD3DView&) = delete;

    // --- device and resources (d3d_view.cpp)
    // Device on the window (its client size is the back buffer), frame resources for a w x h
    // frame, default states; true at once when the view already has a device. False for a frame
    // without width or height.
    bool CreateDevice(HWND window, int w, int h);
    bool HasDevice() const;
    // The size of frame the view's texture holds (0 without one): a larger frame is cut.
    int GetFrameTextureWidth() const;
    int GetFrameTextureHeight() const;
    bool Destroy();
    bool SetupWideProjection(int w, int h, BYTE keepCamera, BYTE model);
    bool SetupStandardProjection(int w, int h, BYTE keepCamera, BYTE model);
    bool CreateFrameResources(int w, int h);
    bool Create360Resources(int w, int h);
    bool ReleaseResources();
    bool ResetDevice(BYTE t, int w, int h);
    bool SetImageShape(float cu, float cv, float su, float sv);
    bool SetFlipState(BYTE mirror, BYTE upsideDown);
    BYTE IsMirrored() const;
    BYTE IsUpsideDown() const;
    // The device, for the owner's and the tests' reading of transforms and pixels (null without).
    const CRenderDevice* Device() const { return m_pDevice.get(); }
    // Bytes of the pixel buffer a conversion reserves: the largest picture read back, 1920 x 1920.
    static constexpr std::size_t kPixelBufferBytes = 0xE10000;
    // Threads that shade a frame (the output does not depend on it); by default the machine's
    // hardware threads, at most four.
    void SetRenderThreads(int threads);

    // --- meshes (d3d_view_mesh.cpp)
    bool BuildMesh(BYTE t);
    // The vertex buffer i (0..4), or null when it does not exist.
    const CVertexBuffer* MeshBuffer(int i) const { return m_pMesh[i].get(); }
    UINT PrimitiveCount() const { return m_nPrimitiveCount; }

    // --- cameras and picture state (d3d_view_camera.cpp)
    bool ApplyCamera(BYTE t);
    bool SetFisheyeCamera();
    bool SetFlatCamera();
    bool SetPanoramaCamera();
    bool SetDomeCamera();
    bool Set360Camera();
    bool SetVrCamera();
    bool ResetCamera();
    bool ResetView(BYTE t);
    bool Zoom(float step);
    BYTE ApplyMirror(BYTE t, BYTE modeBits);
    BYTE ApplyFlip(BYTE t, BYTE modeBits);
    BYTE ToggleUpsideDown(BYTE t);
    bool SetRoll(int degrees);
    // Turns the camera about the vertical axis by twice the eye's heading, so that a ring or dome
    // keeps facing the same way after its picture was mirrored. False for an eye on that axis.
    bool TurnAboutVertical();
    // Turns a ring, dome or 360 view over by two drags of the camera (half a turn across, then half
    // a turn up); the drag points are cleared afterwards.
    bool TurnOver(BYTE t);
    bool ResetWorld();
    BYTE GetStateBits(BYTE t) const;
    bool SetPanFromRect(int W, int H, int left, int top, int right, int bottom);
    int CopyViewStateFrom(const CD3DView& other);
    bool SwapViewState(CD3DView* other);
    bool SwapImageShape(CD3DView* other);

    // --- drawing and read-back (d3d_view_draw.cpp)
    bool DrawFrame(BYTE t, const FramePixels& frame, int w, int h);
    bool DrawFlatFrame(BYTE t, const FramePixels& frame, int w, int h);
    bool Draw360Frame(BYTE t, const FramePixels& frame, int w, int h);
    bool DrawJpegFrame(BYTE t, const std::uint8_t* bytes, std::size_t n, int w, int h);
    BYTE RenderToPixels(BYTE t, const FramePixels& frame, int w, int h);
    BYTE RenderFlatToPixels(BYTE t, const FramePixels& frame, int w, int h);
    BYTE Render360ToPixels(BYTE t, const FramePixels& frame, int w, int h);
    int GetRenderedWidth() const;
    int GetRenderedHeight() const;
    // Bytes of the last read-back (width x height x 4) and its pixels (null before the first).
    int GetRenderedByteCount() const;
    const BYTE* GetPixelBuffer() const;
    bool FreeRenderedPixels();
    // Room for the largest read-back (1920 x 1920 pixels) before a conversion renders through the
    // view: true when it was made now, false when the view had it.
    bool AllocPixelBuffer();

    // --- conversions (d3d_view_camera.cpp)
    // The VR cap as a movie shows it: with flag set on a two-lens view, the cap turned on its side
    // and moved into the picture; otherwise the view's own tilt and world again. Answers flag.
    BYTE SetExportVrTransform(BYTE flag);
    // Turns the look-at offset of the flat and fisheye cameras a quarter turn for a picture turned
    // on its side (flag set) and back (flag clear), scaled between 640 and 480. Answers flag.
    BYTE TurnLookVectorQuarter(BYTE flag);

    // Picture state read and written by the owners.
    BYTE m_bMirror = 0;
    BYTE m_bUpsideDown = 0;
    BYTE m_nLensMode = 0;
    // Pointer positions: x0, y0 the previous one, x1, y1 the current one.
    std::array<int, 4> m_drag{};
    Matrix4 m_camera;
    Vector3 m_eye{0, 0, -2};
    Vector3 m_panoramaPan{0, 0, -1};
    Vector3 m_flatPan{0, 0, -1};
    int m_nKeptViewHeight = 0;
    float m_fRingFactor = 0.95f;
    std::array<float, 4> m_fZoom{1.5f, 0.913602f, 0.913602f, 1.2f};
    Matrix4 m_vrBasis;
    Vector3 m_vrTilt{0, -0.459176f, 0.888276f};
    float m_fAspect = 2.083333f;
    // Texture centre cu, cv and texture scales su, sv.
    std::array<float, 4> m_shape{};
    float m_fRoll = 0;
    // The last off-screen render: 32-bit pixels (blue, green, red, fourth byte), top row first.
    std::vector<BYTE> m_pPixels;
    int m_nPixelBytes = 0;
    int m_nPixelWidth = 0;
    int m_nPixelHeight = 0;

private:
    void SetDefaultStates();
    void SetProjection(float fovY, float aspect, float zn, float zf);
    bool EnsureFrameResources(BYTE t, int w, int h);
    bool UploadFrame(const FramePixels& frame, int w, int h);
    void DrawBuffer(int buffer, UINT primitives);
    void SetClippedViewport(RenderViewport viewport);
    void Present();
    void ReadBack(int width, int height);
    void Draw360Passes();
    // Everything of a 360 draw up to the present.
    bool Render360Scene(const FramePixels& frame, int w, int h);
    // Rebuilds the orbit basis from the eye and sets the view transform.
    void OrbitBasisAndView();
    bool SetPanCamera(bool fisheye);

    mutable std::recursive_mutex m_lock;
    HWND m_hTargetWnd = 0;
    std::unique_ptr<CRenderDevice> m_pDevice;
    std::unique_ptr<CRenderTexture> m_pTexture;
    std::array<std::unique_ptr<CVertexBuffer>, 5> m_pMesh;
    int m_nThreads;
    UINT m_nPrimitiveCount = 0;
};
