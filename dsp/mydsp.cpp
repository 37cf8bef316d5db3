// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "mydsp.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "MetadataKeys.h"
#include "ReverbKernel.h"

// The output is bit-exact by design: every operation must be rounded on its
// own, in the order the brackets give. Value-changing float optimisations
// would break that, so refuse to build with them. (Contraction into fused
// multiply-adds has no macro; the flags test of tests/dsp checks it.)
#if defined(__FAST_MATH__) || defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || \
    defined(__NO_SIGNED_ZEROS__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "mydsp.cpp must be built without -ffast-math or any of its value-changing parts"
#endif

namespace {

// Delay per hertz of sample rate for each stage: the float nearest to
// N / 44100, N being the stage's length at 44.1 kHz, given by its bits so
// that no compiler's decimal conversion can move it.
constexpr float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Indexed from zero: entry 0 sets fCombDelay1 and entry 7 sets fCombDelay8; the allpass table
// below is numbered the same way.
constexpr float kCombDelayPerHz[8] = {
    fromBits(0x3CCF4EC9), fromBits(0x3CDCAEB5), fromBits(0x3CED370E), fromBits(0x3CFBE3DB),
    fromBits(0x3D04133A), fromBits(0x3D0A7BDB), fromBits(0x3D109D27), fromBits(0x3D162FC9),
};
constexpr float kAllpassDelayPerHz[4] = {
    fromBits(0x3C4E9091),
    fromBits(0x3C23D70A),
    fromBits(0x3BFD604B),
    fromBits(0x3BA72F05),
};

// computeRateConstants limits the rate to this range before any delay is derived from it, which
// bounds the comb delays too.
constexpr float kMinRate = 1.0f;
constexpr float kMaxRate = 192000.0f;
constexpr int kMaxAllpassDelay = 1024;

// Truncates toward zero and needs no cap of its own: at the highest clamped rate, 192000, the
// longest comb comes to about 7040 samples, inside a line of kCombLineLength (8192).
int combDelay(int stage, float rate) { return static_cast<int>(kCombDelayPerHz[stage] * rate); }

// Gives one sample less than the truncated length, held to 0..kMaxAllpassDelay. At 192000 the
// first stage truncates to 2420, becomes 2419 and is capped at 1024, while the last truncates to
// 979 and stays at 978. At a rate of 1 the product is below one, so the subtraction gives -1 and
// the result is 0.
int allpassDelay(int stage, float rate)
{
    int delay = static_cast<int>(kAllpassDelayPerHz[stage] * rate) - 1;
    if (delay <= 0) return 0;
    if (delay >= kMaxAllpassDelay) return kMaxAllpassDelay;
    return delay;
}

// MetadataSink compares keys by address, so an equal text elsewhere does not find these entries.
// These arrays are local to this source; outside readers have to walk pairs() and compare the
// texts.
constexpr char kCompilationOptionsKey[] = "compilation_options";
constexpr char kDelaysLibNameKey[] = "delays_lib_name";
constexpr char kDelaysLibVersionKey[] = "delays_lib_version";
constexpr char kFilenameKey[] = "filename";
constexpr char kFiltersAllpassCombAuthorKey[] = "filters_lib_allpass_comb_author";
constexpr char kFiltersAllpassCombCopyrightKey[] = "filters_lib_allpass_comb_copyright";
constexpr char kFiltersAllpassCombLicenseKey[] = "filters_lib_allpass_comb_license";
constexpr char kFiltersLowpass0Highpass1Key[] = "filters_lib_lowpass0_highpass1";
constexpr char kFiltersLibNameKey[] = "filters_lib_name";
constexpr char kLibraryPathKey[] = "library_path";
constexpr char kMathsAuthorKey[] = "maths_lib_author";
constexpr char kMathsCopyrightKey[] = "maths_lib_copyright";
constexpr char kMathsLicenseKey[] = "maths_lib_license";
constexpr char kMathsNameKey[] = "maths_lib_name";
constexpr char kMathsVersionKey[] = "maths_lib_version";
constexpr char kReverbsLibNameKey[] = "reverbs_lib_name";
constexpr char kReverbsLibVersionKey[] = "reverbs_lib_version";

constexpr char kFiltersCopyright[] = "Copyright (C) 2026 Ilse Marwood";
constexpr char kMathsOrganisation[] = "Zemno Audio Works";

}  // namespace

int mydsp::inputCount() { return 1; }

int mydsp::outputCount() { return 1; }

// Hands the collector the addresses of the control members, so later changes through them reach
// this instance directly. The slider defaults, 0.5 for res and 0 for wet, repeat what
// resetControls writes; change both together.
void mydsp::declareControls(UI* collector)
{
    collector->openColumnGroup("Mossgarden");
    collector->addToggleButton("bypass", &fBypass);
    collector->attachMetadata(&fRes, metadata::kStyle, "knob");
    collector->addColumnSlider("res", &fRes, 0.5f, 0.0f, 1.0f, 0.01f);
    collector->attachMetadata(&fWet, metadata::kStyle, "knob");
    collector->addColumnSlider("wet", &fWet, 0.0f, 0.0f, 1.0f, 0.01f);
    collector->closeGroup();
}

int mydsp::currentSampleRate() { return fRate; }

void mydsp::prepare(int sampleRate) { prepareInstance(sampleRate); }

// Besides setting the rate, this discards the user's control settings and the sounding tail.
// computeRateConstants alone changes the delays but keeps both, along with the samples already in
// the lines.
void mydsp::prepareInstance(int sampleRate)
{
    computeRateConstants(sampleRate);
    resetControls();
    clearState();
}

void mydsp::computeRateConstants(int sampleRate)
{
    // The requested rate is kept as given for currentSampleRate; only the delays use the clamped
    // one. For 384000, fRate is 384000 and fRateClamped is 192000; zero or a negative rate clamps
    // to 1.
    fRate = sampleRate;
    float rate = static_cast<float>(sampleRate);
    rate = rate > kMinRate ? (rate < kMaxRate ? rate : kMaxRate) : kMinRate;
    fRateClamped = rate;
    fCombDelay1 = combDelay(0, rate);
    fCombDelay2 = combDelay(1, rate);
    fCombDelay3 = combDelay(2, rate);
    fCombDelay4 = combDelay(3, rate);
    fCombDelay5 = combDelay(4, rate);
    fCombDelay6 = combDelay(5, rate);
    fCombDelay7 = combDelay(6, rate);
    fCombDelay8 = combDelay(7, rate);
    fAllpassDelay1 = allpassDelay(0, rate);
    fAllpassDelay2 = allpassDelay(1, rate);
    fAllpassDelay3 = allpassDelay(2, rate);
    fAllpassDelay4 = allpassDelay(3, rate);
}

void mydsp::resetControls()
{
    fRes = 0.5f;
    fBypass = 0.0f;
    fWet = 0.0f;
}

// Zeroes the signal history and the write position, and leaves controls, rate and delays as they
// are. A stage added to the class needs its line and its pairs added here, or old sound would
// survive a clear.
void mydsp::clearState()
{
    fWriteIndex = 0;
    for (float(*pair)[2] :
         {&fDamp1,    &fDamp2,    &fDamp3,       &fDamp4,       &fDamp5,       &fDamp6,      &fDamp7,
          &fDamp8,    &fCombOut1, &fCombOut2,    &fCombOut3,    &fCombOut4,    &fCombOut5,   &fCombOut6,
          &fCombOut7, &fCombOut8, &fAllpassOut1, &fAllpassOut2, &fAllpassOut3, &fAllpassOut4}) {
        (*pair)[0] = 0.0f;
        (*pair)[1] = 0.0f;
    }
    for (float(*line)[kCombLineLength] :
         {&fCombLine1, &fCombLine2, &fCombLine3, &fCombLine4, &fCombLine5, &fCombLine6, &fCombLine7, &fCombLine8}) {
        // line points to a whole array, so sizeof(*line) is 8192 floats, 32768 bytes, and not the
        // size of a pointer.
        std::memset(*line, 0, sizeof(*line));
    }
    // Cleared by name because the fourth line is shorter than the other three, so one array
    // pointer type could not cover them all.
    std::memset(fAllpassLine1, 0, sizeof(fAllpassLine1));
    std::memset(fAllpassLine2, 0, sizeof(fAllpassLine2));
    std::memset(fAllpassLine3, 0, sizeof(fAllpassLine3));
    std::memset(fAllpassLine4, 0, sizeof(fAllpassLine4));
}

namespace {

// Serves as both the alignment and the modulus. With an 8-byte virtual table pointer, fCombLine1
// lies 32 bytes into the object, so the instance starts at (4096 + 512 - 32) % 4096 = 480, and 480
// + 32 gives the wanted 512.
constexpr std::size_t kPageBytes = 4096;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// How far past a page start an instance begins, for its first line to start
// kFirstLinePageOffset into the page.
constexpr std::size_t kInstancePageOffset =
    (kPageBytes + mydsp::kFirstLinePageOffset - offsetof(mydsp, fCombLine1) % kPageBytes) % kPageBytes;
#pragma GCC diagnostic pop

}  // namespace

// Over-allocates by the offset and returns an address inside the allocation, so only the matching
// operator delete below can release it. Failure throws std::bad_alloc. The memory is not zeroed
// here.
void* mydsp::operator new(std::size_t size)
{
    void* page = ::operator new (size + kInstancePageOffset, std::align_val_t{kPageBytes});
    return static_cast<unsigned char*>(page) + kInstancePageOffset;
}

void mydsp::operator delete(void* instance) noexcept
{
    // Without this test, subtracting the offset would turn null into a bogus address to free.
    if (instance == nullptr) return;
    ::operator delete (static_cast<unsigned char*>(instance) - kInstancePageOffset, std::align_val_t{kPageBytes});
}

// The parentheses matter: they value-initialise the object, which zero-fills it; plain new mydsp
// would leave the members indeterminate. The caller owns the result and may delete it through
// dsp*, since the virtual destructor leads to this class's operator delete.
dsp* mydsp::createBlank() { return new mydsp(); }

void mydsp::reportMetadata(MetadataSink* sink)
{
    sink->store(kCompilationOptionsKey, "-single -scal -I libraries/ -I project/ -lang wasm");
    sink->store(kDelaysLibNameKey, "Zemno Delay Library");
    sink->store(kDelaysLibVersionKey, "0.1");
    sink->store(kFilenameKey, "Mossgarden.dsp");
    sink->store(kFiltersAllpassCombAuthorKey, "Ilse Marwood");
    sink->store(kFiltersAllpassCombCopyrightKey, kFiltersCopyright);
    sink->store(kFiltersAllpassCombLicenseKey, "MIT-style licence");
    sink->store(kFiltersLowpass0Highpass1Key, kFiltersCopyright);
    sink->store(kFiltersLibNameKey, "Zemno Filters Library");
    sink->store(kLibraryPathKey, "ZemnoDSP");
    sink->store(kMathsAuthorKey, kMathsOrganisation);
    sink->store(kMathsCopyrightKey, kMathsOrganisation);
    sink->store(kMathsLicenseKey, "LGPL with exception");
    sink->store(kMathsNameKey, "Zemno Math Library");
    sink->store(kMathsVersionKey, "2.1");
    // The one key here taken from MetadataKeys.h, so other sources can look it up with find.
    sink->store(metadata::kName, "Mossgarden");
    sink->store(kReverbsLibNameKey, "Zemno Reverb Library");
    sink->store(kReverbsLibVersionKey, "0.0");
}

// The flow runs vectorised (ReverbKernel.h): on x86-64 with 256-bit registers
// where the processor has them, on AArch64 with NEON; every variant gives the
// same bits.
void mydsp::render(int count, float** inputs, float** outputs)
{
#if defined(__aarch64__)
    reverb::renderNeon(*this, count, inputs[0], outputs[0]);
#else
    // Tested at run time, because AVX instructions would fault on a processor without them.
    if (reverb::cpuHasAvx())
        reverb::renderAvx(*this, count, inputs[0], outputs[0]);
    else
        reverb::renderSse2(*this, count, inputs[0], outputs[0]);
#endif
}

// The timestamp is ignored: the block is rendered at once, exactly as by render.
void mydsp::renderAt(double /*timestamp*/, int count, float** inputs, float** outputs)
{
    render(count, inputs, outputs);
}

// Channel 0 is the only one; any other index, negative ones included, yields -1.
int mydsp::inputChannelRate(int channel) { return channel == 0 ? 1 : -1; }

int mydsp::outputChannelRate(int channel) { return channel == 0 ? 1 : -1; }
