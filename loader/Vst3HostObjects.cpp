// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "Vst3HostObjects.h"

#include <algorithm>
#include <cstring>

namespace vst3host {

using namespace vst3;

// Holds the data a VST3 plug-in exchanges with its host: text conversion, a byte stream with one
// position for reading and writing, parameter points queued per parameter, and a list of events.
// The host fills these objects and the plug-in reads them through the interfaces, or the plug-in
// writes and the host looks afterwards. Bad indexes and null pointers are answered with
// kInvalidArgument or null. Points and events stay in the order they were added, so whoever adds
// them has to supply any order by sample offset.
std::string toUtf8(const char16* text)
{
    // The plug-in's texts are ASCII; anything else shows as '?'.
    std::string result;
    // The bound of 128 ends a text that fills its buffer without a terminator. A character outside
    // the 16-bit range takes two units and so shows as two question marks.
    for (int i = 0; i < 128 && text[i] != 0; ++i) result += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return result;
}

// Widens byte by byte, so only ASCII comes through as the same characters. The closing zero lets
// data() be passed as a terminated string; an empty text gives just that zero.
std::vector<char16> toUtf16(const std::string& text)
{
    std::vector<char16> result(text.begin(), text.end());
    result.push_back(0);
    return result;
}

// ---------------------------------------------------------------- stream

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // The sign is checked before the cast to size_t, which would turn a negative count into a huge
    // one.
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    // seek() may leave the position beyond the end, where the plain subtraction would wrap around.
    const std::size_t available = fPosition < fBytes.size() ? fBytes.size() - fPosition : 0;
    // With 10 bytes, position 8 and a limit of 3, a request for 4 moves min(2, 4, 3) = 2. At the
    // end it moves 0 and still answers kResultOk, so a reader has to look at the count.
    const std::size_t count = std::min({available, static_cast<std::size_t>(numBytes), fLimit});
    if (count > 0) std::memcpy(buffer, fBytes.data() + fPosition, count);
    fPosition += count;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(count);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    const std::size_t count = std::min(static_cast<std::size_t>(numBytes), fLimit);
    // Grows but never shrinks, so a write in the middle overwrites in place. With 4 bytes stored
    // and position 6, writing 2 makes the size 8 and leaves bytes 4 and 5 zero.
    if (fBytes.size() < fPosition + count) fBytes.resize(fPosition + count);
    if (count > 0) std::memcpy(fBytes.data() + fPosition, buffer, count);
    fPosition += count;
    if (numBytesWritten != nullptr) *numBytesWritten = static_cast<int32>(count);
    return kResultOk;
}

tresult MemoryStream::seek(int64 position, int32 mode, int64* result)
{
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64>(fPosition);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64>(fBytes.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    // A target before the start is refused with the position unchanged; one past the end is
    // allowed. From the end of 10 bytes, -4 leads to 6 and -11 is refused.
    if (base + position < 0) return kInvalidArgument;
    fPosition = static_cast<std::size_t>(base + position);
    if (result != nullptr) *result = static_cast<int64>(fPosition);
    return kResultOk;
}

tresult MemoryStream::tell(int64* position)
{
    if (position == nullptr) return kInvalidArgument;
    *position = static_cast<int64>(fPosition);
    return kResultOk;
}

// ---------------------------------------------------------------- parameter changes

tresult ParamValueQueue::getPoint(int32 index, int32* sampleOffset, ParamValue* value)
{
    if (index < 0 || index >= getPointCount() || sampleOffset == nullptr || value == nullptr) return kInvalidArgument;
    *sampleOffset = fPoints[index].offset;
    *value = fPoints[index].value;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32* index)
{
    // Taken before the push, when the count equals the new point's index.
    if (index != nullptr) *index = getPointCount();
    fPoints.push_back({sampleOffset, value});
    return kResultOk;
}

ParameterChanges::~ParameterChanges() { clear(); }

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < getParameterCount() ? fQueues[index] : nullptr;
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID* id, int32* index)
{
    if (id == nullptr || index == nullptr) return nullptr;
    // Keeps one queue per parameter, in order of first use. Adding to ids 7, 9 and 7 again gives
    // two queues, the first with two points.
    for (std::size_t i = 0; i < fQueues.size(); ++i) {
        if (fQueues[i]->getParameterId() == *id) {
            *index = static_cast<int32>(i);
            return fQueues[i];
        }
    }
    *index = getParameterCount();
    // Queues are allocated singly, so pointers already handed out stay valid when the vector
    // grows.
    fQueues.push_back(new ParamValueQueue(*id));
    return fQueues.back();
}

void ParameterChanges::add(ParamID id, int32 offset, ParamValue value)
{
    int32 index = 0;
    // Both pointers are non-null, so a queue always comes back. index receives the queue's index,
    // then the point's, and neither is used.
    addParameterData(&id, &index)->addPoint(offset, value, &index);
}

void ParameterChanges::clear()
{
    // release() only counts and never deletes, so the queues are freed here whatever their count;
    // pointers to them end with this call.
    for (ParamValueQueue* queue : fQueues) delete queue;
    fQueues.clear();
}

// ---------------------------------------------------------------- events

tresult EventList::getEvent(int32 index, Event* e)
{
    if (index < 0 || index >= getEventCount() || e == nullptr) return kInvalidArgument;
    *e = fEvents[index];
    return kResultOk;
}

tresult EventList::addEvent(Event* e)
{
    if (e == nullptr) return kInvalidArgument;
    fEvents.push_back(*e);
    return kResultOk;
}

void EventList::noteOn(int32 offset, int pitch, float velocity)
{
    Event e{};
    e.sampleOffset = offset;
    e.type = kNoteOnEvent;
    e.noteOn.pitch = static_cast<int16>(pitch);
    e.noteOn.velocity = velocity;
    // In VST3 -1 means the note has no id, so the plug-in has to match its note-off by pitch.
    e.noteOn.noteId = -1;
    fEvents.push_back(e);
}

void EventList::noteOff(int32 offset, int pitch)
{
    Event e{};
    e.sampleOffset = offset;
    e.type = kNoteOffEvent;
    e.noteOff.pitch = static_cast<int16>(pitch);
    e.noteOff.noteId = -1;
    fEvents.push_back(e);
}

}  // namespace vst3host
