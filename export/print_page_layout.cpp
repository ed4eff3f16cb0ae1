// Where the pictures, empty frames and text blocks of a print page go: on the screen's page image
// in pixels, on paper in hundredths of an inch of the printable area. A camera's picture keeps its
// proportion at the height of its box; a turned camera lies on the corners of the turned geometry,
// and what follows it starts below its lowest point.
#include "export/print_page.h"

namespace {

// Angles 1 to 179 count; 0, 180 and anything beyond do not. The two-camera layouts use it to
// choose the side on which a shrunken text block goes.
bool TurnedInUpperHalf(int angle) {
    return angle >= 1 && angle <= 179;
}

// Collects the plan while a page is composed. It holds the input by reference, so the input must
// outlive it, and camera numbers must be 0 or 1 because they index two-element arrays.
struct Composer {
    const PrintPageInput& page;
    PrintPagePlan plan;

    const PrintCamera& Camera(int c) const { return page.cameras.cameras[c]; }
    bool Turned(int c) const { return IsTurnedByAngle(Camera(c).mode); }

    // Camera c's picture of slot in a box of height h at top y, centred on centreX; its width.
    int Picture(int c, int slot, int centreX, int y, int h, const PrintCorners& corners) {
        const PrintCamera& camera = Camera(c);
        PrintPictureItem item;
        item.camera = c;
        item.slot = slot;
        item.w = Scaled(camera.printWidth, h, camera.printHeight);
        item.h = h;
        // Integer halves: a width of 223 centred on 471 starts at 360.
        item.x = centreX - item.w / 2;
        item.y = y;
        item.mode = camera.mode;
        // Stored for unturned cameras as well. DrawPicture uses the corners instead of the box for
        // modes 1, 5, 9 and 13, so moving y alone does not move such a picture.
        item.corners = corners;
        item.source = page.sources[c];
        item.printWidth = camera.printWidth;
        item.printHeight = camera.printHeight;
        plan.pictures.push_back(item);
        return item.w;
    }
    void Frame(int x, int y, int w, int h) { plan.frames.push_back(PrintFrameItem{x, y, w, h}); }
    void Text(int x, int y, int em, const std::vector<CString>& lines) {
        plan.texts.push_back(PrintTextItem{x, y, em, em, lines});
    }
};

} // namespace

