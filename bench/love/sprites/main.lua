-- N balls of one 16 x 16 image (arguments: the PNG, N, and "letterboxed" for the second form) placed and
-- moving as the runner's twin game places and moves its instances, bouncing off the room's edges; each
-- frame draws them all; ends after 300 frames. Letterboxed, they are drawn into a 640 x 480 canvas, which is
-- put on a 1280 x 720 window at 1.5 times its size between bars, as the runner puts its application surface.
local image, canvas, balls, frame = nil, nil, {}, 0

function love.load(arg)
  local file = assert(io.open(arg[1], "rb"))
  local bytes = file:read("*a")
  file:close()
  image = love.graphics.newImage(love.filesystem.newFileData(bytes, "ball.png"))
  image:setFilter("nearest", "nearest")
  if arg[3] == "letterboxed" then
    love.window.setMode(1280, 720, {vsync = 0})
    canvas = love.graphics.newCanvas(640, 480)
  end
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
  if canvas then
    love.graphics.setCanvas(canvas)
    love.graphics.clear(0, 0, 0, 1)
  end
  for _, b in ipairs(balls) do love.graphics.draw(image, b.x, b.y) end
  if canvas then
    love.graphics.setCanvas()
    local scale = math.min(1280 / 640, 720 / 480)
    love.graphics.draw(canvas, (1280 - 640 * scale) / 2, (720 - 480 * scale) / 2, 0, scale, scale)
  end
end
