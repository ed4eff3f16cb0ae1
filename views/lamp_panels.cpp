/*
 * Paints the lamp pictures of a panel onto its window from a table of spots, using the bits of a
 * signal word to choose between lit and unlit. A panel class only supplies data: its constructor
 * passes the spot table and the PNG numbers to the shared base, which does the loading and
 * drawing. Pictures arrive through LoadImages or through the panel's SetImages. The pair index
 * ties these together, so the spot table, the order of the resource rows and the SetPair calls of
 * one class must agree on it.
 */
#include "views/lamp_panels.h"

#include "platform/ui/dc.h"
#include "platform/ui/png_resource.h"

namespace {

// These values index m_lit and m_unlit, which hold three pictures each, and also the rows of the
// resource list.
enum Pair { kFirst = 0, kSecond = 1, kThird = 2 };

// A null source keeps the picture the target already has, so a caller can replace just one half of
// a pair.
void CopyBitmap(CBitmap& to, const CBitmap* from) {
    if (from != nullptr) {
        to.DeleteObject();
        to.Attach(from->GetImage());
    }
}

} // namespace

CLampPanel::CLampPanel(std::vector<LampSpot> spots, std::vector<std::array<UINT, 2>> resources)
    : m_spots(std::move(spots)), m_resources(std::move(resources)) {}

void CLampPanel::SetPair(int pair, const CBitmap* lit, const CBitmap* unlit) {
    CopyBitmap(m_lit[pair], lit);
    CopyBitmap(m_unlit[pair], unlit);
}

BOOL CLampPanel::LoadImages() {
    // A failed load clears the result but the loop goes on, so the remaining lamps still get their
    // pictures.
    BOOL all = TRUE;
    for (std::size_t pair = 0; pair < m_resources.size(); ++pair) {
        // The pictures are laid over opaque black, as the panels always drew them.
        all &= LoadPngBitmap(m_resources[pair][0], RGB(0, 0, 0), &m_lit[pair]);
        all &= LoadPngBitmap(m_resources[pair][1], RGB(0, 0, 0), &m_unlit[pair]);
    }
    return all;
}

// Spots are painted in table order, so one that lies on another must come later in the table. With
// signalWord 0xA (0x8 and 0x2) CExtVNWBCtrl draws both brake spots and the left turn signal lit,
// and the right turn signal unlit.
int CLampPanel::DrawLamps(WORD signalWord) {
    CClientDC dc(this);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    for (const LampSpot& spot : m_spots) {
        CBitmap& picture = (signalWord & spot.bit) ? m_lit[spot.pair] : m_unlit[spot.pair];
        // A lamp without a picture leaves the pixels of its rectangle as they are.
        if (!picture.GetSafeHandle()) {
            continue;
        }
        CBitmap* old = memory.SelectObject(&picture);
        if (spot.keyed) {
            dc.TransparentBlt(spot.x, spot.y, spot.width, spot.height, &memory, 0, 0, spot.width, spot.height,
                              RGB(255, 255, 255));
        } else {
            dc.BitBlt(spot.x, spot.y, spot.width, spot.height, &memory, 0, 0, SRCCOPY);
        }
        // Puts the previous bitmap back so that the panel's picture is not left selected when the
        // memory context goes away.
        memory.SelectObject(old);
    }
    return 1;
}

// The turn signals lie on the brake lamps: x 12 to 29 falls inside 8 to 77, and 130 to 147 inside
// 83 to 152. They therefore follow the brake spots and are keyed, which lets the brake picture
// show through their white pixels.
CExtVNWBCtrl::CExtVNWBCtrl()
    : CLampPanel({{0x2, 8, 10, 69, 24, kFirst, false},
                  {0x2, 83, 10, 69, 24, kFirst, false},
                  {0x8, 12, 14, 17, 16, kSecond, true},
                  {0x4, 130, 14, 17, 16, kSecond, true}},
                 {{40671, 40672}, {40675, 40676}}) {}

void CExtVNWBCtrl::SetImages(const CBitmap* brakeLit, const CBitmap* brakeUnlit, const CBitmap* turnLit,
                             const CBitmap* turnUnlit) {
    SetPair(kFirst, brakeLit, brakeUnlit);
    SetPair(kSecond, turnLit, turnUnlit);
}

CExtVGinCtrl::CExtVGinCtrl()
    : CLampPanel({{0x10, 30, 12, 14, 14, kFirst, true},
                  {0x20, 60, 12, 14, 14, kFirst, true},
                  {0x40, 90, 12, 14, 14, kFirst, true},
                  {0x80, 120, 12, 14, 14, kFirst, true}},
                 {{40673, 40674}}) {}

void CExtVGinCtrl::SetImages(const CBitmap* inputLit, const CBitmap* inputUnlit) {
    SetPair(kFirst, inputLit, inputUnlit);
}

CExtVIWBCtrl::CExtVIWBCtrl()
    : CLampPanel({{0x2, 5, 10, 69, 24, kFirst, false},
                  {0x8, 9, 14, 17, 16, kSecond, true},
                  {0x4, 53, 14, 17, 16, kSecond, true},
                  {0x10, 80, 15, 14, 14, kThird, true},
                  {0x20, 100, 15, 14, 14, kThird, true},
                  {0x40, 120, 15, 14, 14, kThird, true},
                  {0x80, 140, 15, 14, 14, kThird, true}},
                 {{40671, 40672}, {40675, 40676}, {40673, 40674}}) {}

void CExtVIWBCtrl::SetImages(const CBitmap* brakeLit, const CBitmap* brakeUnlit, const CBitmap* turnLit,
                             const CBitmap* turnUnlit, const CBitmap* inputLit, const CBitmap* inputUnlit) {
    SetPair(kFirst, brakeLit, brakeUnlit);
    SetPair(kSecond, turnLit, turnUnlit);
    SetPair(kThird, inputLit, inputUnlit);
}

// These rectangles do not overlap, so no spot is keyed and their order does not matter.
CExtVRBBCtrl::CExtVRBBCtrl()
    : CLampPanel({{0x2, 66, 18, 34, 18, kFirst, false},
                  {0x8, 5, 18, 18, 18, kSecond, false},
                  {0x4, 28, 18, 18, 18, kSecond, false},
                  {0x100, 123, 18, 34, 18, kThird, false}},
                 {{40677, 40678}, {40679, 40680}, {40681, 40682}}) {}

void CExtVRBBCtrl::SetImages(const CBitmap* bodyLit, const CBitmap* bodyUnlit, const CBitmap* turnLit,
                             const CBitmap* turnUnlit, const CBitmap* extraLit, const CBitmap* extraUnlit) {
    SetPair(kFirst, bodyLit, bodyUnlit);
    SetPair(kSecond, turnLit, turnUnlit);
    SetPair(kThird, extraLit, extraUnlit);
}

CLampPanel* LampPanelForModel(UINT modelCode, CExtVNWBCtrl& nwb, CExtVGinCtrl& gin, CExtVIWBCtrl& iwb,
                              CExtVRBBCtrl& rbb) {
    // The mask drops the other bits of the code: 0x1B gives 0x18, which is 24 and selects iwb,
    // while 0x28 gives 40 and ends in null.
    switch (modelCode & 0x38) {
    case 8:
        return &nwb;
    case 16:
        return &gin;
    case 24:
        return &iwb;
    case 32:
        return &rbb;
    default:
        return nullptr;
    }
}
