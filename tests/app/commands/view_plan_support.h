// What the tables of the view commands' tests share: a recording's input with the fields a row
// changes, a plan as one short line (state, stop, scale mask, decode), the plan's geometry and 3D
// view steps as words, and a check of the buttons and panes a row names.
#pragma once

#include "app/commands/view_change.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace viewplan {

// A two-camera raw-layout recording in the given screen mode, stopped, both cameras with
// pictures, nothing turned, the move gesture.
viewcmd::ViewInput Recording(BYTE screenMode);

// "mode 5 single 1 front 1 types 0x20 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff |
// decode camera 1 when stopped", or "nothing".
std::string Describe(const viewcmd::ViewChange& change);
// "LayoutMainAndSub(1) RecomputeMainCamera(1,1,0)".
std::string GeometryWords(const viewcmd::ViewChange& change);
// "main:mesh(2) main:camera(2) second:roll(-30)".
std::string ViewWords(const viewcmd::ViewChange& change);

// Checks the words against the plan: "+id" shown and "-id" hidden, "Eid" enabled and "Did"
// disabled, "Sid" selected and "Uid" deselected (each the last change of that side of the control),
// "?id" left alone on every side, "Tid=text" a tooltip set, and "tips:move" (keep, show, crossed)
// the tiles' tooltip set. Controls not named are not checked.
::testing::AssertionResult ControlsAre(const viewcmd::ViewChange& change, const std::string& words);

// One row of a table of plans: a command in a screen mode, the row's changes to Recording(mode),
// and what the plan must say (its line, its geometry and 3D view steps, null when not checked, and
// the controls it sets).
template <class Command> struct PlanRow {
    const char* what;
    Command command;
    BYTE mode;
    std::function<void(viewcmd::ViewInput&)> setup;
    const char* plan;
    const char* geometry;
    const char* views;
    const char* controls;
};

// Checks a row against the plan that decide (command, input) makes.
template <class Command, class Decide> void CheckPlan(const PlanRow<Command>& row, Decide decide) {
    viewcmd::ViewInput in = Recording(row.mode);
    if (row.setup) {
        row.setup(in);
    }
    const viewcmd::ViewChange c = decide(row.command, in);
    EXPECT_EQ(Describe(c), row.plan) << row.what;
    if (row.geometry != nullptr) {
        EXPECT_EQ(GeometryWords(c), row.geometry) << row.what;
    }
    if (row.views != nullptr) {
        EXPECT_EQ(ViewWords(c), row.views) << row.what;
    }
    EXPECT_TRUE(ControlsAre(c, row.controls)) << row.what;
}

} // namespace viewplan
