-- The creation benchmark of bench/Scene.cpp in LÖVE 11: COUNT objects made, each holding its position and
-- two fields of its own set as it is made (the runner's create event sets two instance variables), all
-- drawn as 8 x 8 rectangles for one frame, then the program ends. Started as: love bench/create COUNT.
-- Timed from outside, as a whole process.
local count = tonumber(arg[2]) or 100000

local function newBox(x, y)
  local box = {x = x, y = y}
  box.hp = 100
  box.kind = 1
  return box
end

function love.run()
  local boxes = {}
  for i = 0, count - 1 do boxes[i + 1] = newBox((i * 37) % 632, (i * 13) % 472) end
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0)
    love.graphics.setColor(1, 1, 1)
    for i = 1, count do
      local box = boxes[i]
      love.graphics.rectangle("fill", box.x, box.y, 8, 8)
    end
    love.graphics.present()
    return 0
  end
end
