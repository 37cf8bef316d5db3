#include "VoicePool.h"

#include <cmath>

float noteFrequency(int note)
{
    const float exponent = (static_cast<float>(note) - 69.0f) * 0.083333336f;
    const double power = std::pow(2.0, static_cast<double>(exponent));
    return 440.0f * static_cast<float>(power);
}
