// CUnitArray: the growable array of the records and lists (texts, words, times, list elements).
// It adds nothing to CArray; elements are reached with bounds-checked access.
#pragma once

#include "platform/core/carray.h"

template <class T> class CUnitArray : public CArray<T> {};
