// The lamp panels: every lamp lit or unlit from the signal word, from the program's own pictures.
#include "tests/views/graph_test_support.h"
#include "views/lamp_panels.h"

#include <gtest/gtest.h>
#include <memory>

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

TEST(LampPanels, ZeroDrawsEveryLampUnlitAndAllBitsEveryLampLit) {
    for (WORD word : {WORD{0}, WORD{0xFFFF}}) {
        SCOPED_TRACE(word);
        PanelWindow<CExtVNWBCtrl> nwb;
        EXPECT_EQ(1, nwb.panel.DrawLamps(word));
        ExpectLamps(nwb, word);
        PanelWindow<CExtVGinCtrl> gin;
        gin.panel.DrawLamps(word);
        ExpectLamps(gin, word);
        PanelWindow<CExtVIWBCtrl> iwb;
        iwb.panel.DrawLamps(word);
        ExpectLamps(iwb, word);
        PanelWindow<CExtVRBBCtrl> rbb;
        rbb.panel.DrawLamps(word);
        ExpectLamps(rbb, word);
        views_test::SaveShot(nwb.Picture(), word ? "lamps_nwb_lit.png" : "lamps_nwb_unlit.png");
        views_test::SaveShot(gin.Picture(), word ? "lamps_gin_lit.png" : "lamps_gin_unlit.png");
        views_test::SaveShot(iwb.Picture(), word ? "lamps_iwb_lit.png" : "lamps_iwb_unlit.png");
        views_test::SaveShot(rbb.Picture(), word ? "lamps_rbb_lit.png" : "lamps_rbb_unlit.png");
    }
}

TEST(LampPanels, EachLampFollowsItsOwnBit) {
    for (WORD bit : {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100}) {
        SCOPED_TRACE(bit);
        PanelWindow<CExtVIWBCtrl> iwb;
        iwb.panel.DrawLamps(bit);
        ExpectLamps(iwb, bit);
        PanelWindow<CExtVRBBCtrl> rbb;
        rbb.panel.DrawLamps(bit);
        ExpectLamps(rbb, bit);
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
