// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <memory>

// The host-facing value of every parameter, shared between the host's
// threads and the audio thread. Any thread stores and loads values here
// (saves read them, loads and UI changes write them); only the audio thread
// writes the DSP's zones, from what takeChanges hands it at the start of a
// block. So a zone never changes inside a render, and nothing but a host's own
// change ever replaces a value here: a reset clears the sound and leaves these
// alone.
//
// Indices are checked by the caller.
class ParameterExchange {
public:
    // Every value 0, nothing to take; the owner publishes what its zones
    // start with.
    explicit ParameterExchange(int count) : fCount(count), fSlots(new Slot[count]) {}

    int count() const { return fCount; }

    // [any thread] The value stored last.
    float load(int index) const { return fSlots[index].fValue.load(std::memory_order_relaxed); }

    // [any thread] A new value for the DSP; the audio thread takes it at the
    // start of its next block.
    void store(int index, float value)
    {
        Slot& slot = fSlots[index];
        slot.fValue.store(value, std::memory_order_relaxed);
        slot.fChanged.store(true, std::memory_order_release);
        fAnyChanged.store(true, std::memory_order_release);
    }

    // [audio thread, or while no other thread uses the instance] A value
    // already in the zones (a host's event applied at its frame, the DSP's
    // own start): published for the other threads, nothing left to take.
    void publish(int index, float value) { fSlots[index].fValue.store(value, std::memory_order_relaxed); }

    // [audio thread] Whether takeChanges has anything to take: one load.
    bool anyChanged() const { return fAnyChanged.load(std::memory_order_relaxed); }

    // [audio thread] Calls apply(index, value) once for every value stored
    // since the last call. Each flag is swapped out before its value is read,
    // so a store that races this is taken now or at the next call, never
    // lost. With nothing stored this is one load.
    template <class Apply>
    void takeChanges(Apply&& apply)
    {
        if (!fAnyChanged.load(std::memory_order_relaxed)) return;
        if (!fAnyChanged.exchange(false, std::memory_order_acquire)) return;
        for (int i = 0; i < fCount; ++i) {
            Slot& slot = fSlots[i];
            if (!slot.fChanged.load(std::memory_order_relaxed)) continue;
            if (slot.fChanged.exchange(false, std::memory_order_acquire))
                apply(i, slot.fValue.load(std::memory_order_relaxed));
        }
    }

private:
    struct Slot {
        std::atomic<float> fValue{0.0f};
        std::atomic<bool> fChanged{false};
    };
    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                  "the audio thread may not wait for a lock");

    std::atomic<bool> fAnyChanged{false};
    int fCount;
    std::unique_ptr<Slot[]> fSlots;
};
