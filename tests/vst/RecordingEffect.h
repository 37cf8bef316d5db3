// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "AudioEffectX.h"

// One call that reached an operation of the effect, with the arguments that
// operation takes (unused ones stay zero).
struct Call {
    // The method's name, with ".outputs" added on the second entry of a process call.
    std::string name;
    // Holds whichever small number the method takes: a parameter or pin index, a MIDI channel, or
    // the frame count of a process call.
    VstInt32 index = 0;
    VstIntPtr value = 0;
    // Kept as an address only and never read through, so it may outlive what it points to. Equal
    // addresses show that the caller's own pointer arrived.
    const void* ptr = nullptr;
    float opt = 0.0f;

    // Compares member by member: pointers by address and opt exactly, with no tolerance. Whole
    // logs can therefore be compared as vectors.
    bool operator==(const Call&) const = default;
};

// GoogleTest uses this to print a Call when a comparison fails. It must stay in the same namespace
// as Call to be found, and inline because it is defined in a header.
inline std::ostream& operator<<(std::ostream& out, const Call& call)
{
    return out << call.name << "(index " << call.index << ", value " << call.value << ", ptr " << call.ptr << ", opt "
               << call.opt << ")";
}

// Overrides every operation the dispatcher and the record can reach, logs
// each call into a log that outlives it, and answers with values that no
// default gives, so that a test sees both where a request went and that the
// answer came back unchanged.
class RecordingEffect : public AudioEffectX {
public:
    // Tests can derive limits from these: valid programs are 0 to 2, and 3 is the first beyond
    // them.
    static constexpr VstInt32 kPrograms = 3;
    static constexpr VstInt32 kParameters = 5;

    explicit RecordingEffect(std::vector<Call>& log, audioMasterCallback host = nullptr)
        : AudioEffectX(host, kPrograms, kParameters), fLog(log)
    {
    }
    // Marks the moment the effect is destroyed, so a test can tell close from deletion and check
    // their order.
    ~RecordingEffect() override { log("~RecordingEffect"); }

