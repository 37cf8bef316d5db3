// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The one event buffer every format fills: frame order with ties in the order
// added, and what survives when a host sends more than fits.

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EventBuffer.h"

namespace {

using Kind = TimedEvent::Kind;

// Valid parameter indices are 0 to 2 here, so the overflow case on points outside the table uses 3
// and -1, the nearest indices on either side.
constexpr int kParameters = 3;

// The value kinds differ in point and plain, but both address a parameter by index, so on overflow
// they compete for the same parameter's last place.
TimedEvent point(int frame, int index, float value) { return {Kind::kParameterNormalized, frame, index, value}; }
TimedEvent plain(int frame, int index, float value) { return {Kind::kParameterValue, frame, index, value}; }
TimedEvent note(int frame, int key) { return {Kind::kNoteOn, frame, key, 100.0f}; }
TimedEvent bend(int frame, float value) { return {Kind::kPitchBend, frame, 0, value}; }
TimedEvent allOff(int frame) { return {Kind::kAllNotesOff, frame, 0, 0.0f}; }

// Notes numbered 0, 1, ... at one frame: a buffer filled to its brim.
std::vector<TimedEvent> notesAt(int frame, int count)
{
    // The modulo keeps keys within MIDI's 0 to 127, so they repeat in lists longer than 128: event
    // 130 has key 2.
    std::vector<TimedEvent> events;
    for (int i = 0; i < count; ++i) events.push_back(note(frame, i % 128));
    return events;
}

// Taking the left list by value lets the sum grow its own copy, so the cases can chain several
// lists in one expression.
std::vector<TimedEvent> operator+(std::vector<TimedEvent> a, const std::vector<TimedEvent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<TimedEvent> contents(const EventBuffer& buffer)
{
    // Copying allocates, which is why the first test calls this only after its counted section.
    return std::vector<TimedEvent>(buffer.data(), buffer.data() + buffer.size());
}

// Values are compared exactly, without a tolerance, because the buffer should move events and
// never recompute them. The size check comes first so that indexing b stays in range.
bool same(const std::vector<TimedEvent>& a, const std::vector<TimedEvent>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].fKind != b[i].fKind || a[i].fFrame != b[i].fFrame || a[i].fIndex != b[i].fIndex ||
            a[i].fValue != b[i].fValue)
            return false;
    }
    return true;
}

// Only the last twelve events are printed, since a full buffer would flood the message and the
// overflow cases differ mostly at the end. The shown count never exceeds the size, so the start
// index cannot wrap below zero.
std::string describe(const std::vector<TimedEvent>& events)
{
    std::ostringstream text;
    text << events.size() << " events, the last:";
    const std::size_t shown = std::min<std::size_t>(events.size(), 12);
    for (std::size_t i = events.size() - shown; i < events.size(); ++i)
        text << " (" << static_cast<int>(events[i].fKind) << " @" << events[i].fFrame << " #" << events[i].fIndex << " "
             << events[i].fValue << ")";
    return text.str();
}

constexpr int kFull = EventBuffer::kCapacity;

}  // namespace

