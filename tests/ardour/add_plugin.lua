-- SPDX-FileCopyrightText: the Mossgarden authors
-- SPDX-License-Identifier: MIT
-- Run by ardour_render.sh in Ardour's headless Lua session:
--   ardour7-lua add_plugin.lua SESSION_DIR SESSION_NAME TYPE NAME VALUE...
-- Adds a mono track named "signal" with the plug-in NAME of TYPE (LXVST, LV2
-- or VST3) on it, prints what Ardour made of the plug-in (its streams and
-- controls), sets its parameters 0, 1, ... to the VALUEs and prints them
-- back, one "key value..." line each, and saves.
local folder, name, type_name, plugin_name = arg[1], arg[2], arg[3], arg[4]
local values = {}
for i = 5, #arg do values[#values + 1] = tonumber(arg[i]) end

AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(folder, name)
assert(session, "Ardour could not load the session " .. folder)
local track = session:new_audio_track(1, 1, nil, 1, "signal", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
assert(track, "no track")
-- New tracks are wired to the master by a thread of the session's own, which
-- may not have run when the session is saved: the track is wired here.
local out, master_in = track:output():audio(0), session:master_out():input():audio(0)
out:connect(master_in:name())
local processor = ARDOUR.LuaAPI.new_plugin(session, plugin_name, ARDOUR.PluginType[type_name], "")
assert(not processor:isnil(), "Ardour found no " .. type_name .. " plug-in named " .. plugin_name)
assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "the track refused the plug-in")

local insert = processor:to_insert()
local plugin = insert:plugin(0)
print(string.format("plugin %s in %d out %d midi-in %d midi-out %d", plugin:name(),
                    insert:input_streams():n_audio(), insert:output_streams():n_audio(),
                    insert:input_streams():n_midi(), insert:output_streams():n_midi()))
-- The controls as Ardour declares them to its user, before any is set.
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_input(i) and plugin:parameter_is_control(i) then
    local _, descriptor = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    local d = descriptor[2]
    print(string.format("control %s %g %g %g %s", plugin:parameter_label(i), d.lower, d.upper, d.normal,
                        tostring(d.toggled)))
  end
end
print(string.format("track in %d out %d master in %d, to the master %s", track:n_inputs():n_audio(),
                    track:n_outputs():n_audio(), session:master_out():n_inputs():n_audio(),
                    tostring(out:connected_to(master_in:name()))))
for i, value in ipairs(values) do
  ARDOUR.LuaAPI.set_processor_param(processor, i - 1, value)
  print(string.format("parameter %d %.9g", i - 1, (ARDOUR.LuaAPI.get_processor_param(processor, i - 1))))
end
session:save_state("", false, false, false, false, false)
close_session()
