/*
 * Renders a planned view change as short text that table rows can compare, and checks its controls
 * against a list of words. Describe, GeometryWords and ViewWords each cover a separate part of the
 * same ViewChange, so a row can pin one part and leave another out. ControlsAre works the other
 * way round: it parses the expected words and looks each one up in the plan. The name tables are
 * indexed directly by enum value, so their entries must stay in the order of the enum values.
 */
#include "tests/app/commands/view_plan_support.h"

#include <sstream>

namespace viewplan {

using namespace viewcmd;

// Fields not set here keep what ViewInput starts with, so a row's setup states only its
// differences from that and these values.
ViewInput Recording(BYTE screenMode) {
    ViewInput in;
    in.state.screenMode = screenMode;
    in.channelCount = 1;
    in.channelMask = 3;
    in.listType = 0x11;
    in.hasExtraCamera = true;
    return in;
}

std::string Describe(const ViewChange& change) {
    // A plan that does not act ends here, so whatever its state, stop or decode hold goes
    // unchecked.
    if (!change.acts) {
        return "nothing";
    }
    std::ostringstream out;
    const ViewState& s = change.state;
    // The int() casts make byte-sized fields print as numbers rather than characters. std::hex
    // stays in force until std::dec, which must come before the mouse field or a corner of 10
    // would print as "a".
    out << "mode " << int(s.screenMode) << " single " << int(s.singleCamera2) << " front "
        << int(s.frontCamera) << " types 0x" << std::hex << int(s.cameraTypes) << " pane 0x"
        << int(s.paneState) << std::dec << " mouse " << int(s.mouseMode) << " corner "
        << int(s.subPictureCorner);
    static const char* const kStops[] = {"playing", "stop", "stop+sound", "stop+focus"};
    out << " | " << kStops[static_cast<int>(change.stop)];
    static const char* const kMasks[] = {"keep", "plain", "unzoomed", "fixed"};
    out << " | mask " << kMasks[static_cast<int>(change.scaleMask.base)] << "&0x" << std::hex
        << int(change.scaleMask.value) << std::dec;
    static const char* const kDecodes[] = {"none",   "frame",    "camera", "split16",
                                           "load16", "redecode", "seek"};
    // The argument is printed for every kind, so even a plan without decoding reads "decode none"
    // followed by a number.
    out << " | decode " << kDecodes[static_cast<int>(change.decode.kind)] << " " << int(change.decode.arg)
        << (change.decode.whenStopped ? " when stopped" : "");
    return out.str();
}

std::string GeometryWords(const ViewChange& change) {
    static const char* const kNames[] = {
        "SwitchMainTileView", "SwitchMainTileViewReset", "SwitchSubTileView",  "ResetMainView",
        "ResetSubView",       "LayoutMainAndSub",        "RecomputeMainCamera"};
    std::ostringstream out;
    for (const GeometryOp& op : change.geometry) {
        // tellp() is 0 until something is written, so the space goes between steps and never leads
        // the line.
        if (out.tellp() > 0) {
            out << ' ';
        }
        out << kNames[static_cast<int>(op.op)];
        // Resets print a bare name and the recompute prints all three operands. The default prints
        // only a, so b and c of those steps are not compared.
        switch (op.op) {
        case Geo::ResetMainView:
        case Geo::ResetSubView:
            break;
        case Geo::RecomputeMainCamera:
            out << '(' << int(op.a) << ',' << int(op.b) << ',' << int(op.c) << ')';
            break;
        default:
            out << '(' << int(op.a) << ')';
            break;
        }
    }
    return out.str();
}

std::string ViewWords(const ViewChange& change) {
    static const char* const kOps[] = {"mesh", "camera", "reset", "roll", "carry", "swap", "devices"};
    std::ostringstream out;
    for (const ViewOp& op : change.views) {
        if (out.tellp() > 0) {
            out << ' ';
        }
        out << (op.view == View::Main ? "main:" : "second:") << kOps[static_cast<int>(op.op)];
        // Each step prints only the operands listed for it: a roll with arg -30 gives "roll(-30)",
        // while a carry with type 2 and arg 1 gives "carry(2,1)".
        switch (op.op) {
        case D3d::ResetCamera:
        case D3d::SwapViewState:
            break;
        case D3d::SetRoll:
            out << '(' << op.arg << ')';
            break;
        case D3d::CarryOver:
            out << '(' << op.type << ',' << op.arg << ')';
            break;
        default:
            out << '(' << op.type << ')';
            break;
        }
    }
    return out.str();
}

::testing::AssertionResult ControlsAre(const ViewChange& change, const std::string& words) {
    std::istringstream in(words);
    std::string word;
    std::ostringstream wrong;
    // Words split at white space, so a tooltip text containing a space cannot be written as one
    // word. Mismatches are gathered and reported together at the end; an empty list succeeds.
    while (in >> word) {
        const char kind = word[0];
        // Handled before the number parsing below, since std::stoi would throw on "ips:move".
        if (word.rfind("tips:", 0) == 0) {
            static const char* const kTips[] = {"keep", "move", "show", "crossed"};
            if (word.substr(5) != kTips[static_cast<int>(change.tips)]) {
                wrong << " " << word << "(tips:" << kTips[static_cast<int>(change.tips)] << ")";
            }
            continue;
        }
        if (kind == 'T') {
            // For "T12=Play" equals is 3, so the id is the two characters from 1 and the text
            // starts at 4.
            const std::size_t equals = word.find('=');
            const int id = std::stoi(word.substr(1, equals - 1));
            const std::string text = word.substr(equals + 1);
            bool found = false;
            for (const Tooltip& tip : change.tooltips) {
                found = found || (tip.id == id && text == tip.text);
            }
            if (!found) {
                wrong << " " << word << "(not set)";
            }
            continue;
        }
        const int id = std::stoi(word.substr(1));
        // Stays empty when the plan does not touch that side of the control, which is a different
        // failure from being set the wrong way.
        std::optional<bool> got;
        bool want = true;
        switch (kind) {
        case '+':
        case '-':
            got = change.Shown(id);
            want = kind == '+';
            break;
        case 'E':
        case 'D':
            got = change.Enabled(id);
            want = kind == 'E';
            break;
        case 'S':
        case 'U':
            got = change.Selected(id);
            want = kind == 'S';
            break;
        case '?':
            // Tests whether a value is present, not what it is: a control the plan hides counts as
            // touched too.
            if (change.Shown(id) || change.Enabled(id) || change.Selected(id)) {
                wrong << " " << word << "(touched)";
            }
            // Goes on with the next word; falling through to the check below would report the
            // empty got as a mismatch.
            continue;
        default:
            return ::testing::AssertionFailure() << "bad word " << word;
        }
        if (!got) {
            wrong << " " << word << "(untouched)";
        } else if (*got != want) {
            wrong << " " << word << "(the other way)";
        }
    }
    if (wrong.tellp() > 0) {
        return ::testing::AssertionFailure() << "controls:" << wrong.str();
    }
    return ::testing::AssertionSuccess();
}

} // namespace viewplan
