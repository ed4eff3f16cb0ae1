// A print page of stills: the pictures of one frame, or of four, each with its camera pictures
// and a block of the frame's recorded values, and the page number. The page on the screen (942 x
// 655 pixels) and the page on paper (its printable area in hundredths of an inch) share the text
// block, how a camera's mode byte puts its picture into its box, and the drawing; only where
// things go differs (ComposeScreenPage, ComposePaperPage).
//
// The class is spread over files by concern: print_page_texts.cpp (the text block),
// print_page_layout.cpp (where pictures, empty frames and texts go), print_page_draw.cpp (drawing
// a composed page).
#pragma once

#include "export/print_turned_geometry.h"
#include "platform/core/cstring.h"
#include "platform/ui/ui_types.h"

#include <QImage>
#include <array>
#include <functional>
#include <vector>

class CDC;

// The values of one frame of a page, as texts.
struct PrintSlotTexts {
    DWORD frame = 0; // the frame's index in the recording
    CString dateTime;
    CString accelX;
    CString accelY;
    CString accelZ;
    CString latitude;
    CString longitude;
    CString speed;
    CString trigger;
    WORD signalWord = 0;
};

// What the text blocks show, by the recorder's model and the window's speed source.
struct PrintTextOptions {
    bool showAccel = false;
    bool showGps = false;
    BYTE signalVariant = 0; // 1: the vehicle signals have lines of their own
    BYTE speedSource = 0;   // non-zero: the speed is the vehicle pulses'
    bool showTrigger = false;
    bool knots = false;
    DWORD frameCount = 0;
};

// The text size (and line height) of a printed page on paper (a QPageSize::PageSizeId): the A3, A5
// and A2 groups have their own, every other paper A4's.
int PrintEmSize(int paper, bool fourFramePage);

// The lines of a frame's text block: long labels on one-frame pages, short ones on four-frame pages.
std::vector<CString> BuildPrintTextLines(const PrintSlotTexts& texts, const PrintTextOptions& options,
                                         bool oneFramePage);

// Layout kinds: 1 one camera, one frame a page; 2 one camera, four frames; 3 two cameras, one
// frame; 4 two cameras, four frames.
constexpr BYTE kPrintOneCamera = 1;
constexpr BYTE kPrintOneCameraFour = 2;
constexpr BYTE kPrintTwoCameras = 3;
constexpr BYTE kPrintTwoCamerasFour = 4;

inline bool IsFourFramePage(BYTE layoutKind) {
    return layoutKind == kPrintOneCameraFour || layoutKind == kPrintTwoCamerasFour;
}

// One frame of a page.
struct PrintPageSlot {
    bool firstPicture = false; // the first camera has a picture
    bool secondPicture = false;
    std::vector<CString> lines;
};

struct PrintPageInput {
    BYTE layoutKind = kPrintOneCamera;
    // Bit 0: the first camera recorded, bit 1 the second.
    BYTE channelMask = 1;
    PrintGeometryInput cameras;
    PrintTurnedGeometry geometry;
    // The part of each camera's picture that is printed (in its print size).
    std::array<CRect, 2> sources;
    // The page's frames, the filled ones only: one on a one-frame page, up to four.
    std::vector<PrintPageSlot> pageSlots;
};

// A camera picture in its box: the main picture (slot -1) or a picture slot of the data set.
struct PrintPictureItem {
    int camera = 0;
    int slot = -1;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    BYTE mode = 0;
    PrintCorners corners{};
    CRect source;
    int printWidth = 0;
    int printHeight = 0;
};

// The frame drawn where a camera has no picture.
struct PrintFrameItem {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// A block of text lines from (x, y) down, each line height below the one before.
struct PrintTextItem {
    int x = 0;
    int y = 0;
    int em = 0;
    int lineHeight = 0;
    std::vector<CString> lines;
};

struct PrintPagePlan {
    std::vector<PrintPictureItem> pictures;
    std::vector<PrintFrameItem> frames;
    std::vector<PrintTextItem> texts;
};

PrintPagePlan ComposeScreenPage(const PrintPageInput& page);
// width x height in hundredths of an inch; em the size of the text of one-frame or four-frame pages.
PrintPagePlan ComposePaperPage(const PrintPageInput& page, int width, int height, int em);

// The picture of slot (-1 the main picture); a null image where there is none.
using PrintPictureSource = std::function<QImage(int slot)>;

// Draws the page: pictures by their mode bytes (turned ones onto their corners through a
// parallelogram blit), empty frames with a black pen, and every text as one black-filled path in
// "ＭＳ 明朝", bold on the screen and regular on paper.
void DrawPrintPage(CDC& dc, const PrintPagePlan& plan, const PrintPictureSource& pictures, bool bold);
