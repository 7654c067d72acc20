-- 20,000 tiles (16 x 16 quads of one 32 x 32 image) and 2,000 moving balls (another quad of it), placed,
-- layered and moved as the runner's twin game does (arguments: the PNG, the tile count, the ball count).
-- Each frame reads every tile's x by its id, moves the balls, and draws tiles and balls merged by depth,
-- deepest first; ends after 300 frames.
local image, quads, tiles, byId, balls, frame = nil, {}, {}, {}, {}, 0

function love.load(arg)
  local file = assert(io.open(arg[1], "rb"))
  local bytes = file:read("*a")
  file:close()
  image = love.graphics.newImage(love.filesystem.newFileData(bytes, "tiles.png"))
  image:setFilter("nearest", "nearest")
  for q = 0, 3 do quads[q] = love.graphics.newQuad((q % 2) * 16, math.floor(q / 2) * 16, 16, 16, 32, 32) end
  for i = 0, tonumber(arg[2]) - 1 do
    local t = {id = 10000001 + i, x = (i * 37) % 624, y = (i * 53) % 464, quad = quads[i % 3], depth = i % 100 - 50}
    tiles[#tiles + 1] = t
    byId[t.id] = t
  end
  -- Deepest first, equal depths in their order, as the room sorts its tiles.
  for i, t in ipairs(tiles) do t.order = i end
  table.sort(tiles, function(a, b) if a.depth ~= b.depth then return a.depth > b.depth end return a.order < b.order end)
  for i = 0, tonumber(arg[3]) - 1 do
    balls[#balls + 1] = {x = (i * 41) % 624, y = (i * 29) % 464, hs = i % 7 - 3 + 0.5, vs = i % 5 - 2 + 0.5,
                         depth = i % 100 - 50 + 0.5, order = i}
  end
  table.sort(balls, function(a, b) if a.depth ~= b.depth then return a.depth > b.depth end return a.order < b.order end)
end

function love.update()
  local sum = 0
  for id = 10000001, 10000000 + #tiles do sum = sum + byId[id].x end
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
  local t, b = 1, 1
  local ballQuad = quads[3]
  while t <= #tiles or b <= #balls do
    local tile, ball = tiles[t], balls[b]
    if ball == nil or (tile ~= nil and tile.depth > ball.depth) then
      love.graphics.draw(image, tile.quad, tile.x, tile.y)
      t = t + 1
    else
      love.graphics.draw(image, ballQuad, ball.x, ball.y)
      b = b + 1
    end
  end
end
