// CD3DView: device, frame resources, the model-group set-ups and the image shape.
#include "views/d3d_view.h"

#include "cardformat/recorder_models.h"
#include "platform/ui/static_ctrl.h"
#include "platform/ui/wnd.h"
#include "views/d3d_view_constants.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Field of view of the device's first projection and of the group set-ups: 67.5 degrees.
constexpr float kDefaultFov = 1.1780972f;
constexpr float kWideAspect = 2.083333f;

Matrix4 VrBasisDefault() {
    Matrix4 m = MatrixIdentity();
    m.m[1][1] = -1.0f;
    return m;
}

// The client size of a window of the layer, or 0 x 0 when there is no such window.
void ClientSize(HWND window, int* width, int* height) {
    *width = *height = 0;
    if (CWnd* wnd = CWnd::FromHandle(window)) {
        RECT rect{};
        wnd->GetClientRect(&rect);
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
    }
}

// Shows presented back buffers in the window's picture control, stretched to its client area.
// Runs on the thread that owns the widgets; a present from another thread is queued there.
//
// The control keeps the picture it shows (shared, not copied), and writing into a picture still
// held elsewhere makes Qt copy it first: two pictures are kept and each present copies the back
// buffer into one that nobody else holds. While dragging, that saves a new 8 MB picture a frame
// at 1080p. The back buffer itself is never handed over: the next draw would change a picture
// the control still shows and compares with.
class WindowPresenter {
public:
    WindowPresenter(HWND window, CRenderDevice* device) : window_(window), device_(device) {}

    void operator()(const CRenderSurface& back) {
        QImage& image = FreeImage(back.Width(), back.Height());
        // In bands on the device's threads: at 1080p the copy is 8 MB, a few milliseconds on one
        // thread. The picture's memory is taken here, on this thread, and only written by the bands.
        uchar* const bits = image.bits();
        const auto stride = static_cast<std::size_t>(image.bytesPerLine());
        device_->RunRowBands(back.Height(), 64, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                std::memcpy(bits + static_cast<std::size_t>(y) * stride, back.Row(y),
                            static_cast<std::size_t>(back.Width()) * 4);
            }
        });
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return;
        }
        if (QThread::currentThread() == app->thread()) {
            Show(window_, image);
        } else {
            QMetaObject::invokeMethod(
                app, [window = window_, shown = image] { Show(window, shown); }, Qt::QueuedConnection);
        }
    }

private:
    static void Show(HWND window, const QImage& image) {
        CWnd* wnd = CWnd::FromHandle(window);
        QWidget* label = wnd != nullptr ? wnd->GetWidget() : nullptr;
        if (label == nullptr) {
            return;
        }
        // A present replaces whatever was drawn into the control, as a present over its window
        // does; the same picture again (a window's paint drawing the view anew) asks for no paint.
        const QSize size = label->size();
        ShowControlPicture(wnd, size == image.size() || size.isEmpty() ? image : image.scaled(size));
    }

    // A picture of the size that nobody else holds: one of the two kept, or a new one in place of
    // the older when the control (or a queued present) still holds both.
    QImage& FreeImage(int width, int height) {
        for (QImage& image : images_) {
            if (image.width() == width && image.height() == height && image.isDetached()) {
                return image;
            }
        }
        QImage& image = images_[next_];
        next_ = 1 - next_;
        image = QImage(width, height, QImage::Format_RGB32);
        return image;
    }

    HWND window_;
    CRenderDevice* device_;
    QImage images_[2];
    int next_ = 0;
};

} // namespace

CD3DView::CD3DView()
    : m_camera(MatrixIdentity()), m_vrBasis(MatrixIdentity()),
      m_nThreads(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u))) {}

CD3DView::~CD3DView() {
    Destroy();
}

bool CD3DView::CreateDevice(HWND window, int w, int h) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pDevice) {
        return true;
    }
    if (w <= 0 || h <= 0 || CWnd::FromHandle(window) == nullptr) {
        return false;
    }
    m_hTargetWnd = window;
    int width = 0, height = 0;
    ClientSize(window, &width, &height);
    m_pDevice = std::make_unique<CRenderDevice>(width, height);
    m_pDevice->SetThreadCount(m_nThreads);
    m_pDevice->SetPresentTarget(WindowPresenter(window, m_pDevice.get()));
    if (!CreateFrameResources(w, h)) {
        return false;
    }
    m_vrBasis = VrBasisDefault();
    m_vrTilt = kDefaultVrTilt;
    m_nLensMode = 0;
    m_fAspect = 4.0f / 3.0f;
    m_bMirror = m_bUpsideDown = 0;
    m_pDevice->SetTransform(TransformKind::View, MatrixLookAtLH({0, 0, -4}, {0, 0, 0}, {0, 1, 0}));
    SetProjection(kDefaultFov, 4.0f / 3.0f, 0.5f, 10.0f);
    return true;
}