// Works in fixed pixels on the 942 x 655 page, with 471 as its middle. An unknown layout kind, or
// a page without slots, gives an empty plan. The turned geometry must be in the same pixels, since
// its corners and bottoms are used as they are.
PrintPagePlan ComposeScreenPage(const PrintPageInput& page) {
    Composer p{page, {}};
    const PrintTurnedGeometry& g = page.geometry;
    const int secondAngle = page.cameras.cameras[1].angle;
    switch (page.layoutKind) {
    case kPrintOneCamera: {
        if (page.pageSlots.empty()) {
            break;
        }
        const PrintPageSlot& slot = page.pageSlots[0];
        if (slot.firstPicture) {
            p.Picture(0, -1, 471, 41, 167, g.oneUp[0]);
        } else {
            p.Frame(362, 41, 223, 167);
        }
        // An unturned picture ends at 41 + 167 = 208, so 220 leaves the same 12 pixels that a
        // turned one gets below its lowest point.
        p.Text(362, p.Turned(0) ? g.oneUpBottom[0] + 12 : 220, 12, slot.lines);
        break;
    }
    case kPrintTwoCameras: {
        if (page.pageSlots.empty()) {
            break;
        }
        const PrintPageSlot& slot = page.pageSlots[0];
        // From here y is where the next item may start. With two unturned pictures it goes from
        // 220 to 220 + 179 = 399, and the text starts at 411 in full size.
        int y = 0;
        if ((page.channelMask & 1) != 0 && slot.firstPicture) {
            p.Picture(0, -1, 471, 41, 167, g.oneUp[0]);
            y = p.Turned(0) ? g.oneUpBottom[0] + 6 : 220;
        } else {
            p.Frame(362, 41, 223, 167);
            y = 228;
        }
        if ((page.channelMask & 2) != 0) {
            if (slot.secondPicture) {
                p.Picture(1, 0, 471, y, 167, g.oneUp[1]);
                y = p.Turned(1) ? g.oneUpBottom[1] : y + 179;
            } else {
                p.Frame(362, 228, 223, 167);
                y += 167;
            }
        }
        int x = 362;
        int em = 12;
        // A block that would run off the paper goes small beside the pictures.
        if (y >= 508) {
            em = 6;
            // Left or right of the middle at 471, by the second camera's angle. A y of 560 also
            // moves up to 530, which puts the text at 542.
            x = TurnedInUpperHalf(secondAngle) ? 278 : 529;
            if (y > 558) {
                y -= 30;
            }
        }
        p.Text(x, y + 12, em, slot.lines);
        break;
    }
    case kPrintOneCameraFour:
        // Slots fill left to right, then down: k = 3 is column 1, row 1, with its picture centred
        // on 585 from y 335. The limit of four keeps k inside the geometry's arrays.
        for (std::size_t k = 0; k < page.pageSlots.size() && k < 4; ++k) {
            const int c = static_cast<int>(k % 2);
            const int r = static_cast<int>(k / 2);
            const int y0 = 50 + 285 * r;
            if (page.pageSlots[k].firstPicture) {
                p.Picture(0, static_cast<int>(k), 223 * c + 362, y0, 83, g.fourUp[k]);
            } else {
                p.Frame(300 + 223 * c, y0, 111, 83);
            }
            // For a turned camera, -44 + y0 comes to 6 + 285 * r: six pixels below the lowest
            // point, which the geometry gives for the upper row.
            p.Text(300 + 223 * c, p.Turned(0) ? g.fourUpBottom[0] - 44 + y0 : g.fourUpBottom[0] + 47 + y0, 6,
                   page.pageSlots[k].lines);
        }
        break;
    case kPrintTwoCamerasFour:
        for (std::size_t k = 0; k < page.pageSlots.size() && k < 4; ++k) {
            const PrintPageSlot& slot = page.pageSlots[k];
            const int c = static_cast<int>(k % 2);
            const int r = static_cast<int>(k / 2);
            const int y0 = 50 + 285 * r;
            // Picture height 83 plus a gap of 6. It also stands when the first camera has just an
            // empty frame.
            int y = y0 + 89;
            if ((page.channelMask & 1) != 0 && slot.firstPicture) {
                p.Picture(0, static_cast<int>(k), 223 * c + 362, y0, 83, g.fourUp[k]);
                if (p.Turned(0)) {
                    y = g.fourUpBottom[0] + 285 * r;
                }
            } else {
                p.Frame(300 + 223 * c, y0, 111, 83);
            }
            if ((page.channelMask & 2) != 0) {
                if (slot.secondPicture) {
                    // The second camera's pictures sit eight slots after the first's in the data
                    // set; its corners follow the first camera's four.
                    p.Picture(1, static_cast<int>(k) + 8, 223 * c + 362, y, 83, g.fourUp[4 + k]);
                    y = p.Turned(1) ? g.fourUpBottom[1] + 285 * r : y + 89;
                } else {
                    p.Frame(300 + 223 * c, y0 + 93, 111, 83);
                    y += 83;
                }
            }
            int x = 300 + 223 * c;
            int em = 6;
            // Both limits are relative to the row, so in the lower row they are 539 and 576. The
            // shrunken block goes to x 264 or 383 in the left column, on either side of the centre
            // at 362.
            if (y >= 285 * r + 254) {
                em = 3;
                x = 223 * c + 250 + (TurnedInUpperHalf(secondAngle) ? 14 : 133);
                if (y >= 285 * r + 291) {
                    y -= 21;
                }
            }
            p.Text(x, y + 6, em, slot.lines);
        }
        break;
    default:
        break;
    }
    return p.plan;
}

