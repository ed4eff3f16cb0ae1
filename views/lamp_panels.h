// The lamp panels below the video: brake, turn signals, general inputs and the body signals of
// one model kind, lit from the 16-bit vehicle signal word of the current frame. Each panel paints
// only its lamp rectangles; the main window shows the panel that suits the loaded model.
//
// Signal bits: 0x2 brake (body on CExtVRBBCtrl), 0x8 left turn, 0x4 right turn, 0x10, 0x20, 0x40
// inputs 1 to 3, 0x80 input 4, 0x100 the extra lamp of CExtVRBBCtrl.
#pragma once

#include "platform/ui/gdi_objects.h"
#include "platform/ui/static_ctrl.h"

#include <array>
#include <vector>

// One lamp of a panel: its signal bit, its rectangle, which of the panel's picture pairs it shows
// and whether white is transparent in it.
struct LampSpot {
    WORD bit;
    int x;
    int y;
    int width;
    int height;
    int pair;
    bool keyed;
};

class CLampPanel : public CStatic {
public:
    // Draws every lamp, lit when its bit is set; returns 1.
    int DrawLamps(WORD signalWord);
    void SetOwnerWnd(CWnd* owner) { m_owner = owner; }
    // Loads the panel's pictures from the program's PNG resources (once, at start).
    BOOL LoadImages();
    const std::vector<LampSpot>& Spots() const { return m_spots; }
    const CBitmap& Picture(int pair, bool lit) const { return lit ? m_lit[pair] : m_unlit[pair]; }

protected:
    CLampPanel(std::vector<LampSpot> spots, std::vector<std::array<UINT, 2>> resources);
    void SetPair(int pair, const CBitmap* lit, const CBitmap* unlit);

private:
    std::vector<LampSpot> m_spots;
    // PNG numbers of each picture pair: lit, unlit.
    std::vector<std::array<UINT, 2>> m_resources;
    CBitmap m_lit[3];
    CBitmap m_unlit[3];
    CWnd* m_owner = nullptr;
};

// Brake lamps left and right and the two turn signals.
class CExtVNWBCtrl : public CLampPanel {
public:
    CExtVNWBCtrl();
    void SetImages(const CBitmap* brakeLit, const CBitmap* brakeUnlit, const CBitmap* turnLit,
                   const CBitmap* turnUnlit);
};

// Four general inputs.
class CExtVGinCtrl : public CLampPanel {
public:
    CExtVGinCtrl();
    void SetImages(const CBitmap* inputLit, const CBitmap* inputUnlit);
};

// Brake, turn signals and four inputs.
class CExtVIWBCtrl : public CLampPanel {
public:
    CExtVIWBCtrl();
    void SetImages(const CBitmap* brakeLit, const CBitmap* brakeUnlit, const CBitmap* turnLit,
                   const CBitmap* turnUnlit, const CBitmap* inputLit, const CBitmap* inputUnlit);
};

// Body lamp, turn signals and the extra lamp.
class CExtVRBBCtrl : public CLampPanel {
public:
    CExtVRBBCtrl();
    void SetImages(const CBitmap* bodyLit, const CBitmap* bodyUnlit, const CBitmap* turnLit,
                   const CBitmap* turnUnlit, const CBitmap* extraLit, const CBitmap* extraUnlit);
};

// The panel the model code's bits 3 to 5 choose (8, 16, 24, 32), or null: other values show none.
CLampPanel* LampPanelForModel(UINT modelCode, CExtVNWBCtrl& nwb, CExtVGinCtrl& gin, CExtVIWBCtrl& iwb,
                              CExtVRBBCtrl& rbb);
