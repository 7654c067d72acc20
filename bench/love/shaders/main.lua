-- 10,000 copies of one 16 x 16 image drawn each frame through a tint shader, its tint sent anew before every
-- 100th (arguments: the PNG), placed as the runner's twin game places them; ends after 300 frames.
local image, shader, frame = nil, nil, 0
local count = 10000

function love.load(arg)
  local file = assert(io.open(arg[1], "rb"))
  local bytes = file:read("*a")
  file:close()
  image = love.graphics.newImage(love.filesystem.newFileData(bytes, "ball.png"))
  image:setFilter("nearest", "nearest")
  shader = love.graphics.newShader([[
    uniform vec4 tint;
    vec4 effect(vec4 colour, Image tex, vec2 uv, vec2 screen) { return Texel(tex, uv) * colour * tint; }
  ]])
end

function love.update()
  frame = frame + 1
  if frame == 300 then love.event.quit() end
end

function love.draw()
  love.graphics.setShader(shader)
  for i = 0, count - 1 do
    if i % 100 == 0 then
      local k = (math.floor(i / 100) + frame) % 4
      shader:send("tint", {k == 0 and 1 or 0.5, k == 1 and 1 or 0.5, k == 2 and 1 or 0.5, 1})
    end
    love.graphics.draw(image, (i * 37 + frame) % 624, (i * 53) % 464)
  end
  love.graphics.setShader()
end
