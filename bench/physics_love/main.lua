-- The scene of bench/Physics.cpp in love.physics: 2,000 boxes of 0.5 m in a grid of 50 x 40 dropped into a
-- container of a floor and two walls, gravity 10, one step of 1/60 s a frame with 10 velocity and 10
-- position iterations, and a collision callback after each solved contact that counts it. Three runs of
-- 300 frames from the drop (the scene is made outside the timing); prints the frame time, then quits.
--   love bench/physics_love
local columns, rows, frames, runs = 50, 40, 300, 3
local met = 0

local function postSolve(a, b, contact)
  met = met + 2  -- one event for each of the pair
end

local function scene()
  love.physics.setMeter(1)
  local world = love.physics.newWorld(0, 10, true)
  world:setCallbacks(nil, nil, nil, postSolve)
  local function wall(x, y, hw, hh)
    local body = love.physics.newBody(world, x, y, "static")
    love.physics.newFixture(body, love.physics.newRectangleShape(2 * hw, 2 * hh), 0)
  end
  wall(15.5, 30.5, 17, 0.5)
  wall(-0.5, 15, 0.5, 16)
  wall(31.5, 15, 0.5, 16)
  local box = love.physics.newRectangleShape(0.5, 0.5)
  for row = 0, rows - 1 do
    for column = 0, columns - 1 do
      local body = love.physics.newBody(world, 1 + 0.6 * column, 6 + 0.6 * row, "dynamic")
      local fixture = love.physics.newFixture(body, box, 1)
      fixture:setFriction(0.2)
      fixture:setRestitution(0)
    end
  end
  return world
end

function love.load()
  local total = 0
  for run = 1, runs do
    local world = scene()
    local start = love.timer.getTime()
    for frame = 1, frames do
      world:update(1 / 60, 10, 10)
    end
    total = total + (love.timer.getTime() - start)
    world:destroy()
  end
  print(string.format("2,000 boxes settling, world update and collision callbacks: %.3f ms a frame (%d events a run)",
                      total / (runs * frames) * 1000, math.floor(met / runs)))
  love.event.quit()
end
