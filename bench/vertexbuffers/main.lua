-- The vertex buffer scene of bench/VertexBuffers.cpp in LÖVE 11: BUFFERS meshes of TRIANGLES small
-- triangles each (position as two floats and a colour as four bytes a vertex, 12 bytes), every one drawn
-- each frame. "frozen" meshes are static and drawn as they are; "submitted" ones are stream meshes whose
-- bytes are set again before each draw, as the runner copies an unfrozen buffer into its batch. Started as:
-- love bench/vertexbuffers MODE BUFFERS TRIANGLES FRAMES WARMUP. After WARMUP frames it times FRAMES
-- frames and prints "fps F" before it quits; the frame loop is its own, without the default loop's pause.
local mode = arg[2] or "frozen"
local bufferCount = tonumber(arg[3]) or 200
local triangleCount = tonumber(arg[4]) or 1000
local frameCount = tonumber(arg[5]) or 30
local warmup = tonumber(arg[6]) or 5

local format = {{"VertexPosition", "float", 2}, {"VertexColor", "byte", 4}}
local meshes, bytes = {}, {}
for b = 0, bufferCount - 1 do
  local vertices = {}
  local colour = {((b * 40) % 256) / 255, ((b * 90) % 256) / 255, 1, 1}
  for t = 0, triangleCount - 1 do
    local x = (b * 53 + t * 37) % 632
    local y = (b * 29 + t * 13) % 472
    vertices[#vertices + 1] = {x, y, colour[1], colour[2], colour[3], colour[4]}
    vertices[#vertices + 1] = {x + 8, y, colour[1], colour[2], colour[3], colour[4]}
    vertices[#vertices + 1] = {x, y + 8, colour[1], colour[2], colour[3], colour[4]}
  end
  local usage = mode == "frozen" and "static" or "stream"
  local mesh = love.graphics.newMesh(format, vertices, "triangles", usage)
  meshes[b + 1] = mesh
  if mode ~= "frozen" then
    -- The vertex bytes, kept apart from the mesh, as a script buffer keeps its own.
    local data = love.data.newByteData(triangleCount * 3 * 12)
    local ffi = require("ffi")
    local out = ffi.cast("uint8_t*", data:getFFIPointer())
    local floats = ffi.new("float[2]")
    for v = 1, #vertices do
      local p = vertices[v]
      floats[0], floats[1] = p[1], p[2]
      ffi.copy(out + (v - 1) * 12, floats, 8)
      for c = 0, 3 do out[(v - 1) * 12 + 8 + c] = math.floor(p[3 + c] * 255 + 0.5) end
    end
    bytes[b + 1] = data
  end
end

function love.run()
  local frames, started = 0, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0)
    love.graphics.setColor(1, 1, 1)
    for b = 1, bufferCount do
      local mesh = meshes[b]
      if mode ~= "frozen" then mesh:setVertices(bytes[b]) end
      love.graphics.draw(mesh)
    end
    love.graphics.present()
    frames = frames + 1
    if frames == warmup then started = love.timer.getTime() end
    if frames == warmup + frameCount then
      print(string.format("fps %.3f", frameCount / (love.timer.getTime() - started)))
      return 0
    end
  end
end
