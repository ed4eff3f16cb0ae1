// Readable rectangles in the failure messages of the geometry tests.
#pragma once

#include "views/view_geometry.h"

#include <ostream>

inline void PrintTo(const ViewBox& b, std::ostream* os) {
    *os << "(x " << b.x << ", y " << b.y << ", w " << b.w << ", h " << b.h << ")";
}

inline void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline void PrintTo(const CPoint& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