bool CD3DView::HasDevice() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_pDevice != nullptr;
}

int CD3DView::GetFrameTextureWidth() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_pTexture ? m_pTexture->Width() : 0;
}

int CD3DView::GetFrameTextureHeight() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_pTexture ? m_pTexture->Height() : 0;
}

bool CD3DView::Destroy() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ReleaseResources();
    m_pDevice.reset();
    m_hTargetWnd = 0;
    FreeRenderedPixels();
    return true;
}

void CD3DView::SetRenderThreads(int threads) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_nThreads = threads < 1 ? 1 : threads;
    if (m_pDevice) {
        m_pDevice->SetThreadCount(m_nThreads);
    }
}

void CD3DView::SetProjection(float fovY, float aspect, float zn, float zf) {
    if (m_pDevice) {
        m_pDevice->SetTransform(TransformKind::Projection, MatrixPerspectiveFovLH(fovY, aspect, zn, zf));
    }
}

bool CD3DView::SetupWideProjection(int w, int h, BYTE keepCamera, BYTE model) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pDevice) {
        return false;
    }
    int width = 0, height = 0;
    ClientSize(m_hTargetWnd, &width, &height);
    if (width <= 0 || height <= 0) {
        // A window without a client area keeps the back buffer's shape.
        width = m_pDevice->Width();
        height = m_pDevice->Height();
    }
    m_fAspect = static_cast<float>(width) / static_cast<float>(height);
    if (keepCamera != 1) {
        m_camera = MatrixIdentity();
        m_eye = kWideEye;
    }
    SetProjection(kDefaultFov, kWideAspect, 0.5f, 10.0f);
    m_nLensMode = WideLensOf(model);
    return Create360Resources(w, h);
}

bool CD3DView::SetupStandardProjection(int w, int h, BYTE keepCamera, BYTE model) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pDevice || w <= 0 || h <= 0) {
        return false;
    }
    m_fAspect = 4.0f / 3.0f;
    if (keepCamera != 1) {
        m_vrBasis = VrBasisDefault();
        m_vrTilt = kDefaultVrTilt;
    }
    m_nLensMode = HasWideCircleFisheye(model) ? 1 : 0;
    SetProjection(kDefaultFov, 4.0f / 3.0f, 0.5f, 10.0f);
    m_pMesh[4] = std::make_unique<CVertexBuffer>(VertexLayout::PositionTexture, kPairMeshBytes);
    return true;
}

bool CD3DView::CreateFrameResources(int w, int h) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pDevice || w <= 0 || h <= 0) {
        return false;
    }
    m_pTexture = std::make_unique<CRenderTexture>(w, h);
    m_pMesh[0] = std::make_unique<CVertexBuffer>(VertexLayout::PositionTexture, kFlatMeshBytes);
    m_pMesh[1] = std::make_unique<CVertexBuffer>(VertexLayout::PositionTexture, kSphereMeshBytes);
    return true;
}

bool CD3DView::Create360Resources(int w, int h) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pDevice || w <= 0 || h <= 0) {
        return false;
    }
    m_pMesh[2] = std::make_unique<CVertexBuffer>(VertexLayout::PositionTexture, kSphereMeshBytes);
    m_pMesh[3] = std::make_unique<CVertexBuffer>(VertexLayout::PositionColourTexture, kBandMeshBytes);
    m_pMesh[4] = std::make_unique<CVertexBuffer>(VertexLayout::PositionColourTexture, kBandMeshBytes);
    return true;
}

bool CD3DView::ReleaseResources() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pDevice) {
        m_pDevice->SetTexture(nullptr);
    }
    m_pTexture.reset();
    for (auto& buffer : m_pMesh) {
        buffer.reset();
    }
    return true;
}

bool CD3DView::ResetDevice(BYTE t, int w, int h) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pDevice) {
        return false;
    }
    ReleaseResources();
    int width = 0, height = 0;
    ClientSize(m_hTargetWnd, &width, &height);
    m_pDevice->Reset(width, height);
    if (!CreateFrameResources(w, h)) {
        return false;
    }
    if (t == 7) {
        Create360Resources(w, h);
    }
    BuildMesh(t);
    ApplyCamera(t);
    return true;
}

bool CD3DView::SetImageShape(float cu, float cv, float su, float sv) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_shape = {cu, cv, su, sv};
    return true;
}

bool CD3DView::SetFlipState(BYTE mirror, BYTE upsideDown) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_bMirror = mirror;
    m_bUpsideDown = upsideDown;
    return true;
}

BYTE CD3DView::IsMirrored() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_bMirror;
}

BYTE CD3DView::IsUpsideDown() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_bUpsideDown;
}
