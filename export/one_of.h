// Whether a number is one of a short list: the choice tables of the conversions name recorder
// models, screen modes and rates by their numbers.
#pragma once

#include <algorithm>
#include <initializer_list>

inline bool In(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}
