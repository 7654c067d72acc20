-- N balls of one 16 x 16 image (arguments: the PNG, N) moving as in the plain sprite twin, drawn into a
-- 640 x 480 canvas each frame; the canvas is put on the 1280 x 720 window at 1.5 times its size, centred
-- between bars, as the runner puts its application surface; ends after 300 frames.
local image, canvas, balls, frame = nil, nil, {}, 0

function love.load(arg)
  local file = assert(io.open(arg[1], "rb"))
  local bytes = file:read("*a")
  file:close()
  image = love.graphics.newImage(love.filesystem.newFileData(bytes, "ball.png"))
  image:setFilter("nearest", "nearest")
  canvas = love.graphics.newCanvas(640, 480)
  for i = 0, tonumber(arg[2]) - 1 do
    balls[#balls + 1] = {x = (i * 37) % 624, y = (i * 53) % 464, hs = i % 7 - 3 + 0.5, vs = i % 5 - 2 + 0.5}
  end
end

function love.update()
  for _, b in ipairs(balls) do
    b.x = b.x + b.hs
    b.y = b.y + b.vs
    if b.x < 0 or b.x > 624 then b.hs = -b.hs end
    if b.y < 0 or b.y > 464 then b.vs = -b.vs end
  end
  frame = frame + 1
  if frame == 300 then love.event.quit() end
end

function love.draw()
  love.graphics.setCanvas(canvas)
  love.graphics.clear(0, 0, 0, 1)
  for _, b in ipairs(balls) do love.graphics.draw(image, b.x, b.y) end
  love.graphics.setCanvas()
  love.graphics.clear(0, 0, 0, 1)
  local scale = math.min(1280 / 640, 720 / 480)
  love.graphics.draw(canvas, (1280 - 640 * scale) / 2, (720 - 480 * scale) / 2, 0, scale, scale)
end
