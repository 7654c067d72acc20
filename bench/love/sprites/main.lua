-- N balls of one 16 x 16 image (arguments: the PNG, N) placed and moving as the runner's twin game places
-- and moves its instances, bouncing off the room's edges; each frame draws them all; ends after 300 frames.
local image, balls, frame = nil, {}, 0

function love.load(arg)
  local file = assert(io.open(arg[1], "rb"))
  local bytes = file:read("*a")
  file:close()
  image = love.graphics.newImage(love.filesystem.newFileData(bytes, "ball.png"))
  image:setFilter("nearest", "nearest")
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
  for _, b in ipairs(balls) do love.graphics.draw(image, b.x, b.y) end
end
