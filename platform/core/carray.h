// CArray: the program's growable array. Every element access is bounds-checked and throws
// CIndexError, so a bad index from card data can never touch memory outside the array.
#pragma once

#include "platform/core/index_error.h"

#include <algorithm>
#include <utility>
#include <vector>

template <class T>
class CArray {
public:
    CArray() = default;

    int GetSize() const { return static_cast<int>(items_.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return items_.empty(); }

    // Grows with default-constructed elements or shrinks, destroying the elements beyond the size.
    void SetSize(int size) {
        if (size < 0) {
            throw CIndexError(size, GetSize());
        }
        items_.resize(static_cast<std::size_t>(size));
    }
    void RemoveAll() { items_.clear(); }

    T& GetAt(int index) { return items_[Checked(index)]; }
    const T& GetAt(int index) const { return items_[Checked(index)]; }
    T& ElementAt(int index) { return GetAt(index); }
    T& operator[](int index) { return GetAt(index); }
    const T& operator[](int index) const { return GetAt(index); }
    void SetAt(int index, const T& value) { items_[Checked(index)] = value; }

    // Assigns at index, growing the array when the index lies beyond its end.
    void SetAtGrow(int index, const T& value) {
        if (index < 0) {
            throw CIndexError(index, GetSize());
        }
        if (index >= GetSize()) {
            items_.resize(static_cast<std::size_t>(index) + 1);
        }
        items_[static_cast<std::size_t>(index)] = value;
    }

    int Add(const T& value) {
        items_.push_back(value);
        return GetSize() - 1;
    }
    int Add(T&& value) {
        items_.push_back(std::move(value));
        return GetSize() - 1;
    }

    // Moves value in at index, moving later elements up; an index past the end grows the array.
    void InsertAt(int index, T&& value) {
        if (index < 0) {
            throw CIndexError(index, GetSize());
        }
        if (index > GetSize()) {
            items_.resize(static_cast<std::size_t>(index));
        }
        items_.insert(items_.begin() + index, std::move(value));
    }

    // Inserts count copies at index, moving later elements up; an index past the end grows the array.
    void InsertAt(int index, const T& value, int count = 1) {
        if (index < 0 || count < 0) {
            throw CIndexError(index, GetSize());
        }
        if (index > GetSize()) {
            items_.resize(static_cast<std::size_t>(index));
        }
        items_.insert(items_.begin() + index, static_cast<std::size_t>(count), value);
    }

    void RemoveAt(int index, int count = 1) {
        if (index < 0 || count < 0 || index + count > GetSize()) {
            throw CIndexError(index + count - 1, GetSize());
        }
        items_.erase(items_.begin() + index, items_.begin() + index + count);
    }

    void Append(const CArray& other) { items_.insert(items_.end(), other.items_.begin(), other.items_.end()); }
    void Copy(const CArray& other) { items_ = other.items_; }

    T* GetData() { return items_.data(); }
    const T* GetData() const { return items_.data(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::size_t Checked(int index) const {
        if (index < 0 || index >= GetSize()) {
            throw CIndexError(index, GetSize());
        }
        return static_cast<std::size_t>(index);
    }

    std::vector<T> items_;
};
