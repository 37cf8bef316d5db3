-- A Lua DSP for Ardour: noise computed from each sample's transport position
-- (wav_data.py noise writes the same samples), silence while the transport
-- stands, so that an export starts every processor from silence at the range
-- start whatever the engine ran before.
ardour { ["type"] = "dsp", name = "Mossgarden Test Signal", category = "Utility", license = "MIT",
         author = "Mossgarden tests", description = [[Hashed noise of the transport position; silence when stopped]] }
function dsp_ioconfig () return { { audio_in = 1, audio_out = 1 } } end
function dsp_run (ins, outs, n_samples)
  local out = outs[1]:array()
  local rolling = Session:transport_rolling()
  local start = Session:transport_sample()
  for i = 1, n_samples do
    if rolling then
      local x = ((start + i - 1) * 0x9E3779B1 + 0x2545F491) & 0xFFFFFFFF
      x = x ~ (x >> 16)
      x = (x * 0x85EBCA6B) & 0xFFFFFFFF
      x = x ~ (x >> 13)
      if x >= 0x80000000 then x = x - 0x100000000 end
      out[i] = (x / 2147483648.0) * 0.25
    else
      out[i] = 0
    end
  end
end
