-- Run by ardour_session.sh in Ardour's headless Lua session (Dummy backend):
--   ardour_session.lua URI FOLDER RATE BYPASS RES WET [FORMAT]
-- Puts the test signal and the plug-in named by URI (an LV2 URI, or a VST3
-- class id when FORMAT is VST3) on a mono track,
-- prints what Ardour made of the plug-in, one "key value" line each, then
-- exports one second of the session as FOLDER/ardour.wav (32-bit float) with
-- the controls set as given.
local uri, folder, rate = arg[1], arg[2], tonumber(arg[3])
local values = { tonumber(arg[4]), tonumber(arg[5]), tonumber(arg[6]) }
local format = arg[7] or "LV2"
AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(folder .. "/session", "session", rate)
assert(session, "no session")
local track = session:new_audio_track(1, 1, nil, 1, "reverb", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local signal = ARDOUR.LuaAPI.new_luaproc(session, "Mossgarden Test Signal")
assert(not signal:isnil(), "the test signal script was not found")
track:add_processor_by_index(signal, 0, nil, true)
local processor = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType[format], "")
assert(not processor:isnil(), "Ardour could not instantiate " .. uri)
assert(track:add_processor_by_index(processor, 1, nil, true) == 0, "the track refused the plug-in")

local insert = processor:to_insert()
local plugin = insert:plugin(0)
print("name " .. plugin:name())
print("audio_in " .. insert:input_streams():n_audio())
print("audio_out " .. insert:output_streams():n_audio())
print("midi_in " .. insert:input_streams():n_midi())
print("midi_out " .. insert:output_streams():n_midi())
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_input(i) and plugin:parameter_is_control(i) then
    local _, descriptor = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    local d = descriptor[2]
    print(string.format("control %s %g %g %g %s", plugin:parameter_label(i), d.lower, d.upper, d.normal,
                        tostring(d.toggled)))
  end
end

for i = 1, 3 do ARDOUR.LuaAPI.set_processor_param(processor, i - 1, values[i]) end
-- Bypassed, the panner sends the mono track to the master's first channel
-- untouched; the faders stay at unity.
track:panner_shell():set_bypassed(true)
local export = session:simple_export()
assert(export:set_preset("6b1f2a1e-6c55-4d2a-9b0e-2f5c4a1d7e01"), "no float WAV preset")
export:set_range(0, rate)
export:set_folder(folder)
export:set_name("ardour")
assert(export:check_outputs(), "nothing to export")
print("exported " .. tostring(export:run_export()))
close_session()
