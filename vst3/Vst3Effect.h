// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>

#include "EventBuffer.h"
#include "PluginInstance.h"
#include "TimedEvent.h"
#include "Vst3Interface.h"

// The VST3 face of one plug-in instance: component, audio processor, edit
// controller and MIDI mapping in one object, each interface with its own
// vtable. Everything is translated to the format-neutral instance; nothing
// here renders, formats or stores on its own.
//
// Host misbehaviour (null pointers, unknown ids, out-of-range indices, calls
// out of order) is answered here with an error code; the instance below only
// ever sees valid requests.
class Vst3Effect final : public vst3::IComponent,
                         public vst3::IAudioProcessor,
                         public vst3::IProcessContextRequirements,
                         public vst3::IEditController,
                         public vst3::IMidiMapping {
public:
    // The id the controller gives the hidden pitch-bend parameter of an
    // instrument: beyond any control index, so it never meets one.
    static constexpr vst3::ParamID kPitchBendParamId = 0x10000;

    Vst3Effect();
    ~Vst3Effect();

    Vst3Effect(const Vst3Effect&) = delete;
    Vst3Effect& operator=(const Vst3Effect&) = delete;

    // FUnknown [any thread]
    vst3::tresult VST3_CALL queryInterface(const char* iid, void** object) override;
    vst3::uint32 VST3_CALL addRef() override;
    vst3::uint32 VST3_CALL release() override;

    // IPluginBase, for the component and the controller alike [UI thread]
    vst3::tresult VST3_CALL initialize(vst3::FUnknown* context) override;
    vst3::tresult VST3_CALL terminate() override;

    // IComponent [UI thread]
    vst3::tresult VST3_CALL getControllerClassId(char* classId) override;
    vst3::tresult VST3_CALL setIoMode(vst3::IoMode mode) override;
    vst3::int32 VST3_CALL getBusCount(vst3::MediaType type, vst3::BusDirection direction) override;
    vst3::tresult VST3_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection direction, vst3::int32 index,
                                       vst3::BusInfo* bus) override;
    vst3::tresult VST3_CALL getRoutingInfo(vst3::RoutingInfo* inInfo, vst3::RoutingInfo* outInfo) override;
    vst3::tresult VST3_CALL activateBus(vst3::MediaType type, vst3::BusDirection direction, vst3::int32 index,
                                        vst3::TBool state) override;
    // [UI thread, or the audio thread after an export] Allocates nothing.
    vst3::tresult VST3_CALL setActive(vst3::TBool state) override;
    // Component and controller state are one: the same object answers both.
    vst3::tresult VST3_CALL setState(vst3::IBStream* state) override;
    vst3::tresult VST3_CALL getState(vst3::IBStream* state) override;

    // IAudioProcessor
    vst3::tresult VST3_CALL setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                               vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
    vst3::tresult VST3_CALL getBusArrangement(vst3::BusDirection direction, vst3::int32 index,
                                              vst3::SpeakerArrangement* arrangement) override;
    vst3::tresult VST3_CALL canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
    vst3::uint32 VST3_CALL getLatencySamples() override;
    // [UI thread, while inactive] Prepares at the host's rate.
    vst3::tresult VST3_CALL setupProcessing(vst3::ProcessSetup* setup) override;
    // [UI or audio thread] No work: the instance is ready once active.
    vst3::tresult VST3_CALL setProcessing(vst3::TBool state) override;
    // [audio thread] No allocation, lock, I/O or exception.
    vst3::tresult VST3_CALL process(vst3::ProcessData* data) override;
    vst3::uint32 VST3_CALL getTailSamples() override;

    // IProcessContextRequirements [UI thread, before setActive]
    vst3::uint32 VST3_CALL getProcessContextRequirements() override;

    // IEditController [UI thread]
    vst3::tresult VST3_CALL setComponentState(vst3::IBStream* state) override;
    vst3::int32 VST3_CALL getParameterCount() override;
    vst3::tresult VST3_CALL getParameterInfo(vst3::int32 index, vst3::ParameterInfo* info) override;
    vst3::tresult VST3_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue value,
                                                  vst3::char16* text) override;
    vst3::tresult VST3_CALL getParamValueByString(vst3::ParamID id, vst3::char16* text,
                                                  vst3::ParamValue* value) override;
    vst3::ParamValue VST3_CALL normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::ParamValue VST3_CALL plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) override;
    // [any thread] Through the instance's exchange: the audio thread takes a
    // value set here at the start of its next block.
    vst3::ParamValue VST3_CALL getParamNormalized(vst3::ParamID id) override;
    vst3::tresult VST3_CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
    void* VST3_CALL createView(vst3::FIDString name) override;

    // IMidiMapping [UI thread]
    vst3::tresult VST3_CALL getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel,
                                                        vst3::CtrlNumber midiControllerNumber,
                                                        vst3::ParamID* id) override;

    PluginInstance& instance() { return fInstance; }

private:
    // The audio buses: an input only when the DSP has inputs, an output only
    // when it has outputs; each as many channels as the DSP has.
    vst3::int32 audioBusCount(vst3::BusDirection direction) const;
    vst3::int32 audioChannelCount(vst3::BusDirection direction) const;
    bool hasEventInput() const { return fInstance.isInstrument(); }
    bool isControl(vst3::ParamID id) const { return id < static_cast<vst3::ParamID>(fInstance.parameters().count()); }
    bool isPitchBend(vst3::ParamID id) const { return hasEventInput() && id == kPitchBendParamId; }
    // Adds the block's parameter points and note events to fEvents.
    void collectParameterChanges(vst3::IParameterChanges* changes);
    void collectNoteEvents(vst3::IEventList* events);
    void keepPitchBend(double normalized);

    std::atomic<vst3::uint32> fReferences{1};
    PluginInstance fInstance;
    double fSampleRate = 44100.0;
    bool fActive = false;
    // The pitch-bend parameter's normalized value (0.5 is the centre): the
    // audio thread writes it, the controller reads it.
    std::atomic<double> fPitchBend{0.5};
    EventBuffer fEvents{fInstance.parameters().count()};
};
