-- Run by ardour_session.sh in Ardour's headless Lua session: adds the LV2
-- plug-in named by the first argument to a mono track and prints what Ardour
-- made of it, one "key value" line each, for the shell script to check.
local uri = arg[1]
local folder = arg[2]
AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(folder .. "/session", "session", 48000)
assert(session, "no session")
local tracks = session:new_audio_track(1, 1, nil, 1, "reverb", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local processor = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, "")
assert(not processor:isnil(), "Ardour could not instantiate " .. uri)
assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "the track refused the plug-in")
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
close_session()
