-- A ParticleSystem of the 64 x 64 disk image (argument: the PNG) drawn at a quarter size, as the runner's
-- twin game streams it: 1,000 particles a frame from the room's centre, lives of 100 frames, speeds of 1
-- to 3 pixels a frame in any direction, normal blending; stepped 1/60 s a frame so that 100,000 stay
-- alive; ends after 300 frames.
local system, frame = nil, 0
local step = 1 / 60

function love.load(arg)
  local file = assert(io.open(arg[1], "rb"))
  local bytes = file:read("*a")
  file:close()
  local image = love.graphics.newImage(love.filesystem.newFileData(bytes, "disk.png"))
  system = love.graphics.newParticleSystem(image, 100000)
  system:setEmissionRate(1000 / step)
  system:setParticleLifetime(100 * step, 100 * step)
  system:setSpeed(1 / step, 3 / step)
  system:setSpread(2 * math.pi)
  system:setSizes(0.25)
  system:setPosition(320, 240)
  system:start()
end

function love.update()
  system:update(step)
  frame = frame + 1
  if frame == 300 then love.event.quit() end
end

function love.draw()
  love.graphics.setBlendMode("alpha")
  love.graphics.draw(system)
end
