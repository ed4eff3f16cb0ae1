// Skinned push buttons: owner-drawn buttons that show one of the images their owner gave them
// (normal, hover, pressed, disabled, and a selected or "on" image) by the button's state and the
// mouse. CImagePlayButton is a transport button, CImageTab a button with a selected state,
// CImageCheckButton a button that stays on or off, and CImageColumn a cell of a schedule grid
// that the mouse paints on and off. The images belong to the owner and must outlive the button.
#pragma once

#include "platform/ui/button.h"
#include "platform/ui/gdi_objects.h"

class CImageButton : public CButton {
public:
    CImageButton();
    ~CImageButton() override;

    // Stores the four images (any may be null: that state then draws nothing); returns TRUE.
    BOOL SetImages(const CBitmap* normal, const CBitmap* pressed, const CBitmap* hover,
                   const CBitmap* disabled);

    // Draws the image that the request's action and state and the mouse choose, keyed on the
    // button-face colour over the request's context.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    // While the mouse is over the button it holds the hover; leaving with the left button up
    // gives it back.
    bool IsHovering() const { return m_bHover != 0; }

protected:
    // The image for the request; `inside`: the cursor lies in the client rectangle.
    virtual const CBitmap* ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const;
    // Draws the image 1:1 from its top-left corner over the rectangle, keyed on the button face.
    static void DrawImage(CDC* pDC, const RECT& rect, const CBitmap* image);
    // Whether the cursor now lies in the client rectangle.
    bool IsCursorInside() const;
    void OnAttached() override;

    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();

    const CBitmap* m_pNormal = nullptr;
    const CBitmap* m_pPressed = nullptr;
    const CBitmap* m_pHover = nullptr;
    const CBitmap* m_pDisabled = nullptr;
    // CImageTab: the selected image; CImageCheckButton and CImageColumn: the "on" image.
    const CBitmap* m_pSelected = nullptr;
    // CImageTab: selected; CImageCheckButton and CImageColumn: on.
    BYTE m_state = 0;
    // CImageTab: a press keeps showing the selected image; CImageColumn: the mouse is over the cell.
    BYTE m_flag = 0;
    // CImageColumn: the state that dragging with the left button paints into other cells.
    BYTE m_dragValue = 0;
    // The hover hold that stands for the system's mouse capture.
    BYTE m_bHover = 0;

    DECLARE_MESSAGE_MAP()
};

// A transport button: it also shows its hover image while it has the keyboard focus.
class CImagePlayButton : public CImageButton {
protected:
    const CBitmap* ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const override;
};

// A button with a selected state (list kinds, display modes), which the owner sets.
class CImageTab : public CImageButton {
public:
    // Stores the five images; returns TRUE. Also the images of check buttons and schedule cells.
    BOOL SetImages(const CBitmap* normal, const CBitmap* pressed, const CBitmap* hover,
                   const CBitmap* disabled, const CBitmap* selected);
    using CImageButton::SetImages;

    // Stores the selected (on) state; the owner repaints afterwards.
    void SetSelected(BOOL bSelected);
    BOOL GetSelected() const { return m_state != 0; }
    // A held tab keeps showing its selected image; returns TRUE.
    BOOL EnableSelectedOnPress();
    // Draws the disabled image when the button is disabled, else the selected image when it is
    // selected, else the normal image. Into the context when one is given; with none the button
    // is repainted at once with that image.
    void DrawCurrentImage(CDC* pDC = nullptr);

protected:
    const CBitmap* ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const override;
    // The image DrawCurrentImage shows.
    const CBitmap* CurrentImage() const;

    // Set by DrawCurrentImage without a context: the next paint draws the current image.
    bool m_bPaintCurrent = false;
};

// A button that stays on or off; its owner toggles it on a click.
class CImageCheckButton : public CImageTab {
public:
    // Inverts the on state; returns the new state.
    BOOL ToggleCheck();

protected:
    const CBitmap* ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const override;
};

// One hour cell of a schedule grid. A press toggles it and posts kMsgScheduleColumn (control id,
// new state) to the parent, which sets every cell's drag value to the new state; moving over
// other cells with the left button held paints that value into them.
class CImageColumn : public CImageTab {
public:
    CImageColumn();

    void SetDragValue(BYTE value) { m_dragValue = value; }
    BYTE GetDragValue() const { return m_dragValue; }
    BOOL IsOn() const { return m_state != 0; }
    void SetOn(BOOL bOn) { m_state = bOn ? 1 : 0; }

protected:
    const CBitmap* ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const override;

    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();

    DECLARE_MESSAGE_MAP()
};
