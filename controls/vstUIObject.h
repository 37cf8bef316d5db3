// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One host-visible control bound to one zone (a float inside a DSP instance).
// It maps the host's normalised value in [0, 1] to the zone's own units and
// back, and formats the zone for display. All arithmetic is single precision
// with every operation rounded on its own.
//
// The text operations take the capacity of the buffer they write, in bytes
// (terminator included), and cut the text to fit; a capacity of 0 writes
// nothing.
class vstUIObject {
public:
    vstUIObject(const char* label, float* zone);
    virtual ~vstUIObject();

    virtual void copyLabel(char* text, std::size_t capacity);
    virtual void setNormalized(double value);
    virtual void setPlain(double value);
    virtual float getNormalized();
    virtual float getPlain();
    virtual void formatValue(char* text, std::size_t capacity);
    virtual std::int32_t labelChecksum();

    // The same mappings and texts for a value given, leaving the zone alone:
    // what setNormalized and setPlain would store, what getNormalized would
    // answer and formatValue would write while the zone held plain.
    virtual float plainFromNormalized(double value);
    virtual float plainFromPlain(double value);
    virtual float normalizedFromPlain(float plain);
    virtual void formatPlain(float plain, char* text, std::size_t capacity);

    float* zone() const { return fZone; }
    const std::string& label() const { return fLabel; }

protected:
    std::string fLabel;
    float* fZone;
};

class vstButton : public vstUIObject {
public:
    vstButton(const char* label, float* zone);

    void setNormalized(double value) override;
    float getNormalized() override;
    void formatValue(char* text, std::size_t capacity) override;
    float plainFromNormalized(double value) override;
    void formatPlain(float plain, char* text, std::size_t capacity) override;
};

class vstCheckButton : public vstUIObject {
public:
    vstCheckButton(const char* label, float* zone);

    void setNormalized(double value) override;
    float getNormalized() override;
    void formatValue(char* text, std::size_t capacity) override;
    float plainFromNormalized(double value) override;
    void formatPlain(float plain, char* text, std::size_t capacity) override;
};

class vstSlider : public vstUIObject {
public:
    vstSlider(const char* label, float* zone, float init, float min, float max, float step);

    void setNormalized(double value) override;
    void setPlain(double value) override;
    float getNormalized() override;
    void formatValue(char* text, std::size_t capacity) override;
    float plainFromNormalized(double value) override;
    float plainFromPlain(double value) override;
    float normalizedFromPlain(float plain) override;
    void formatPlain(float plain, char* text, std::size_t capacity) override;

    float init() const { return fInit; }
    float min() const { return fMin; }
    float max() const { return fMax; }
    float step() const { return fStep; }
    int precision() const { return fPrecision; }

private:
    float fInit;
    float fMin;
    float fMax;
    float fStep;
    std::int32_t fPrecision;
};

// Truncates toward zero into the int32 range: out-of-range values saturate and
// a value that is not a number gives 0, where a plain conversion would be
// undefined.
std::int32_t saturatingTruncate(double value);

// Number of decimals a slider with this step displays (0 to 6).
std::int32_t precisionForStep(float step);
