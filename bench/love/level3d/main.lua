-- The 3D level of bench/Level3D.cpp (argument: the brick PNG it writes): the runner's floor tiles, wall
-- panels and blocks as the same triangles with the same texture coordinates, in one static Mesh, seen by
-- the same camera turning 1.2 degrees a frame through a 60-degree perspective, drawn with a depth test into
-- a 640 x 480 canvas put on the window; ends after 300 frames. The frame loop is its own, without the
-- default loop's pause, so that the frame rate is not capped.
local frameCount = 300

local file = assert(io.open(arg[2], "rb"))
local bytes = file:read("*a")
file:close()

local vertices = {}
local function vertex(x, y, z, u, v) vertices[#vertices + 1] = {x, y, z, u, v} end

-- A quad as the runner's triangle fan of four corners (x, y, z, u, v): triangles 1 2 3 and 1 3 4.
local function quad(c)
  for _, k in ipairs({1, 2, 3, 1, 3, 4}) do vertex(c[k][1], c[k][2], c[k][3], c[k][4], c[k][5]) end
end

local function floor(x1, y1, x2, y2)
  quad({{x1, y1, 0, 0, 0}, {x1, y2, 0, 0, 1}, {x2, y2, 0, 1, 1}, {x2, y1, 0, 1, 0}})
end

local function wall(x1, y1, x2, y2, height)
  quad({{x1, y1, 0, 0, 0}, {x2, y2, 0, 1, 0}, {x2, y2, height, 1, 1}, {x1, y1, height, 0, 1}})
end

-- A block's six faces as the runner lists them: each corner by which bound each coordinate takes (112 is
-- x1, y1, z2), with its texture corner.
local faces = {
  {{111, 121, 221, 221, 211, 111}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
  {{112, 212, 222, 222, 122, 112}, {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}}},
  {{121, 122, 222, 222, 221, 121}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
  {{221, 222, 212, 212, 211, 221}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
  {{211, 212, 112, 112, 111, 211}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
  {{111, 112, 122, 122, 121, 111}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
}
local function block(x1, y1, z1, x2, y2, z2)
  local xs, ys, zs = {x1, x2}, {y1, y2}, {z1, z2}
  for _, face in ipairs(faces) do
    for i = 1, 6 do
      local c = face[1][i]
      vertex(xs[math.floor(c / 100)], ys[math.floor(c / 10) % 10], zs[c % 10], face[2][i][1], face[2][i][2])
    end
  end
end

for i = 0, 15 do
  for j = 0, 15 do floor(i * 128, j * 128, i * 128 + 128, j * 128 + 128) end
end
for i = 0, 15 do
  local t = i * 128
  wall(t, 0, t + 128, 0, 128)
  wall(2048, t, 2048, t + 128, 128)
  wall(t + 128, 2048, t, 2048, 128)
  wall(0, t + 128, 0, t, 128)
end
for i = 0, 17 do
  for j = 0, 17 do
    if not (i >= 7 and i <= 10 and j >= 7 and j <= 10) then
      local x, y = 80 + i * 112, 80 + j * 112
      block(x, y, 0, x + 48, y + 48, 32 + ((i * 7 + j * 5) % 4) * 32)
    end
  end
end

local format = {{"VertexPosition", "float", 3}, {"VertexTexCoord", "float", 2}}
local mesh = love.graphics.newMesh(format, vertices, "triangles", "static")
local image = love.graphics.newImage(love.filesystem.newFileData(bytes, "bricks.png"))
image:setFilter("nearest", "nearest")
mesh:setTexture(image)
local canvas = love.graphics.newCanvas(640, 480)
local shader = love.graphics.newShader([[
uniform mat4 camera;
vec4 position(mat4 transform_projection, vec4 vertex_position) { return camera * vertex_position; }
]])

local function normalise(v)
  local l = math.sqrt(v[1] * v[1] + v[2] * v[2] + v[3] * v[3])
  return {v[1] / l, v[2] / l, v[3] / l}
end
local function cross(a, b)
  return {a[2] * b[3] - a[3] * b[2], a[3] * b[1] - a[1] * b[3], a[1] * b[2] - a[2] * b[1]}
end
local function dot(a, b) return a[1] * b[1] + a[2] * b[2] + a[3] * b[3] end

-- The runner's left-handed look-at and field-of-view projection, rows for column vectors, depth to GL's
-- -w..w, y turned over as LÖVE's canvases keep their rows: clip = projection * view * position.
local function camera(eye, target, up, fov, aspect, near, far)
  local z = normalise({target[1] - eye[1], target[2] - eye[2], target[3] - eye[3]})
  local x = normalise(cross(normalise(up), z))
  local y = cross(z, x)
  local a = 1 / math.tan(fov / 2)
  local view = {
    {x[1], x[2], x[3], -dot(x, eye)},
    {y[1], y[2], y[3], -dot(y, eye)},
    {z[1], z[2], z[3], -dot(z, eye)},
  }
  local depthScale, depthShift = (far + near) / (far - near), -2 * far * near / (far - near)
  local rows = {{}, {}, {}, {}}
  for c = 1, 4 do
    rows[1][c] = view[1][c] * a / aspect
    rows[2][c] = -view[2][c] * a
    rows[3][c] = view[3][c] * depthScale + (c == 4 and depthShift or 0)
    rows[4][c] = view[3][c]
  end
  return rows
end

function love.run()
  local frames = 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    local a = math.rad((frames + 1) * 1.2)  -- the runner counts its first frame as 1
    shader:send("camera", camera({1024, 1024, 48}, {1024 + math.cos(a) * 100, 1024 - math.sin(a) * 100, 48},
                                 {0, 0, 1}, math.rad(60), 640 / 480, 1, 4000))
    love.graphics.origin()
    love.graphics.setCanvas({canvas, depth = true})
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setDepthMode("lequal", true)
    love.graphics.setShader(shader)
    love.graphics.setColor(1, 1, 1)
    love.graphics.draw(mesh)
    love.graphics.setShader()
    love.graphics.setDepthMode()
    love.graphics.setCanvas()
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.draw(canvas)
    love.graphics.present()
    frames = frames + 1
    if frames == frameCount then return 0 end
  end
end