// Places things by fractions of the printable area, in integer arithmetic. The geometry must have
// been worked out for this same width and height, and its bottoms must be valid for unturned
// cameras too, because the text hangs from them here without asking Turned.
PrintPagePlan ComposePaperPage(const PrintPageInput& page, int width, int height, int em) {
    Composer p{page, {}};
    const PrintTurnedGeometry& g = page.geometry;
    const int W = width;
    const int H = height;
    const int secondAngle = page.cameras.cameras[1].angle;
    const PrintCamera& first = page.cameras.cameras[0];
    const PrintCamera& second = page.cameras.cameras[1];
    switch (page.layoutKind) {
    case kPrintOneCamera: {
        if (page.pageSlots.empty()) {
            break;
        }
        const PrintPageSlot& slot = page.pageSlots[0];
        int x = W / 4;
        if (slot.firstPicture) {
            // Top and height add up to H / 2, so an unturned picture ends at the middle of the
            // page. Its width gives the left edge for the text.
            const int w = p.Picture(0, -1, W / 2, H / 2 - H / 3, H / 3, g.oneUp[0]);
            x = W / 2 - w / 2;
        } else {
            p.Frame(W / 4, H / 2 - H / 3, W / 2, H / 3);
        }
        p.Text(x, g.oneUpBottom[0] + em, em, slot.lines);
        break;
    }
    case kPrintOneCameraFour:
        for (std::size_t k = 0; k < page.pageSlots.size() && k < 4; ++k) {
            const int c = static_cast<int>(k % 2);
            const int r = static_cast<int>(k / 2);
            // The picture's bottom falls at H / 4 of its half page: with H = 1100 it runs from 92
            // to 275, and 550 lower in the second row.
            const int top = H / 4 - H / 6 + r * H / 2;
            if (page.pageSlots[k].firstPicture) {
                p.Picture(0, static_cast<int>(k), c * W / 2 + W / 4, top, H / 6, g.fourUp[k]);
            } else {
                p.Frame(W / 8 + c * W / 2, top, W / 4, H / 6);
            }
            p.Text(W / 8 + c * W / 2, g.fourUpBottom[0] + em + r * H / 2, em, page.pageSlots[k].lines);
        }
        break;
    case kPrintTwoCameras: {
        if (page.pageSlots.empty()) {
            break;
        }
        const PrintPageSlot& slot = page.pageSlots[0];
        const int v = H / 4;
        // Chosen so that two unturned pictures with a gap of 20 end at two thirds of the page.
        // With H = 1100, v is 275 and u is 163; the second runs from 458 to 733.
        int u = (2 * H) / 3 - 2 * v - 20;
        // Width of the lowest picture or frame placed so far; the text lines up with its left
        // edge.
        int last = 0;
        if ((page.channelMask & 1) != 0 && slot.firstPicture) {
            last = p.Picture(0, -1, W / 2, u, v, g.oneUp[0]);
            u = g.oneUpBottom[0];
        } else {
            p.Frame(W / 2 - W / 6, u, W / 3, v);
            last = W / 3;
            u += v;
        }
        int y = u + 20;
        if ((page.channelMask & 2) != 0) {
            if (slot.secondPicture) {
                last = p.Picture(1, 0, W / 2, y, v, g.oneUp[1]);
                y = g.oneUpBottom[1] + 20;
            } else {
                p.Frame(W / 2 - W / 6, y, W / 3, v);
                last = W / 3;
                y = u + v + 40;
            }
        }
        int x = W / 2 - last / 2;
        int size = em;
        if (y >= (4 * H) / 5) {
            size = em / 2;
            x = TurnedInUpperHalf(secondAngle) ? last / 6 : x + v;
            // With fewer than eight small lines left, the block moves up seven. For H = 1100 and
            // size 8, a y of 1050 becomes 994; 1080 becomes 1024, still below the limit of 1010,
            // and is then set to 954.
            if (H - 8 * size < y) {
                y -= 7 * size;
            }
            if (y > H - 90) {
                y = H - 7 * size - 90;
            }
        } else if (first.printWidth < first.printHeight) {
            // An upright picture is narrower than v, so its own left edge would lie less than v /
            // 2 from the middle; this starts the text further left.
            x = W / 2 - (2 * v) / 3;
        }
        p.Text(x, y, size, slot.lines);
        break;
    }
    case kPrintTwoCamerasFour:
        for (std::size_t k = 0; k < page.pageSlots.size() && k < 4; ++k) {
            const PrintPageSlot& slot = page.pageSlots[k];
            const int c = static_cast<int>(k % 2);
            const int r = static_cast<int>(k / 2);
            const int v = H / 8;
            // The rows are 90 less than half a page apart. The same R is added to the geometry's
            // bottoms, which are for the upper row, so the lower row's corners have to use this
            // distance as well.
            const int R = r * (H / 2 - 90);
            const int centre = c * W / 2 + W / 4;
            // Two unturned pictures with a gap of 10 end at H / 3 + R: with H = 1100 the upper row
            // has them at 82 to 219 and 229 to 366.
            const int y0 = H / 3 + R - 2 * v - 10;
            int last = 0;
            int y = 0;
            if ((page.channelMask & 1) != 0 && slot.firstPicture) {
                last = p.Picture(0, static_cast<int>(k), centre, y0, v, g.fourUp[k]);
                y = g.fourUpBottom[0] + R;
            } else {
                last = Scaled(page.cameras.frameWidth, v, page.cameras.frameHeight);
                p.Frame(centre - last / 2, y0, last, v);
                y = y0 + v;
            }
            y += 10;
            if ((page.channelMask & 2) != 0) {
                if (slot.secondPicture) {
                    last = p.Picture(1, static_cast<int>(k) + 8, centre, y, v, g.fourUp[4 + k]);
                    y = g.fourUpBottom[1] + R + 10;
                } else {
                    last = Scaled(second.printWidth, v, second.printHeight);
                    p.Frame(centre - last / 2, y, last, v);
                    y += v + 10;
                }
            }
            int x = centre - last / 2;
            int size = em;
            // Four fifths of the way down to the row's half-page line: 440 and 880 for H = 1100.
            if (y >= (4 * (r + 1) * (H / 2)) / 5) {
                size = em / 2;
                x = TurnedInUpperHalf(secondAngle) ? last / 12 + c * W / 2 : 3 * last / 4 + x;
                if (H / 2 + R - 8 * size < y) {
                    y -= 7 * size;
                }
                // Still past the row's end after moving up: with H = 1100 and size 4, a y of 600
                // in the upper row becomes 572, beyond 550, and is set to 522.
                if (y > H / 2 + R) {
                    y = H / 2 + R - 7 * size;
                }
            } else if (first.printWidth < first.printHeight) {
                x = centre - (2 * last) / 3;
            }
            p.Text(x, y, size, slot.lines);
        }
        break;
    default:
        break;
    }
    return p.plan;
}
