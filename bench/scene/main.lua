-- The instance scene of bench/Scene.cpp in LÖVE 11: COUNT boxes that each move by their horizontal speed
-- (once in their step, once more as the runner's motion does), turn back at the room's edges and are drawn
-- as 8 x 8 rectangles. Started as: love bench/scene COUNT FRAMES WARMUP. After WARMUP frames it times
-- FRAMES frames and prints "fps F" before it quits. The frame loop is its own, without the default loop's
-- pause, so that the frame rate is not capped.
local count = tonumber(arg[2]) or 10000
local frameCount = tonumber(arg[3]) or 200
local warmup = tonumber(arg[4]) or 20

local xs, ys, speeds = {}, {}, {}
for i = 0, count - 1 do
  xs[i + 1] = (i * 37) % 632
  ys[i + 1] = (i * 13) % 472
  speeds[i + 1] = 1 + i % 5
end

function love.run()
  local frames, started = 0, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    for i = 1, count do
      local speed = speeds[i]
      local x = xs[i] + speed
      if x < 0 or x > 640 then
        speed = -speed
        speeds[i] = speed
      end
      xs[i] = x + speed
    end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0)
    love.graphics.setColor(1, 1, 1)
    for i = 1, count do love.graphics.rectangle("fill", xs[i], ys[i], 8, 8) end
    love.graphics.present()
    frames = frames + 1
    if frames == warmup then started = love.timer.getTime() end
    if frames == warmup + frameCount then
      print(string.format("fps %.3f", frameCount / (love.timer.getTime() - started)))
      return 0
    end
  end
end