// Points kept on overflow come on top of the capacity: the first overflow case expects kFull + 2
// events. There parameter 1 gets points at frames 5, 20 and 15 and keeps the one at 20, so the
// latest frame wins, not the last call. Only an equal frame lets the later call win: at frame 30
// the plain 0.5 replaces the point 0.4.
TEST(EventBuffer, SortsByFrameKeepsTiesInOrderAndKeepsEachParametersLastPointOnOverflow)
{
    const struct {
        const char* what;
        std::vector<TimedEvent> added;
        // Among kept points at one frame, the order added no longer counts: parameter 0 is
        // expected before parameter 2 at frame 30, though 2 was added first.
        std::vector<TimedEvent> expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"in order: as added",
         {point(0, 0, 1.0f), note(5, 60), point(9, 2, 0.5f)},
         {point(0, 0, 1.0f), note(5, 60), point(9, 2, 0.5f)}},
        {"two queues interleave by frame",
         {point(10, 1, 0.1f), point(300, 1, 0.2f), point(0, 2, 0.3f), point(200, 2, 0.4f), note(100, 60)},
         {point(0, 2, 0.3f), point(10, 1, 0.1f), note(100, 60), point(200, 2, 0.4f), point(300, 1, 0.2f)}},
        {"a list out of order is taken in frame order",
         {point(300, 1, 0.2f), point(100, 2, 0.7f), point(900, 2, 0.05f), point(-40, 0, 1.0f)},
         {point(-40, 0, 1.0f), point(100, 2, 0.7f), point(300, 1, 0.2f), point(900, 2, 0.05f)}},
        {"equal frames keep the order added, whatever came between",
         {point(50, 2, 0.1f), point(20, 0, 1.0f), point(50, 2, 0.2f), plain(50, 2, 0.3f), note(50, 61)},
         {point(20, 0, 1.0f), point(50, 2, 0.1f), point(50, 2, 0.2f), plain(50, 2, 0.3f), note(50, 61)}},
        {"exactly full: nothing lost", notesAt(7, kFull), notesAt(7, kFull)},
        {"overflow: each parameter's latest point and the bend's survive, notes do not",
         notesAt(10, kFull) + std::vector<TimedEvent>{point(5, 1, 0.1f), point(20, 1, 0.2f), point(15, 1, 0.3f),
                                                      note(0, 1), allOff(11), bend(40, 0.5f), bend(30, -0.5f)},
         notesAt(10, kFull) + std::vector<TimedEvent>{point(20, 1, 0.2f), bend(40, 0.5f)}},
        {"overflow: of equal frames the one added last, of either kind",
         notesAt(10, kFull) +
             std::vector<TimedEvent>{point(30, 2, 0.4f), plain(30, 2, 0.5f), point(30, 0, 1.0f), point(29, 0, 0.0f)},
         notesAt(10, kFull) + std::vector<TimedEvent>{point(30, 0, 1.0f), plain(30, 2, 0.5f)}},
        {"overflow: a slot's point at a fitted point's frame comes after it",
         notesAt(10, kFull - 1) + std::vector<TimedEvent>{point(10, 1, 0.6f), point(10, 1, 0.7f)},
         notesAt(10, kFull - 1) + std::vector<TimedEvent>{point(10, 1, 0.6f), point(10, 1, 0.7f)}},
        {"overflow: an earlier point than a fitted one takes its frame's place, the later one still ends",
         notesAt(10, kFull - 1) + std::vector<TimedEvent>{point(50, 1, 0.9f), point(3, 1, 0.1f)},
         std::vector<TimedEvent>{point(3, 1, 0.1f)} + notesAt(10, kFull - 1) +
             std::vector<TimedEvent>{point(50, 1, 0.9f)}},
        {"overflow: points outside the table are dropped",
         notesAt(0, kFull) + std::vector<TimedEvent>{point(1, kParameters, 1.0f), point(1, -1, 1.0f)},
         notesAt(0, kFull)},
    };
    // Built before the counting starts, so whatever the constructor allocates is not held against
    // the cases.
    EventBuffer buffer(kParameters);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One buffer for every case: each clear must forget the case before.
        std::vector<TimedEvent> sorted;
        // Only clear, add and sort are counted, as these must not allocate even when the buffer
        // overflows.
        const allocation::Counts counts = allocation::countDuring([&] {
            buffer.clear();
            for (const TimedEvent& event : c.added) buffer.add(event);
            buffer.sortByFrame();
        });
        EXPECT_EQ(counts.fAllocations, 0);
        sorted = contents(buffer);
        EXPECT_TRUE(same(sorted, c.expected)) << describe(sorted) << "\nexpected " << describe(c.expected);
    }
}

// The merge sort against the library's stable sort, on lists with many ties
// and of every length around the powers of two it merges by.
TEST(EventBuffer, OrdersAnyListAsAStableSortWould)
{
    EventBuffer buffer(kParameters);
    // A fixed seed makes every run test the same lists, and carrying it on from case to case gives
    // each case different frames.
    std::uint32_t seed = 12345;
    for (int length : {1, 2, 3, 5, 8, 17, 255, 256, 257, 1000, kFull}) {
        // A range of 1 puts every event on frame 0, a range of 4 gives many ties, and the widest
        // gives few.
        for (int range : {1, 4, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << length << " events, frames below " << range);
            std::vector<TimedEvent> events;
            for (int i = 0; i < length; ++i) {
                // Unsigned arithmetic wraps by definition, so the overflow is harmless. The low
                // bits of such a generator repeat quickly, hence the shift by 8 below. Subtracting
                // half the range brings in negative frames: a range of 4 gives -2 to 1.
                seed = seed * 1664525u + 1013904223u;
                // The value numbers the event, so a tie out of order shows.
                const int frame = static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range)) - range / 2;
                events.push_back(note(frame, 60));
                events.back().fValue = static_cast<float>(i);
            }
            buffer.clear();
            for (const TimedEvent& event : events) buffer.add(event);
            buffer.sortByFrame();
            // The reference sort works in place, so it must follow the adds; otherwise the buffer
            // would receive a list already in order.
            std::stable_sort(events.begin(), events.end(),
                             [](const TimedEvent& a, const TimedEvent& b) { return a.fFrame < b.fFrame; });
            EXPECT_TRUE(same(contents(buffer), events));
        }
    }
}
