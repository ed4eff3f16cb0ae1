// The lamp panels: every lamp lit or unlit from the signal word, from the program's own pictures.
#include "tests/views/graph_test_support.h"
#include "views/lamp_panels.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

template <typename Panel> struct PanelWindow {
    views_test::OwnerWindow owner;
    Panel panel;
    PanelWindow() {
        panel.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 170, 50), &owner, 2002);
        EXPECT_TRUE(panel.LoadImages());
    }
    QImage Picture() const { return *ui_detail::WindowHandle::ForWidget(panel.GetWidget())->Surface(); }
};

// Whether every lamp of the panel shows its lit or unlit picture: the picture's pixels at the
// lamp's place, white ones left out where white is transparent.
template <typename Panel> void ExpectLamps(const PanelWindow<Panel>& w, WORD signalWord) {
    const QImage shown = w.Picture();
    for (const LampSpot& spot : w.panel.Spots()) {
        const bool lit = (signalWord & spot.bit) != 0;
        const QImage& picture = w.panel.Picture(spot.pair, lit).GetImage();
        const QImage& other = w.panel.Picture(spot.pair, !lit).GetImage();
        int compared = 0;
        int mismatches = 0;
        int distinct = 0;
        for (int y = 0; y < spot.height; ++y) {
            for (int x = 0; x < spot.width; ++x) {
                const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
                if (spot.keyed && p == 0xFFFFFF) {
                    continue;
                }
                ++compared;
                mismatches += (shown.pixel(spot.x + x, spot.y + y) & 0xFFFFFF) != p;
                distinct += (other.pixel(x, y) & 0xFFFFFF) != p;
            }
        }
        // Lamps drawn later may cover part of an earlier one (the turn signals lie on the brake lamps).
        EXPECT_LT(mismatches, compared / 3) << "lamp " << spot.bit << " at " << spot.x << (lit ? " lit" : " unlit");
        EXPECT_GT(distinct, 0) << "lit and unlit pictures of lamp " << spot.bit << " look alike";
    }
}

// Draws the panel for the word, checks every lamp and answers the picture.
template <typename Panel> QImage DrawnAndChecked(WORD signalWord) {
    PanelWindow<Panel> w;
    EXPECT_EQ(1, w.panel.DrawLamps(signalWord));
    ExpectLamps(w, signalWord);
    return w.Picture();
}

TEST(LampPanels, ZeroDrawsEveryLampUnlitAndAllBitsEveryLampLit) {
    for (WORD word : {WORD{0}, WORD{0xFFFF}}) {
        SCOPED_TRACE(word);
        const std::string state = word ? "lit" : "unlit";
        views_test::SaveShot(DrawnAndChecked<CExtVNWBCtrl>(word), ("lamps_nwb_" + state + ".png").c_str());
        views_test::SaveShot(DrawnAndChecked<CExtVGinCtrl>(word), ("lamps_gin_" + state + ".png").c_str());
        views_test::SaveShot(DrawnAndChecked<CExtVIWBCtrl>(word), ("lamps_iwb_" + state + ".png").c_str());
        views_test::SaveShot(DrawnAndChecked<CExtVRBBCtrl>(word), ("lamps_rbb_" + state + ".png").c_str());
    }
}

TEST(LampPanels, EachLampFollowsItsOwnBit) {
    for (WORD bit : {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100}) {
        SCOPED_TRACE(bit);
        DrawnAndChecked<CExtVIWBCtrl>(bit);
        DrawnAndChecked<CExtVRBBCtrl>(bit);
    }
}

TEST(LampPanels, TheInputPanelIgnoresBrakeAndTurnBits) {
    PanelWindow<CExtVGinCtrl> quiet;
    quiet.panel.DrawLamps(0);
    PanelWindow<CExtVGinCtrl> braking;
    braking.panel.DrawLamps(0x2 | 0x4 | 0x8);
    EXPECT_EQ(quiet.Picture(), braking.Picture());
}

TEST(LampPanels, TheModelCodeChoosesThePanel) {
    CExtVNWBCtrl nwb;
    CExtVGinCtrl gin;
    CExtVIWBCtrl iwb;
    CExtVRBBCtrl rbb;
    struct Case {
        UINT modelCode;
        CLampPanel* panel;
    };
    const Case cases[] = {{0x08, &nwb}, {0x10, &gin}, {0x18, &iwb}, {0x20, &rbb}, {0x3 | 0x18, &iwb},
                          {0x00, nullptr}, {0x28, nullptr}, {0x30, nullptr}, {0x38, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.panel, LampPanelForModel(c.modelCode, nwb, gin, iwb, rbb)) << c.modelCode;
    }
}

} // namespace
