// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "EventBuffer.h"

#include <algorithm>

namespace {

// The last slot is the pitch bend's.
int slotCount(int parameterCount) { return std::max(parameterCount, 0) + 1; }

}  // namespace

EventBuffer::EventBuffer(int parameterCount)
    : fParameterCount(std::max(parameterCount, 0)),
      fEvents(kCapacity + slotCount(parameterCount)),
      fScratch(fEvents.size()),
      fSlots(slotCount(parameterCount)),
      fSlotUsed(slotCount(parameterCount), 0)
{
}

void EventBuffer::forgetSlots()
{
    std::fill(fSlotUsed.begin(), fSlotUsed.end(), 0);
    fAnySlotUsed = false;
}

int EventBuffer::slotFor(const TimedEvent& event) const
{
    switch (event.fKind) {
    case TimedEvent::Kind::kParameterValue:
    case TimedEvent::Kind::kParameterNormalized:
        return event.fIndex >= 0 && event.fIndex < fParameterCount ? event.fIndex : -1;
    case TimedEvent::Kind::kPitchBend: return fParameterCount;
    case TimedEvent::Kind::kNoteOn:
    case TimedEvent::Kind::kNoteOff:
    case TimedEvent::Kind::kAllNotesOff: break;
    }
    return -1;
}

void EventBuffer::addPastCapacity(const TimedEvent& event)
{
    const int slot = slotFor(event);
    if (slot < 0) return;
    if (fSlotUsed[slot] && event.fFrame < fSlots[slot].fFrame) return;
    fSlots[slot] = event;
    fSlotUsed[slot] = 1;
    fAnySlotUsed = true;
}

void EventBuffer::arrange()
{
    if (fAnySlotUsed) {
        // After everything that fitted: of equal frames, a slot's event was
        // added last.
        for (std::size_t slot = 0; slot < fSlots.size(); ++slot) {
            if (fSlotUsed[slot]) fEvents[fSize++] = fSlots[slot];
        }
        forgetSlots();
    }
    mergeSort();
    fInFrameOrder = true;
}

// Bottom-up, between the events and the scratch room: stable, O(n log n)
// for any order a host sends, and no memory of its own.
void EventBuffer::mergeSort()
{
    TimedEvent* from = fEvents.data();
    TimedEvent* to = fScratch.data();
    for (int width = 1; width < fSize; width *= 2) {
        for (int begin = 0; begin < fSize; begin += 2 * width) {
            const int middle = std::min(begin + width, fSize);
            const int end = std::min(begin + 2 * width, fSize);
            int left = begin;
            int right = middle;
            int out = begin;
            // Ties go to the left run, which was added first.
            while (left < middle && right < end)
                to[out++] = from[right].fFrame < from[left].fFrame ? from[right++] : from[left++];
            while (left < middle) to[out++] = from[left++];
            while (right < end) to[out++] = from[right++];
        }
        std::swap(from, to);
    }
    if (from != fEvents.data()) std::copy(from, from + fSize, fEvents.data());
}
