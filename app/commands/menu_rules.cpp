/*
 * Works out, from a snapshot of the window's state, how the picture's context menus (210 to 213)
 * and the view menu (201) should look: which items are greyed, checked, renamed or removed. The
 * picture menu splits into the main area and the side pane; each switches on the screen layout and
 * then, for projected views, on the camera's display type. All results are collected in a plan and
 * no menu is touched here. Rules only add to the plan's lists, so an entry can appear twice and a
 * later rule cannot take back an earlier one.
 */
#include "app/commands/menu_rules.h"

#include "app/commands/picture_rules.h"
#include "views/screen_modes.h"

#include <algorithm>
#include <cstdio>

namespace menucmd {

namespace {

constexpr float kPi = 3.14159265f;

template <class T> bool Has(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

BYTE Low(BYTE types) {
    return static_cast<BYTE>(types & 0x0F);
}

BYTE High(BYTE types) {
    return static_cast<BYTE>(types >> 4);
}

// Mode 3 is excluded as an exact value, not as a bit pattern: 1, 5 and 7 count as turned, 3 does
// not.
bool IsTurned(BYTE mode) {
    return (mode & 0x1) != 0 && mode != 3;
}

// Either sign is enough: a zoom value above 2048 or the 0x8 bit in the mode.
bool IsZoomed(const PictureState& p) {
    return p.zoom > 2048 || (p.mode & 0x8) != 0;
}

// The item of the second picture's projection in menus 211 and 212.
UINT SecondTypeItem(BYTE type) {
    // Types 6 and 14 share an item. The 0 for other types means that there is nothing to check,
    // and callers test for it.
    switch (type) {
    case 0:
        return 555;
    case 2:
        return 556;
    case 3:
        return 557;
    case 4:
        return 558;
    case 5:
        return 559;
    case 6:
    case 14:
        return 560;
    default:
        return 0;
    }
}

// For these types the side pane's menu loses its state line; type 2 is projected too but keeps it.
bool ProjectedWithoutAngle(BYTE type) {
    return type == 3 || type == 4 || type == 5 || type == 6 || type == 14;
}

// The surround circle can be adjusted: the two-lens camera's view, the models whose map follows
// their fix, or a raw-layout recording with a camera in surround mode.
bool SurroundAdjustOffered(const PictureMenuInput& in, bool view360) {
    return view360 || (in.modelCode & 0xE00) == 0xA00 ||
           (in.listType >= 0x10 && in.listType <= 0x12 && in.surroundAdjust);
}

// Puts the check mark on the item of the current mouse gesture. The caller passes its own item
// numbers, as menu 210 and the side pane number the same gestures differently. Only the low five
// bits select the gesture, so 0x22 checks the move item like 2. Gesture 5 shares the rotate item,
// and only where roll is set, which the main area does and the side pane does not.
void CheckGesture(MenuPlan& plan, BYTE mouseMode, UINT rangeZoom, UINT move, UINT rotate, bool roll) {
    switch (mouseMode & 0x1F) {
    case 1:
        plan.checkIds.push_back(rangeZoom);
        break;
    case 2:
        plan.checkIds.push_back(move);
        break;
    case 3:
        plan.checkIds.push_back(rotate);
        break;
    case 5:
        if (roll) {
            plan.checkIds.push_back(rotate);
        }
        break;
    default:
        break;
    }
}

// Applies the rules common to all layouts first, then those of the layout, then the surround,
// gesture and night rules. Layouts 3 and 16 leave before the plan is marked as shown. The switch
// may replace the mirror flag and the angle, so the state line is composed at the very end.
MenuPlan MainAreaMenu(const PictureMenuInput& in) {
    MenuPlan plan;
    const BYTE layout = in.screenMode;
    if (layout == 3 || layout == 16) {
        return plan;
    }
    plan.shows = true;
    const BYTE firstType = Low(in.cameraTypes);
    if (in.mouseMode == 1) {
        plan.releaseArmedZoom = true;
    }
    plan.menu = firstType == 7 ? 213 : 210;
    const PictureState& p = in.target;
    BYTE m = p.mode;
    bool mirrored = (m & 0x4) != 0;
    int shownAngle = p.angle;
    const bool view3d = layout == 11 || layout == 12 || layout == 14;
    // Item 503 needs a picture that is turned or zoomed; in the 3D layouts the first view's 0x8
    // bit serves as well.
    if (!IsTurned(p.mode) && !IsZoomed(p) && !(view3d && (in.firstView.bits & 0x8) != 0)) {
        plan.greyIds.push_back(503);
    }
    if (in.videoKind != 2) {
        plan.greyPositions.push_back(7);
    }
    // Zoom limits of a flat picture: 508 is greyed once the visible source is under 5 wide or 4
    // high, 509 while nothing is zoomed. Not called for layouts 11, 12 and 14, which go by the 3D
    // view's own zoom.
    auto zoomRule = [&plan, &in, &p]() {
        if (IsZoomed(p)) {
            if (in.zoomCamera.sourceWidth < 5 || in.zoomCamera.sourceHeight < 4) {
                plan.greyIds.push_back(508);
            }
        } else {
            plan.greyIds.push_back(509);
        }
    };
    // Layout 14 picks the nibble by the single-camera flag, the others by the front camera. With
    // types 0x42 a set flag gives type 4, a clear one type 2.
    const BYTE viewType = layout == 14 ? (in.singleCamera2 != 0 ? High(in.cameraTypes) : firstType)
                                       : (in.frontCamera != 0 ? High(in.cameraTypes) : firstType);
    switch (layout) {
    case 2:
    case 6:
        if (layout == 6 && in.playMode != 0) {
            plan.greyIds.push_back(501);
            plan.greyPositions.push_back(5);
        }
        if (m == 0) {
            plan.greyIds.push_back(501);
        }
        for (int position : {3, 6, 7, 9}) {
            plan.greyPositions.push_back(position);
        }
        if ((m & 0x1) != 0) {
            // In these layouts a turned picture is reported as upright or upside down only: 95
            // becomes 180, 300 becomes 0.
            shownAngle = p.angle >= 91 && p.angle <= 270 ? 180 : 0;
            // The turn bit alone does not keep 501 available; it takes the 0x4 or 0x8 bit too, so
            // mode 1 greys it and mode 5 does not.
            if ((m & 0xC) == 0) {
                plan.greyIds.push_back(501);
            }
        }
        zoomRule();
        break;
    case 11:
    case 12:
    case 14: {
        // From here the 3D view's bits stand in for the flat picture's mode, and the mirror flag
        // follows them. The angle still comes from the flat picture, so bits 3 count as unchanged
        // only at angle 0.
        const BYTE v = in.firstView.bits;
        m = v;
        mirrored = (v & 0x4) != 0;
        if (v == 0 || (v == 3 && p.angle == 0)) {
            plan.greyIds.push_back(501);
        }
        // The zoom items are greyed at the ends of the range. The upper end is 8191 for types 2, 4
        // and 5, but the lower end differs: 2048 for type 2, 1024 for types 4 and 5.
        const int level = viewcmd::ZoomLevel(in.firstView.zoomFactor);
        switch (viewType) {
        case 2:
            if (level <= 2048) {
                plan.greyIds.push_back(509);
            }
            if (level > 8191) {
                plan.greyIds.push_back(508);
            }
            for (UINT id : {502u, 512u, 513u}) {
                plan.greyIds.push_back(id);
            }
            if (p.angle != 0) {
                plan.greyIds.push_back(503);
            }
            break;
        case 4:
        case 5:
            if (level <= 1024) {
                plan.greyIds.push_back(509);
            }
            if (level > 8191) {
                plan.greyIds.push_back(508);
            }
            plan.greyPositions.push_back(3);
            plan.greyPositions.push_back(6);
            plan.greyIds.push_back(512);
            plan.greyIds.push_back(513);
            break;
        case 6:
        case 14:
            // This scale runs the other way: a small value is the near end and greys 508, a value
            // of pi or more greys 509.
            if (in.firstView.fourthZoom <= 0.1f) {
                plan.greyIds.push_back(508);
            }
            if (in.firstView.fourthZoom >= kPi) {
                plan.greyIds.push_back(509);
            }
            plan.greyPositions.push_back(3);
            plan.greyPositions.push_back(6);
            for (UINT id : {512u, 513u, 506u}) {
                plan.greyIds.push_back(id);
            }
            break;
        case 7:
            break;
        default:
            plan.greyPositions.push_back(3);
            plan.greyPositions.push_back(6);
            plan.greyIds.push_back(512);
            plan.greyIds.push_back(513);
            break;
        }
        break;
    }
    default:
        if (m == 0 || (m == 3 && p.angle == 0)) {
            plan.greyIds.push_back(501);
        }
        zoomRule();
        // A mode with the 0x1 or 0x8 bit greys position 7 even if the surround rule below would
        // allow it.
        if ((m & 0x9) != 0) {
            plan.greyPositions.push_back(7);
        }
        break;
    }
    // Type 7 counts as the two-lens view only in layout 14; elsewhere the model or the recording
    // has to qualify.
    if (!SurroundAdjustOffered(in, layout == 14 && viewType == 7)) {
        plan.greyPositions.push_back(7);
    }
    CheckGesture(plan, in.mouseMode, 502, 503, 504, true);
    if (in.videoKind != 2) {
        plan.greyIds.push_back(517);
    } else if (in.nightOn) {
        plan.checkIds.push_back(517);
    }
    if (in.separateWindowOpen) {
        plan.greyIds.push_back(516);
    }
    const bool withoutAngle = firstType == 6 || firstType == 7 || firstType == 14;
    plan.stateLine = StateLineText(mirrored, shownAngle, withoutAngle);
    return plan;
}

// What menus 211 and 212 share in the layouts whose side pane shows a flat picture.
void FlatSidePane(const PictureMenuInput& in, MenuPlan& plan) {
    // Reads the plan's removeStateLine, so CheckSecondType has to run first; otherwise a state
    // line would be composed for a projection that has none.
    const PictureState& p = in.target;
    if (p.sourceWidth < 5 || p.sourceHeight < 4) {
        plan.greyIds.push_back(527);
    }
    // Unlike IsTurned, this bit test lets mode 3 count as turned, so 523 stays available there.
    if ((p.mode & 0x9) == 0 && p.zoom <= 2048) {
        plan.greyIds.push_back(523);
    }
    if (p.mode == 0 || (p.mode == 3 && p.angle == 0)) {
        plan.greyIds.push_back(521);
    }
    if (p.zoom <= 2048 && (p.mode & 0x8) == 0) {
        plan.greyIds.push_back(528);
    }
    CheckGesture(plan, in.mouseMode, 522, 523, 524, false);
    if (!plan.removeStateLine) {
        plan.stateLine = StateLineText((p.mode & 0x4) != 0, p.angle, false);
    }
}

// Sets the check mark and restrictions that follow from the second picture's type, and decides
// whether the state line goes.
void CheckSecondType(MenuPlan& plan, BYTE type) {
    if (const UINT item = SecondTypeItem(type)) {
        plan.checkIds.push_back(item);
    }
    if (type == 2) {
        plan.greyIds.push_back(522);
    }
    if (ProjectedWithoutAngle(type)) {
        plan.removeStateLine = true;
    }
}

MenuPlan SidePaneMenu(const PictureMenuInput& in) {
    MenuPlan plan;
    const BYTE layout = in.screenMode;
    // The nibble opposite to the one the main area uses, because the pane shows the other camera:
    // with types 0x42 and no front camera set, the main area has type 2 and this pane type 4.
    const BYTE type = in.frontCamera != 0 ? Low(in.cameraTypes) : High(in.cameraTypes);
    switch (layout) {
    case 9:
        // Layout 9 offers the menu only when the low two bits of the pane state are exactly 2.
        if ((in.paneState & 0x3) != 2) {
            return plan;
        }
        plan.shows = true;
        plan.menu = 211;
        // Without surround adjustment the menu loses position 7, and an armed zoom gesture (mouse
        // mode 1) is released. The projection is checked only in the other case.
        if (!SurroundAdjustOffered(in, false)) {
            plan.removePositions.push_back(7);
            plan.releaseArmedZoom = in.mouseMode == 1;
        } else {
            CheckSecondType(plan, type);
        }
        FlatSidePane(in, plan);
        return plan;
    case 11:
        plan.shows = true;
        // Types 0 and 2 use menu 211, all others menu 212.
        plan.menu = type != 0 && type != 2 ? 212 : 211;
        CheckSecondType(plan, type);
        FlatSidePane(in, plan);
        return plan;
    case 10:
    case 12: {
        plan.shows = true;
        plan.menu = type != 0 && type != 2 ? 212 : 211;
        const BYTE v = in.secondView.bits;
        const int level = viewcmd::ZoomLevel(in.secondView.zoomFactor);
        // Bits 3 with a nonzero angle leave both items available. Otherwise 521 is greyed for bits
        // 0 or 3, and 523 when neither 0x1 nor 0x8 is set and the level is at most 4096.
        if (!(v == 3 && in.target.angle != 0)) {
            if (v == 0 || v == 3) {
                plan.greyIds.push_back(521);
            }
            if ((v & 0x9) == 0 && level <= 4096) {
                plan.greyIds.push_back(523);
            }
        }
        switch (type) {
        case 0:
            plan.checkIds.push_back(555);
            break;
        case 2:
        case 3:
            // Same limits as in the main area, with 528 in the part of 509 and 527 in that of 508.
            // Type 3 shares the 2048 floor of type 2 here.
            if (level <= 2048) {
                plan.greyIds.push_back(528);
            } else if (level > 8191) {
                plan.greyIds.push_back(527);
            }
            if (type == 2) {
                plan.greyIds.push_back(522);
            }
            plan.checkIds.push_back(type == 2 ? 556 : 557);
            break;
        case 4:
        case 5:
            if (level <= 1024) {
                plan.greyIds.push_back(528);
            } else if (level > 8191) {
                plan.greyIds.push_back(527);
            }
            plan.checkIds.push_back(type == 4 ? 558 : 559);
            break;
        case 6:
        case 14:
            // Reversed scale as in the main area: the small end greys 527, the large end 528.
            if (in.secondView.fourthZoom <= 0.1f) {
                plan.greyIds.push_back(527);
            } else if (in.secondView.fourthZoom >= kPi) {
                plan.greyIds.push_back(528);
            }
            plan.greyIds.push_back(526);
            plan.checkIds.push_back(560);
            break;
        default:
            plan.greyPositions.push_back(3);
            plan.greyPositions.push_back(6);
            break;
        }
        if (ProjectedWithoutAngle(type)) {
            plan.removeStateLine = true;
            plan.removeSeparator = true;
        }
        return plan;
    }
    default:
        return plan;
    }
}

// Several types share an item, for example 0 and 9 both give 340. Types without an item, such as 1
// or 7, give 0, and the caller then checks nothing.
UINT TypeItem(BYTE type) {
    switch (type) {
    case 0:
    case 9:
        return 340;
    case 2:
    case 10:
        return 341;
    case 3:
    case 15:
        return 342;
    case 4:
        return 343;
    case 5:
        return 344;
    case 6:
    case 14:
        return 345;
    default:
        return 0;
    }
}

} // namespace

bool MenuPlan::Greys(UINT id) const {
    return Has(greyIds, id);
}

bool MenuPlan::GreysPosition(int position) const {
    return Has(greyPositions, position);
}

bool MenuPlan::Checks(UINT id) const {
    return Has(checkIds, id);
}

std::string StateLineText(bool mirrored, int angle, bool withoutAngle) {
    const char* head = mirrored ? "画像状態：反転" : "画像状態：正転";
    if (withoutAngle) {
        return head;
    }
    // A mirrored picture turns the opposite way, so its angle is counted from the other side: 90
    // is shown as 270. Angle 0 is left out, since it would come out as 360.
    const int shown = mirrored && angle != 0 ? 360 - angle : angle;
    char text[64];
    std::snprintf(text, sizeof text, "%s  %d°", head, shown);
    return text;
}

MenuPlan PictureMenu(const PictureMenuInput& in) {
    return in.sidePane ? SidePaneMenu(in) : MainAreaMenu(in);
}

// Builds menu 201 in independent steps: group names, check marks by layout, availability by
// recording kind, and the scale mark. The check marks and the greying use separate switches over
// the same layout, so a new layout may need an entry in both.
MenuPlan ViewMenu(const ViewMenuInput& in) {
    MenuPlan plan;
    plan.shows = true;
    plan.menu = 201;
    auto grey = [&plan](std::initializer_list<UINT> ids) { plan.greyIds.insert(plan.greyIds.end(), ids); };
    auto greyPosition = [&plan](std::initializer_list<int> positions) {
        plan.greyPositions.insert(plan.greyPositions.end(), positions);
    };
    if (!in.recordingLoaded) {
        greyPosition({0, 1, 2});
    }
    if (in.group == 0x3000) {
        plan.renames.push_back({true, 2, "表示方法(&A)"});
        plan.renames.push_back({false, 342, "2画面表示(&T)"});
        plan.removeIds = {343, 344};
    }
    // Two selections of the same nibbles: by front camera for the layouts showing both cameras, by
    // the single-camera flag for those showing one camera and for the separate windows.
    const BYTE byFront = in.frontCamera != 0 ? High(in.cameraTypes) : Low(in.cameraTypes);
    const BYTE byRow = in.singleCamera2 != 0 ? High(in.cameraTypes) : Low(in.cameraTypes);
    auto checkType = [&plan](BYTE type) {
        if (const UINT item = TypeItem(type)) {
            plan.checkIds.push_back(item);
        }
    };
    switch (in.screenMode) {
    case kScreenJpeg:
    case kScreenOneCamera:
    case kScreenVideo:
        plan.checkIds.push_back(310);
        break;
    case kScreenJpegSplit16:
    case kScreenOneCameraSplit16:
    case kScreenVideoSplit16:
        plan.checkIds.push_back(311);
        break;
    case kScreenTwoCameras:
        plan.checkIds.push_back(312);
        break;
    // The front picture is unprojected in both layouts, so 340 is checked without consulting the
    // saved types.
    case kScreenSurroundPlain:
    case kScreenSurroundOtherProjected:
        plan.checkIds.push_back(313);
        plan.checkIds.push_back(340);
        break;
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
        plan.checkIds.push_back(313);
        checkType(byFront);
        break;
    case kScreenSurroundAlonePlain:
        plan.checkIds.push_back(310);
        plan.checkIds.push_back(340);
        break;
    case kScreenSurroundAloneProjected:
        plan.checkIds.push_back(310);
        checkType(byRow);
        break;
    case kScreenSeparateWindows:
        checkType(byRow);
        break;
    default:
        break;
    }
    if (!in.severalCameras) {
        grey({312, 313});
    }
    // Only the low nibble counts, so list types 0x02 and 0x12 get the same rules. Kinds other than
    // 1, 2 and 4 grey nothing in this part.
    const BYTE kind = static_cast<BYTE>(in.listType & 0x0F);
    const bool mapFollows = (in.modelCode & 0xE00) == 0xA00;
    // The second camera has its own rate unit. Units other than 1 take away the 16-split item 311
    // in the camera layouts below.
    const WORD frontUnit = in.frontCamera != 0 ? in.subRateUnit : in.rateUnit;
    const WORD rowUnit = in.singleCamera2 != 0 ? in.subRateUnit : in.rateUnit;
    if (kind == 1 || kind == 2) {
        switch (in.screenMode) {
        case kScreenJpegSplit16:
        case kScreenVideoSplit16:
        case kScreenJpeg:
        case kScreenVideo:
            if (in.screenMode == kScreenJpegSplit16 || in.screenMode == kScreenVideoSplit16) {
                grey({314});
            }
            // These layouts read the main rate unit directly, with no choice of camera; a unit
            // other than 1 greys 310 as well as 311.
            if (in.rateUnit != 1) {
                greyPosition({0});
                grey({310, 311});
            }
            greyPosition({2});
            break;
        case kScreenTwoCameras:
        case kScreenSurroundPlain:
            if (frontUnit != 1) {
                grey({311});
            }
            if (!mapFollows) {
                greyPosition({2});
            }
            break;
        case kScreenOneCamera:
        case kScreenSurroundAlonePlain:
            if (rowUnit != 1) {
                grey({311});
            }
            if (!mapFollows) {
                greyPosition({2});
            }
            break;
        case kScreenOneCameraSplit16:
            if (rowUnit != 1) {
                grey({311});
            }
            if (mapFollows) {
                grey({314});
            } else {
                greyPosition({2});
                grey({314});
            }
            break;
        case kScreenSurroundAloneProjected:
            if (byRow == 7) {
                grey({310, 311});
                greyPosition({2});
            }
            // In group 0x3000 further types lose 310 and 311. Type 7 is listed again, which only
            // repeats entries added just above.
            if (in.group == 0x3000 &&
                (byRow == 6 || byRow == 7 || byRow == 9 || byRow == 10 || byRow == 14 || byRow == 15)) {
                grey({310, 311});
            }
            break;
        case kScreenSeparateWindows:
            greyPosition({0, 2});
            grey({314});
            break;
        default:
            break;
        }
    } else if (kind == 4) {
        greyPosition({0, 2});
        grey({310, 311, 314});
    }
    // Steps 1 to 4 map to items 330 to 333; step 0 or anything above 4 leaves all four unchecked.
    if (in.scaleStep >= 1 && in.scaleStep <= 4) {
        plan.checkIds.push_back(329u + in.scaleStep);
    }
    return plan;
}

} // namespace menucmd
