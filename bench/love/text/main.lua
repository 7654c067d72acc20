-- Draws 1,000 lines of 40 characters a frame with the font file given on the command line at size 16, for
-- 20 frames, and quits: the runner's twin is a game doing the same with draw_text.
local line = "The quick brown fox jumps over 13 lazy d"
local frames = 0
local font

function love.load(arg)
  local file = assert(io.open(arg[1], "rb"))
  local bytes = file:read("*a")
  file:close()
  font = love.graphics.newFont(love.filesystem.newFileData(bytes, "font.ttf"), 16)
  love.graphics.setFont(font)
end

function love.draw()
  for i = 0, 999 do
    love.graphics.print(line, (i % 10) * 60, math.floor(i / 10) * 4)
  end
  frames = frames + 1
  if frames >= 20 then love.event.quit() end
end
