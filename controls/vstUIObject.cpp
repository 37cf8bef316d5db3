// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "vstUIObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Writes up to capacity - 1 bytes of text and a terminator.
void copyBounded(char* text, std::size_t capacity, const char* source, std::size_t length)
{
    // Without this return, capacity - 1 would wrap to the largest size_t and the copy would run
    // past the buffer.
    if (capacity == 0) return;
    // One byte is kept for the terminator: a 10-byte source with capacity 8 copies 7 bytes and
    // ends at text[7]. The cut counts bytes, so it can split a multi-byte character.
    std::size_t copied = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(text, source, copied);
    text[copied] = '\0';
}

void copyBounded(char* text, std::size_t capacity, const char* source)
{
    copyBounded(text, capacity, source, std::strlen(source));
}

// snprintf never writes past capacity and always terminates when capacity > 0.
template <typename... Args>
void formatBounded(char* text, std::size_t capacity, const char* format, Args... args)
{
    if (capacity == 0) return;
    std::snprintf(text, capacity, format, args...);
}

float clampUnit(double value)
{
    float v = static_cast<float>(value);
    float r = v < 1.0f ? v : 1.0f;  // not a number gives 1
    // Negative zero fails this test too, so the result is a plain 0.
    return r > 0.0f ? r : 0.0f;
}

// Compares before narrowing to float. Exactly 0.5 is off, and so is a value that is not a number,
// since the comparison is then false.
float switchValue(double value) { return value > 0.5 ? 1.0f : 0.0f; }

void formatSwitch(char* text, std::size_t capacity, float zoneValue)
{
    copyBounded(text, capacity, zoneValue > 0.5f ? "ON" : "OFF");
}

}  // namespace

std::int32_t saturatingTruncate(double value)
{
    // Must come first: a value that is not a number fails both range tests below and would reach
    // the cast.
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Multiplies the step by ten until it is whole and counts the rounds: 0.25 goes to 2.5, then 25,
// which gives 2. Whole steps, zero included, give 0.
std::int32_t precisionForStep(float step)
{
    if (std::isnan(step) || step == std::floor(step)) return 0;
    float scaled = step * 10.0f;
    std::int32_t precision = 1;
    while (scaled != std::floor(scaled)) {
        // Bounds the loop: a step still not whole after five rounds, such as 1/3, gets 6 without a
        // further test.
        if (precision == 5) return 6;
        scaled = scaled * 10.0f;
        ++precision;
    }
    return precision;
}

// The label is copied, so it must not be null. The zone is only borrowed: it must outlive the
// control, and nothing is written to it here.
vstUIObject::vstUIObject(const char* label, float* zone) : fLabel(label), fZone(zone) {}

vstUIObject::~vstUIObject() = default;

void vstUIObject::copyLabel(char* text, std::size_t capacity)
{
    copyBounded(text, capacity, fLabel.data(), fLabel.size());
}

// The mapping is virtual, so a derived class that overrides plainFromNormalized changes what is
// stored here as well.
void vstUIObject::setNormalized(double value) { *fZone = plainFromNormalized(value); }

void vstUIObject::setPlain(double value) { *fZone = plainFromPlain(value); }

float vstUIObject::getNormalized() { return normalizedFromPlain(*fZone); }

float vstUIObject::getPlain() { return *fZone; }

void vstUIObject::formatValue(char* text, std::size_t capacity) { formatPlain(*fZone, text, capacity); }

float vstUIObject::plainFromNormalized(double value) { return clampUnit(value); }

// The buttons inherit this, so setPlain(0.3) on one stores 0.3, while setNormalized(0.3) stores 0.
float vstUIObject::plainFromPlain(double value) { return clampUnit(value); }

float vstUIObject::normalizedFromPlain(float plain) { return plain; }

void vstUIObject::formatPlain(float plain, char* text, std::size_t capacity)
{
    formatBounded(text, capacity, "%f", static_cast<double>(plain));
}

std::int32_t vstUIObject::labelChecksum()
{
    std::int32_t sum = 0;
    // The cast fixes the sign of bytes above 127 whatever the platform's char is: 0xE9 counts as
    // -23. The order of the bytes does not affect the sum, and an empty label gives 0.
    for (char byte : fLabel) sum += static_cast<signed char>(byte);
    return sum;
}

vstButton::vstButton(const char* label, float* zone) : vstUIObject(label, zone) {}

void vstButton::setNormalized(double value) { *fZone = plainFromNormalized(value); }

float vstButton::getNormalized() { return *fZone; }

void vstButton::formatValue(char* text, std::size_t capacity) { formatPlain(*fZone, text, capacity); }

float vstButton::plainFromNormalized(double value) { return switchValue(value); }

void vstButton::formatPlain(float plain, char* text, std::size_t capacity) { formatSwitch(text, capacity, plain); }

vstCheckButton::vstCheckButton(const char* label, float* zone) : vstUIObject(label, zone) {}

void vstCheckButton::setNormalized(double value) { *fZone = plainFromNormalized(value); }

float vstCheckButton::getNormalized() { return *fZone; }

void vstCheckButton::formatValue(char* text, std::size_t capacity) { formatPlain(*fZone, text, capacity); }

float vstCheckButton::plainFromNormalized(double value) { return switchValue(value); }

void vstCheckButton::formatPlain(float plain, char* text, std::size_t capacity) { formatSwitch(text, capacity, plain); }

// Keeps init for callers to read but does not store it in the zone. The precision is worked out
// once, from the step.
vstSlider::vstSlider(const char* label, float* zone, float init, float min, float max, float step)
    : vstUIObject(label, zone), fInit(init), fMin(min), fMax(max), fStep(step), fPrecision(precisionForStep(step))
{
}

void vstSlider::setNormalized(double value) { *fZone = plainFromNormalized(value); }

void vstSlider::setPlain(double value) { *fZone = plainFromPlain(value); }

float vstSlider::getNormalized() { return normalizedFromPlain(*fZone); }

void vstSlider::formatValue(char* text, std::size_t capacity) { formatPlain(*fZone, text, capacity); }

float vstSlider::plainFromNormalized(double value)
{
    float normalized = static_cast<float>(value);
    float range = fMax - fMin;
    // Multiply and add stay separate steps, each rounded to float; a fused operation would round
    // once and could change the last bit of the stored value.
    float scaled = range * normalized;
    float plain = scaled + fMin;
    // A value that is not a number compares false with both bounds, so it needs its own test to
    // end at the minimum.
    if (plain < fMin || std::isnan(plain)) return fMin;
    if (plain > fMax) return fMax;
    return plain;
}

float vstSlider::plainFromPlain(double value)
{
    float plain = static_cast<float>(value);
    if (plain < fMin || std::isnan(plain)) return fMin;
    if (plain >= fMax) return fMax;
    return plain;
}

// Inverse of the scaling, without a clamp: 10010 in 20 to 20000 gives 0.5, and a zone outside the
// range gives a result outside [0, 1]. The bounds must differ, or this divides by zero.
float vstSlider::normalizedFromPlain(float plain) { return (plain - fMin) / (fMax - fMin); }

void vstSlider::formatPlain(float plain, char* text, std::size_t capacity)
{
    // With decimals the text is rounded, so 0.257 at precision 2 shows 0.26; without them it is
    // truncated, so 3.9 shows 3 and -3.9 shows -3.
    if (fPrecision > 0)
        formatBounded(text, capacity, "%.*f", static_cast<int>(fPrecision), static_cast<double>(plain));
    else
        formatBounded(text, capacity, "%d", static_cast<int>(saturatingTruncate(plain)));
}
