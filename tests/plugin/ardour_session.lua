-- Makes an Ardour session on the "None (Dummy)" backend with one bus holding the plugin, sets its
-- controls, exports the take as 32-bit float and saves the session. What it makes comes from the
-- environment: QV_DIR, QV_NAME (the session), QV_RATE, QV_BLOCK, QV_FRAMES, QV_CONTROLS
-- ("INDEX=VALUE ..." by Ardour's parameter numbers), QV_AUTOMATION (none, or "INDEX:FRAME:FROM:TO",
-- a control stepping from one value to another at a frame while the take plays), QV_URI,
-- QV_PRESET (an export preset's id), QV_EXPORT_FOLDER and QV_EXPORT_NAME.
local env = os.getenv
local rate = tonumber(env("QV_RATE"))
local frames = tonumber(env("QV_FRAMES"))

local function say(...)
  io.stdout:write(table.concat({...}, " "), "\n")
  io.stdout:flush()
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:set_sample_rate(rate)
AudioEngine:set_buffer_size(tonumber(env("QV_BLOCK")))
assert(AudioEngine:start(false) == 0, "the engine did not start")

local s = create_session(env("QV_DIR"), env("QV_NAME"), rate)
assert(s, "no session")
local route = s:new_audio_route(2, 2, nil, 1, "drone", ARDOUR.PresentationInfo.Flag.AudioBus,
                                ARDOUR.PresentationInfo.max_order):front()
local plugin = ARDOUR.LuaAPI.new_plugin(s, env("QV_URI"), ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "the plugin was not found")
assert(route:add_processor_by_index(plugin, 0, nil, true) == 0, "the plugin was not added")
for index, value in string.gmatch(env("QV_CONTROLS") or "", "(%d+)=([-%d.]+)") do
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(index), tonumber(value)),
         "control " .. index .. " refused " .. value)
end
local automation = env("QV_AUTOMATION") or ""
if automation ~= "" then
  local index, frame, from, to = string.match(automation, "(%d+):(%d+):([-%d.]+):([-%d.]+)")
  index, frame = tonumber(index), tonumber(frame)
  local _, list = ARDOUR.LuaAPI.plugin_automation(plugin, index)
  assert(not list:isnil(), "no automation for control " .. index)
  -- The list keeps musical time: a step needs two points more than a tick apart.
  list:add(Temporal.timepos_t(0), tonumber(from), false, false)
  list:add(Temporal.timepos_t(frame - 10), tonumber(from), false, false)
  list:add(Temporal.timepos_t(frame), tonumber(to), false, false)
  local port = tonumber(env("QV_AUTOMATION_PORT"))
  local control = plugin:to_insert():to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
  assert(not control:isnil(), "no automation control")
  control:set_automation_state(ARDOUR.AutoState.Play)
end
-- Ardour 7.3's Lua makes a range but not the session range: the test makes this one that.
s:locations():add_range(Temporal.timepos_t(0), Temporal.timepos_t(frames))

local export = s:simple_export()
assert(export:set_preset(env("QV_PRESET")), "no float export preset")
export:set_name(env("QV_EXPORT_NAME"))
export:set_folder(env("QV_EXPORT_FOLDER"))
export:set_range(0, frames)
assert(export:run_export(), "the export failed")
say("exported")
assert(s:save_state("", false, false, false, false, false) == 0, "the session was not saved")
say("saved")
-- Closing the session sometimes double-frees in Ardour 7.3 once all is written: leave at once.
os.exit(0, false)
