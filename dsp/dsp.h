// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <map>

#include "UI.h"

// Key and value texts a DSP reports about itself. Keys are ordered and
// compared by address: a reader finds a pair only under the constant the DSP
// used (see MetadataKeys.h). The texts are constants the sink does not own.
class MetadataSink {
public:
    void store(const char* key, const char* value) { fPairs[key] = value; }

    // The value stored under key, or fallback when there is none.
    const char* find(const char* key, const char* fallback) const
    {
        auto found = fPairs.find(key);
        return found == fPairs.end() ? fallback : found->second;
    }

    std::size_t size() const { return fPairs.size(); }
    const std::map<const char*, const char*>& pairs() const { return fPairs; }

private:
    std::map<const char*, const char*> fPairs;
};

// A signal processor that declares its controls, is prepared for a sample
// rate and renders blocks. inputs and outputs are arrays of channel pointers,
// each channel holding count consecutive samples.
//
// prepare(rate) is prepareInstance(rate), which is computeRateConstants(rate),
// resetControls() and clearState() in that order. An instance starts
// zero-filled, which is its cleared state, and clearing a cleared instance
// changes nothing: callers may leave out a clearState that follows only
// preparation or the zero fill.
class dsp {
public:
    virtual ~dsp() = default;

    virtual int inputCount() = 0;
    virtual int outputCount() = 0;
    virtual void declareControls(UI* collector) = 0;
    virtual int currentSampleRate() = 0;
    virtual void prepare(int sampleRate) = 0;
    virtual void prepareInstance(int sampleRate) = 0;
    virtual void computeRateConstants(int sampleRate) = 0;
    virtual void resetControls() = 0;
    virtual void clearState() = 0;
    virtual dsp* createBlank() = 0;
    virtual void reportMetadata(MetadataSink* sink) = 0;
    virtual void render(int count, float** inputs, float** outputs) = 0;
    virtual void renderAt(double timestamp, int count, float** inputs, float** outputs) = 0;
    virtual int inputChannelRate(int channel) = 0;
    virtual int outputChannelRate(int channel) = 0;
};
