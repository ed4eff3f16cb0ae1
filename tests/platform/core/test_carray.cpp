/*
 * Checks that CArray fills gaps with default elements when it grows, and that bad indexes throw
 * CIndexError.
 */
#include "platform/core/carray.h"
#include "platform/core/cstring.h"

#include <gtest/gtest.h>

namespace {

TEST(CArray, GrowsInsertsAndRemoves) {
    CArray<CString> a;
    EXPECT_TRUE(a.IsEmpty());
    a.SetAtGrow(2, "c");
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[0], "");
    a.InsertAt(0, "z");
    EXPECT_EQ(a[3], "c");
    // The size is 4 here, so indexes 4 and 5 become the gap; RemoveAt(4, 2) then removes just
    // those.
    a.InsertAt(6, "far");  // past the end: the gap is filled with empty elements
    EXPECT_EQ(a.GetSize(), 7);
    a.RemoveAt(4, 2);
    EXPECT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[4], "far");
    a.SetSize(1);
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a.Add("x"), 1);
}

TEST(CArray, EveryBadIndexThrowsTheOneExceptionType) {
    CArray<unsigned> a;
    a.SetSize(2);
    EXPECT_THROW(a[2], CIndexError);
    EXPECT_THROW(a.GetAt(-1), CIndexError);
    EXPECT_THROW(a.SetAt(5, 1), CIndexError);
    EXPECT_THROW(a.SetAtGrow(-1, 1), CIndexError);
    EXPECT_THROW(a.RemoveAt(1, 2), CIndexError);
    EXPECT_THROW(a.SetSize(-1), CIndexError);
    // None of the failed calls changed the size.
    EXPECT_EQ(a.GetSize(), 2);
}

} // namespace
