// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>

// A first-in, first-out queue over a ring of slots. Storage is reserved up
// front and only grows (doubling) when a push finds it full, so a queue that
// stays within its reserve never allocates.
template <typename T>
class RingQueue {
public:
    explicit RingQueue(std::size_t reserve = 0) { grow(reserve); }

    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;

    bool empty() const { return fSize == 0; }
    std::size_t size() const { return fSize; }
    std::size_t capacity() const { return fCapacity; }

    T& front() { return fSlots[fHead]; }
    const T& front() const { return fSlots[fHead]; }

    // Position 0 is the front.
    T& operator[](std::size_t position) { return fSlots[(fHead + position) % fCapacity]; }
    const T& operator[](std::size_t position) const { return fSlots[(fHead + position) % fCapacity]; }

    void reserve(std::size_t capacity) { grow(capacity); }

    void push_back(const T& value)
    {
        if (fSize == fCapacity) grow(fCapacity == 0 ? 16 : fCapacity * 2);
        fSlots[(fHead + fSize) % fCapacity] = value;
        ++fSize;
    }

    void pop_front()
    {
        fHead = (fHead + 1) % fCapacity;
        --fSize;
    }

    void clear()
    {
        fHead = 0;
        fSize = 0;
    }

private:
    void grow(std::size_t capacity)
    {
        if (capacity <= fCapacity) return;
        std::unique_ptr<T[]> slots(new T[capacity]);
        for (std::size_t i = 0; i < fSize; ++i) slots[i] = (*this)[i];
        fSlots = std::move(slots);
        fCapacity = capacity;
        fHead = 0;
    }

    std::unique_ptr<T[]> fSlots;
    std::size_t fCapacity = 0;
    std::size_t fHead = 0;
    std::size_t fSize = 0;
};