    void setSampleRate(float sampleRate) override { log("setSampleRate", 0, 0, nullptr, sampleRate); }
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override
    {
        // A Call has room for one pointer, so each process call leaves two entries, inputs first.
        // The output buffers are not written.
        log("processReplacing", sampleFrames, 0, inputs);
        log("processReplacing.outputs", sampleFrames, 0, outputs);
    }
    void setParameter(VstInt32 index, float value) override { log("setParameter", index, 0, nullptr, value); }
    float getParameter(VstInt32 index) override
    {
        log("getParameter", index);
        // 0.625 is 5/8, exact in binary, so a test can compare it without tolerance.
        return 0.625f;
    }
    // Goes into value and not index, matching the argument in which effSetProgram carries it.
    void setProgram(VstInt32 program) override { log("setProgram", 0, program); }
    void setProgramName(const char* name) override { log("setProgramName", 0, 0, name); }
    // Writes no text, so the buffer keeps what the caller put there; the same holds for the other
    // text and structure getters below.
    void getProgramName(char* name) override { log("getProgramName", 0, 0, name); }
    void getParameterLabel(VstInt32 index, char* label) override { log("getParameterLabel", index, 0, label); }
    void getParameterDisplay(VstInt32 index, char* text) override { log("getParameterDisplay", index, 0, text); }
    void getParameterName(VstInt32 index, char* text) override { log("getParameterName", index, 0, text); }
    void open() override { log("open"); }
    void close() override { log("close"); }
    void suspend() override { log("suspend"); }
    void resume() override { log("resume"); }
    void setBlockSize(VstInt32 blockSize) override { log("setBlockSize", 0, blockSize); }
    VstInt32 getProgram() override
    {
        log("getProgram");
        return 2;
    }
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override
    {
        log("processDoubleReplacing", sampleFrames, 0, inputs);
        log("processDoubleReplacing.outputs", sampleFrames, 0, outputs);
    }

    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override
    {
        log("getParameterProperties", index, 0, properties);
        return true;
    }
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override
    {
        // The method takes category before index, but the entry stores index first and category in
        // value.
        log("getProgramNameIndexed", index, category, text);
        return true;
    }
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override
    {
        log("getInputProperties", index, 0, properties);
        return true;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override
    {
        log("getOutputProperties", index, 0, properties);
        return true;
    }
    VstInt32 getNumMidiInputChannels() override
    {
        log("getNumMidiInputChannels");
        // Differs from the 3 for outputs below, so a mix-up of the two requests shows.
        return 16;
    }
    VstInt32 getNumMidiOutputChannels() override
    {
        log("getNumMidiOutputChannels");
        return 3;
    }
    VstInt32 processEvents(VstEvents* events) override
    {
        log("processEvents", 0, 0, events);
        return 1;
    }
    bool getEffectName(char* name) override
    {
        log("getEffectName", 0, 0, name);
        return true;
    }
    bool getVendorString(char* text) override
    {
        log("getVendorString", 0, 0, text);
        return true;
    }
    bool getProductString(char* text) override
    {
        log("getProductString", 0, 0, text);
        return true;
    }
    VstInt32 getVendorVersion() override
    {
        log("getVendorVersion");
        return 1234;
    }
    VstInt32 canDo(const char* text) override
    {
        log("canDo", 0, 0, text);
        // A negative answer must survive widening to VstIntPtr; the base would give 0.
        return -1;
    }
    VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* record) override
    {
        log("getMidiProgramName", channel, 0, record);
        // The three MIDI program requests answer 5, 6 and 7, so one routed to its neighbour is
        // noticed.
        return 5;
    }
    VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* record) override
    {
        log("getCurrentMidiProgram", channel, 0, record);
        return 6;
    }
    VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* record) override
    {
        log("getMidiProgramCategory", channel, 0, record);
        return 7;
    }
    bool canParameterBeAutomated(VstInt32 index) override
    {
        log("canParameterBeAutomated", index);
        // The base answers true here, so false is the telling value.
        return false;
    }
    VstPlugCategory getPlugCategory() override
    {
        log("getPlugCategory");
        // Neither of the two categories the base derives from its synth flag.
        return kPlugCategRoomFx;
    }
    VstInt32 getVstVersion() override
    {
        log("getVstVersion");
        return 2300;
    }
    VstInt32 getNumCategories() override
    {
        log("getNumCategories");
        return 9;
    }

private:
    // The parameters follow the order of the dispatcher's arguments, and the defaults let each
    // override name only what it received.
    void log(const char* name, VstInt32 index = 0, VstIntPtr value = 0, const void* ptr = nullptr, float opt = 0.0f)
    {
        // Filled by position, so the fields of Call must keep this order.
        fLog.push_back({name, index, value, ptr, opt});
    }

    // A reference, so the vector must still exist when the destructor adds its last entry.
    std::vector<Call>& fLog;
};

// The host's side of an effect: holds only the record and closes the effect
// through it, as a host does.
class HostedEffect {
public:
    // The effect must not be null, as it is asked for its record at once. From here on this object
    // is responsible for closing it, so the caller must not delete it.
    explicit HostedEffect(AudioEffect* effect) : fRecord(effect->getAeffect()) {}
    ~HostedEffect() { close(); }

    // A copy would hold the same record and send effClose a second time.
    HostedEffect(const HostedEffect&) = delete;
    HostedEffect& operator=(const HostedEffect&) = delete;

    // Null once close() has run.
    AEffect* record() const { return fRecord; }
    // The record is passed to its own function because a C callback has no this. It must not be
    // called after close(), when fRecord is null.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return fRecord->dispatcher(fRecord, opcode, index, value, ptr, opt);
    }
    VstIntPtr close()
    {
        // Makes a second close harmless, so a test may close early to see the answer and the
        // destructor then does nothing.
        if (fRecord == nullptr) return 0;
        // Has to come before the pointer is cleared, since dispatch reads it.
        const VstIntPtr answer = dispatch(effClose);
        fRecord = nullptr;
        return answer;
    }

private:
    AEffect* fRecord;
};
