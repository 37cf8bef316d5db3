// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The host-side objects a VST3 plug-in calls back: a memory stream,
// parameter changes with their queues, an event list. Plain C++ with no test
// framework, for the test host and the fuzzer alike.

#include <cstdint>
#include <string>
#include <vector>

#include "Vst3Interface.h"

namespace vst3host {

std::string toUtf8(const vst3::char16* text);
std::vector<vst3::char16> toUtf16(const std::string& text);

// A host object with a reference count of its own; a plug-in may addRef and
// release it, and the host checks nothing leaks a reference.
template <class Interface>
class HostObject : public Interface {
public:
    vst3::tresult VST3_CALL queryInterface(const char* iid, void** object) override
    {
        if (object == nullptr) return vst3::kInvalidArgument;
        if (fId.matches(iid) || vst3::kFUnknownId.matches(iid)) {
            *object = static_cast<Interface*>(this);
            addRef();
            return vst3::kResultOk;
        }
        *object = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VST3_CALL addRef() override { return ++fReferences; }
    vst3::uint32 VST3_CALL release() override { return --fReferences; }

    vst3::uint32 references() const { return fReferences; }

protected:
    explicit HostObject(const vst3::Uid& id) : fId(id) {}
    ~HostObject() = default;

private:
    vst3::Uid fId;
    vst3::uint32 fReferences = 1;
};

class MemoryStream final : public HostObject<vst3::IBStream> {
public:
    MemoryStream() : HostObject(vst3::kIBStreamId) {}
    explicit MemoryStream(std::vector<unsigned char> bytes) : HostObject(vst3::kIBStreamId), fBytes(std::move(bytes)) {}

    vst3::tresult VST3_CALL read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    vst3::tresult VST3_CALL write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
    vst3::tresult VST3_CALL seek(vst3::int64 position, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult VST3_CALL tell(vst3::int64* position) override;

    const std::vector<unsigned char>& bytes() const { return fBytes; }
    void rewind() { fPosition = 0; }
    // Each read or write moves at most this many bytes (0: none at all), as
    // a host's stream may; unlimited until set.
    void limitEachCallTo(std::size_t bytes) { fLimit = bytes; }

private:
    std::vector<unsigned char> fBytes;
    std::size_t fPosition = 0;
    std::size_t fLimit = static_cast<std::size_t>(-1);
};

class ParamValueQueue final : public HostObject<vst3::IParamValueQueue> {
public:
    explicit ParamValueQueue(vst3::ParamID id) : HostObject(vst3::kIParamValueQueueId), fId(id) {}

    vst3::ParamID VST3_CALL getParameterId() override { return fId; }
    vst3::int32 VST3_CALL getPointCount() override { return static_cast<vst3::int32>(fPoints.size()); }
    vst3::tresult VST3_CALL getPoint(vst3::int32 index, vst3::int32* sampleOffset, vst3::ParamValue* value) override;
    vst3::tresult VST3_CALL addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32* index) override;

private:
    struct Point {
        vst3::int32 offset;
        vst3::ParamValue value;
    };
    vst3::ParamID fId;
    std::vector<Point> fPoints;
};

class ParameterChanges final : public HostObject<vst3::IParameterChanges> {
public:
    ParameterChanges() : HostObject(vst3::kIParameterChangesId) {}
    ~ParameterChanges();
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    vst3::int32 VST3_CALL getParameterCount() override { return static_cast<vst3::int32>(fQueues.size()); }
    vst3::IParamValueQueue* VST3_CALL getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* VST3_CALL addParameterData(const vst3::ParamID* id, vst3::int32* index) override;

    // One point on the queue of id (made on first use).
    void add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value);
    void clear();

private:
    std::vector<ParamValueQueue*> fQueues;
};

class EventList final : public HostObject<vst3::IEventList> {
public:
    EventList() : HostObject(vst3::kIEventListId) {}

    vst3::int32 VST3_CALL getEventCount() override { return static_cast<vst3::int32>(fEvents.size()); }
    vst3::tresult VST3_CALL getEvent(vst3::int32 index, vst3::Event* e) override;
    vst3::tresult VST3_CALL addEvent(vst3::Event* e) override;

    void noteOn(vst3::int32 offset, int pitch, float velocity);
    void noteOff(vst3::int32 offset, int pitch);
    void clear() { fEvents.clear(); }

private:
    std::vector<vst3::Event> fEvents;
};

}  // namespace vst3host
