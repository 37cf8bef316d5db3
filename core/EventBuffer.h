// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "TimedEvent.h"

// One block's events as every format hands them to PluginInstance::process:
// each wrapper adds what its host's lists hold, in the lists' order, and the
// instance takes them sorted by frame.
//
// Order: sortByFrame puts the events in frame order; events of one frame keep
// the order they were added in (a stable sort). So points from several
// queues interleave as their frames say, and a list out of order is applied
// in frame order, not as listed.
//
// Overflow: kCapacity events fit. Past that, nothing that decides where a
// value ends up is lost: each parameter (and the pitch bend) keeps, in a slot
// of its own, its latest point of those that did not fit (the highest frame;
// of equal frames the one added last), so every parameter leaves the block at
// the value its host meant, while points in between may be skipped. Notes and
// all-notes-off past kCapacity are dropped, as is a point for a parameter
// index outside the table (which would change nothing anyway).
//
// Allocates only when built; add and sortByFrame never allocate, lock or
// throw, so a wrapper may fill it on the audio thread.
class EventBuffer {
public:
    static constexpr int kCapacity = 1024;

    // Slots for parameters 0 to parameterCount - 1.
    explicit EventBuffer(int parameterCount);

    // Empties the buffer for the next block.
    void clear()
    {
        fSize = 0;
        fInFrameOrder = true;
        if (fAnySlotUsed) forgetSlots();
    }
    void add(const TimedEvent& event)
    {
        if (fSize == kCapacity) {
            addPastCapacity(event);
            return;
        }
        if (fSize > 0 && event.fFrame < fEvents[fSize - 1].fFrame) fInFrameOrder = false;
        fEvents[fSize++] = event;
    }
    // Brings in the overflow slots and sorts; the buffer then reads as the
    // block's events until the next clear. Adding after it is not allowed.
    // A block that fitted in frame order costs two tests.
    void sortByFrame()
    {
        if (fAnySlotUsed || !fInFrameOrder) arrange();
    }

    const TimedEvent* data() const { return fEvents.data(); }
    int size() const { return fSize; }
    const TimedEvent& operator[](int index) const { return fEvents[index]; }

private:
    // The slot an overflowing event may take, or -1 when it is dropped.
    int slotFor(const TimedEvent& event) const;
    void addPastCapacity(const TimedEvent& event);
    void forgetSlots();
    void arrange();
    void mergeSort();

    int fParameterCount;
    // Room for kCapacity events and every slot's event, so that the slots
    // join the block without moving anything else.
    std::vector<TimedEvent> fEvents;
    std::vector<TimedEvent> fScratch;
    std::vector<TimedEvent> fSlots;
    std::vector<unsigned char> fSlotUsed;
    int fSize = 0;
    bool fInFrameOrder = true;
    bool fAnySlotUsed = false;
};
