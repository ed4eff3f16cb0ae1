/*
 * Shows static controls as QLabels: the style chosen at creation becomes alignment, wrapping, fill
 * or frame, and clicks reach the parent when SS_NOTIFY is set. Pictures arrive later through
 * SetBitmap() or ShowControlPicture(). Both keep the image they showed last in the same property
 * of the label and compare against it, so whichever is called next knows what is on screen.
 */
#include "platform/ui/static_ctrl.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/window_handle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVariant>

namespace ui_detail {

namespace {

// The picture a static shows, kept beside its label.
constexpr const char* kShownImage = "corvaneShownImage";

// Reads the style from the window handle at each event, so a change of SS_NOTIFY there takes
// effect without making the widget again.
class StaticWidget : public WndWidget<QLabel> {
public:
    explicit StaticWidget(QWidget* parent) : WndWidget<QLabel>(parent) {}

protected:
    // A notifying static takes the press, as the system's do, so that its release (the click)
    // comes back to it instead of going to the window beneath.
    void mousePressEvent(QMouseEvent* event) override {
        QLabel::mousePressEvent(event);
        if ((Handle()->style & SS_NOTIFY) != 0 && event->button() == Qt::LeftButton) {
            event->accept();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // The release counts only inside the label, so pressing and dragging off before letting go
        // sends no click.
        if ((Handle()->style & SS_NOTIFY) != 0 && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint())) {
            NotifyParent(this, STN_CLICKED);
        }
    }
    // QWidget's default handling calls mousePressEvent(), which accepts the event under SS_NOTIFY.
    // The release that follows therefore comes here too, and a double click sends STN_CLICKED,
    // STN_DBLCLK and STN_CLICKED.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QLabel::mouseDoubleClickEvent(event);
        if ((Handle()->style & SS_NOTIFY) != 0 && event->button() == Qt::LeftButton) {
            NotifyParent(this, STN_DBLCLK);
        }
    }
};

} // namespace

QWidget* CreateStaticWidget(const ControlParams& params, QWidget* parent) {
    auto* label = new StaticWidget(parent);
    // Without this QLabel guesses the format and could render text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    // The type is one number within the masked bits, not a set of flags, so it is compared as a
    // whole.
    const DWORD type = params.style & SS_TYPEMASK;
    Qt::Alignment vertical = (params.style & SS_CENTERIMAGE) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
    switch (type) {
    // The centred, right and left types wrap their text; SS_SIMPLE and SS_LEFTNOWORDWRAP keep it
    // on one line.
    case SS_CENTER:
        label->setAlignment(Qt::AlignHCenter | vertical);
        label->setWordWrap(true);
        break;
    case SS_RIGHT:
        label->setAlignment(Qt::AlignRight | vertical);
        label->setWordWrap(true);
        break;
    case SS_LEFT:
        label->setAlignment(Qt::AlignLeft | vertical);
        label->setWordWrap(true);
        break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP:
        label->setAlignment(Qt::AlignLeft | vertical);
        break;
    case SS_ICON:
    case SS_BITMAP:
        label->setAlignment((params.style & SS_CENTERIMAGE) != 0 ? Qt::AlignCenter
                                                                 : Qt::AlignLeft | Qt::AlignTop);
        break;
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
        const QColor colour = type == SS_BLACKRECT  ? QColor(0, 0, 0)
                              : type == SS_GRAYRECT ? QColor(128, 128, 128)
                                                    : QColor(255, 255, 255);
        // A label does not normally fill its own background, so the palette colour would not show
        // without this.
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, colour);
        label->setPalette(palette);
        break;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
        label->setFrameShape(QFrame::Box);
        break;
    case SS_ETCHEDHORZ:
        label->setFrameShape(QFrame::HLine);
        label->setFrameShadow(QFrame::Sunken);
        break;
    case SS_ETCHEDVERT:
        label->setFrameShape(QFrame::VLine);
        label->setFrameShadow(QFrame::Sunken);
        break;
    case SS_ETCHEDFRAME:
        label->setFrameShape(QFrame::Box);
        label->setFrameShadow(QFrame::Sunken);
        break;
    default:
        break;
    }
    // Goes by the number of the type: above SS_LEFTNOWORDWRAP no text is set. The two picture
    // types get none either, as a QLabel holds either a text or a pixmap.
    if (type != SS_ICON && type != SS_BITMAP && type <= SS_LEFTNOWORDWRAP) {
        label->setText(params.text);
    }
    // Comes after the switch and so replaces a frame chosen there. With both bits set, SS_SUNKEN
    // decides the shadow.
    if ((params.style & SS_SUNKEN) != 0 || (params.style & WS_BORDER) != 0) {
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow((params.style & SS_SUNKEN) != 0 ? QFrame::Sunken : QFrame::Plain);
    }
    return label;
}

} // namespace ui_detail

BOOL CStatic::Create(const char* text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::Static, text, dwStyle, rect, pParentWnd, nID);
}

// Does nothing unless the widget is a label. A null or empty bitmap clears both the label and the
// remembered image, so that the next bitmap is set even if it equals the earlier one.
void CStatic::SetBitmap(const CBitmap* bitmap) {
    auto* label = dynamic_cast<QLabel*>(GetWidget());
    if (label == nullptr) {
        return;
    }
    if (bitmap == nullptr || !bitmap->GetSafeHandle()) {
        label->setProperty(ui_detail::kShownImage, QVariant());
        label->clear();
        return;
    }
    // The same picture again leaves the label as it is: setting it would ask for a paint, and the
    // owners draw their pictures anew while the window paints.
    const QImage& image = bitmap->GetImage();
    const QVariant shown = label->property(ui_detail::kShownImage);
    // The pixmap is tested as well because the label may have lost it, for example to a text set
    // since, while the property still holds the image. The comparison is by content, so an equal
    // picture in another bitmap also counts as the same.
    if (shown.isValid() && !label->pixmap().isNull() && shown.value<QImage>() == image) {
        return;
    }
    // QImage shares its data, so remembering it copies no pixels until one of the holders is
    // changed.
    label->setProperty(ui_detail::kShownImage, QVariant::fromValue(image));
    label->setPixmap(QPixmap::fromImage(image));
}

// Returns false when the control is null, is not a label or has no window handle, and true once
// the picture is shown, including when it already was.
bool ShowControlPicture(CWnd* control, const QImage& picture) {
    auto* label = control != nullptr ? qobject_cast<QLabel*>(control->GetWidget()) : nullptr;
    ui_detail::WindowHandle* handle = label != nullptr ? ui_detail::WindowHandle::ForWidget(label) : nullptr;
    if (handle == nullptr) {
        return false;
    }
    const QVariant shown = label->property(ui_detail::kShownImage);
    // An equal picture is skipped only while HasSurface() is false; otherwise the control is
    // invalidated and the picture set again.
    if (!handle->HasSurface() && shown.isValid() && !label->pixmap().isNull() &&
        shown.value<QImage>() == picture) {
        return true;
    }
    control->Invalidate(FALSE);
    label->setProperty(ui_detail::kShownImage, QVariant::fromValue(picture));
    label->setPixmap(QPixmap::fromImage(picture));
    return true;
}

// Takes any QLabel, not just StaticWidget, matching the casts in SetBitmap() and
// ShowControlPicture().
bool CStatic::AcceptsWidget(QWidget* widget) const {
    return dynamic_cast<QLabel*>(widget) != nullptr;
}
